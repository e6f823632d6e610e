// The language settings screen; a placeholder until it is built.
import { ScreenPlaceholder } from '../../../components/ScreenPlaceholder';
import { useTitles } from '../../../components/texts';

export default function Language() {
  const t = useTitles();
  return <ScreenPlaceholder name="Language" title={t.language} />;
}
