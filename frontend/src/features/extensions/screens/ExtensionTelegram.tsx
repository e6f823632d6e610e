// The Telegram extension screen; a placeholder until it is built.
import { ScreenPlaceholder } from '../../../components/ScreenPlaceholder';

export default function ExtensionTelegram() {
  return <ScreenPlaceholder name="ExtensionTelegram" title="Telegram" />;
}
