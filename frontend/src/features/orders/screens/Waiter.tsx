// The waiter screen; a placeholder until it is built.
import { ScreenPlaceholder } from '../../../components/ScreenPlaceholder';

export default function Waiter() {
  return <ScreenPlaceholder name="Waiter" title="Waiter" />;
}
