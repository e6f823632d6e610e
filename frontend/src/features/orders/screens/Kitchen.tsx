// The kitchen screen; a placeholder until it is built.
import { ScreenPlaceholder } from '../../../components/ScreenPlaceholder';
import { useTitles } from '../../../components/texts';

export default function Kitchen() {
  const t = useTitles();
  return <ScreenPlaceholder name="Kitchen" title={t.kitchen} />;
}
