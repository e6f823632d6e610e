// The checkout settings screen; a placeholder until it is built.
import { ScreenPlaceholder } from '../../../components/ScreenPlaceholder';

export default function Checkout() {
  return <ScreenPlaceholder name="Checkout" title="Checkout" />;
}
