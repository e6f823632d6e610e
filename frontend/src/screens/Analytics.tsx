import { useText } from '../core/i18n';
import ScreenPlaceholder from './ScreenPlaceholder';

export default function Analytics() {
  const t = useText();
  return <ScreenPlaceholder name="Analytics" title={t.analytics} />;
}
