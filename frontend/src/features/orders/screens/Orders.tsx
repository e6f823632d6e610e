// The orders screen; a placeholder until it is built.
import { ScreenPlaceholder } from '../../../components/ScreenPlaceholder';
import { useTitles } from '../../../components/texts';

export default function Orders() {
  const t = useTitles();
  return <ScreenPlaceholder name="Orders" title={t.orders} />;
}
