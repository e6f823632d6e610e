import ScreenPlaceholder from './ScreenPlaceholder';

export default function PaymentDetails() {
  return <ScreenPlaceholder name="PaymentDetails" title="Payment details" />;
}
