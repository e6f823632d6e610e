import { useText } from '../core/i18n';
import ScreenPlaceholder from './ScreenPlaceholder';

export default function Products() {
  const t = useText();
  return <ScreenPlaceholder name="Products" title={t.products} />;
}
