import { useText } from '../core/i18n';
import ScreenPlaceholder from './ScreenPlaceholder';

export default function Orders() {
  const t = useText();
  return <ScreenPlaceholder name="Orders" title={t.orders} />;
}
