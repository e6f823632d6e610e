// The display settings screen; a placeholder until it is built.
import { ScreenPlaceholder } from '../../../components/ScreenPlaceholder';

export default function Display() {
  return <ScreenPlaceholder name="Display" title="Display" />;
}
