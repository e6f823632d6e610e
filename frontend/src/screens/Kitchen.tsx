import { useText } from '../core/i18n';
import ScreenPlaceholder from './ScreenPlaceholder';

export default function Kitchen() {
  const t = useText();
  return <ScreenPlaceholder name="Kitchen" title={t.kitchen} />;
}
