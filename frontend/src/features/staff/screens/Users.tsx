// The users screen; a placeholder until it is built.
import { ScreenPlaceholder } from '../../../components/ScreenPlaceholder';

export default function Users() {
  return <ScreenPlaceholder name="Users" title="Users" />;
}
