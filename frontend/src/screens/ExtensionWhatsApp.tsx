import ScreenPlaceholder from './ScreenPlaceholder';

export default function ExtensionWhatsApp() {
  return <ScreenPlaceholder name="ExtensionWhatsApp" title="WhatsApp" />;
}
