import ScreenPlaceholder from './ScreenPlaceholder';

export default function ExtensionTelegram() {
  return <ScreenPlaceholder name="ExtensionTelegram" title="Telegram" />;
}
