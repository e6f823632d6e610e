// The extensions list; a placeholder until it is built.
import { ScreenPlaceholder } from '../../../components/ScreenPlaceholder';

export default function Extensions() {
  return <ScreenPlaceholder name="Extensions" title="Extensions" />;
}
