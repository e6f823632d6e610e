// The business settings screen; a placeholder until it is built.
import { ScreenPlaceholder } from '../../../components/ScreenPlaceholder';

export default function Business() {
  return <ScreenPlaceholder name="Business" title="Business" />;
}
