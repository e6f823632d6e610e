import { useText } from '../core/i18n';
import ScreenPlaceholder from './ScreenPlaceholder';

export default function Settings() {
  const t = useText();
  return <ScreenPlaceholder name="Settings" title={t.settings} />;
}
