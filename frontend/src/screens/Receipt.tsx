import { useText } from '../core/i18n';
import ScreenPlaceholder from './ScreenPlaceholder';

export default function Receipt() {
  const t = useText();
  return <ScreenPlaceholder name="Receipt" title={t.receipt} />;
}
