// The settings menu; a placeholder until it is built.
import { ScreenPlaceholder } from '../../../components/ScreenPlaceholder';
import { useTitles } from '../../../components/texts';

export default function Settings() {
  const t = useTitles();
  return <ScreenPlaceholder name="Settings" title={t.settings} />;
}
