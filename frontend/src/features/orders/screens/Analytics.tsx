// The analytics screen; a placeholder until it is built.
import { ScreenPlaceholder } from '../../../components/ScreenPlaceholder';
import { useTitles } from '../../../components/texts';

export default function Analytics() {
  const t = useTitles();
  return <ScreenPlaceholder name="Analytics" title={t.analytics} />;
}
