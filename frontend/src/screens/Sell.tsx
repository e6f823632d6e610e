import { useText } from '../core/i18n';
import ScreenPlaceholder from './ScreenPlaceholder';

export default function Sell() {
  const t = useText();
  return <ScreenPlaceholder name="Sell" title={t.sell} />;
}
