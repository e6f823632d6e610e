// The sell screen; a placeholder until it is built.
import { ScreenPlaceholder } from '../../../components/ScreenPlaceholder';
import { useTitles } from '../../../components/texts';

export default function Sell() {
  const t = useTitles();
  return <ScreenPlaceholder name="Sell" title={t.sell} />;
}
