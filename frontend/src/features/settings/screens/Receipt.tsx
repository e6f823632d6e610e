// The receipt and printer settings screen; a placeholder until it is built.
import { ScreenPlaceholder } from '../../../components/ScreenPlaceholder';
import { useTitles } from '../../../components/texts';

export default function Receipt() {
  const t = useTitles();
  return <ScreenPlaceholder name="Receipt" title={t.receipt} />;
}
