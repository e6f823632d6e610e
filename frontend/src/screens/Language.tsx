import { useText } from '../core/i18n';
import ScreenPlaceholder from './ScreenPlaceholder';

export default function Language() {
  const t = useText();
  return <ScreenPlaceholder name="Language" title={t.language} />;
}
