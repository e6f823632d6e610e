// The bank-transfer details screen; a placeholder until it is built.
import { ScreenPlaceholder } from '../../../components/ScreenPlaceholder';

export default function PaymentDetails() {
  return <ScreenPlaceholder name="PaymentDetails" title="Payment details" />;
}
