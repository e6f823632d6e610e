import ScreenPlaceholder from './ScreenPlaceholder';

export default function Checkout() {
  return <ScreenPlaceholder name="Checkout" title="Checkout" />;
}
