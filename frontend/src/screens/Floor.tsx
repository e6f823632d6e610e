import { useText } from '../core/i18n';
import ScreenPlaceholder from './ScreenPlaceholder';

export default function Floor() {
  const t = useText();
  return <ScreenPlaceholder name="Floor" title={t.floor} />;
}
