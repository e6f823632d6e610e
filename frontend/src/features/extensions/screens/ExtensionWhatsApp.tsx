// The WhatsApp extension screen; a placeholder until it is built.
import { ScreenPlaceholder } from '../../../components/ScreenPlaceholder';

export default function ExtensionWhatsApp() {
  return <ScreenPlaceholder name="ExtensionWhatsApp" title="WhatsApp" />;
}
