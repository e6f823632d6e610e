// The network and QR codes screen; a placeholder until it is built.
import { ScreenPlaceholder } from '../../../components/ScreenPlaceholder';

export default function Network() {
  return <ScreenPlaceholder name="Network" title="Network" />;
}
