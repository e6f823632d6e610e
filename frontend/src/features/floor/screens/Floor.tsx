// The floor plan screen; a placeholder until it is built.
import { ScreenPlaceholder } from '../../../components/ScreenPlaceholder';
import { useTitles } from '../../../components/texts';

export default function Floor() {
  const t = useTitles();
  return <ScreenPlaceholder name="Floor" title={t.floor} />;
}
