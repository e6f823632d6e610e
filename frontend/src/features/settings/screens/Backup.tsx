// The backup screen; a placeholder until it is built.
import { ScreenPlaceholder } from '../../../components/ScreenPlaceholder';

export default function Backup() {
  return <ScreenPlaceholder name="Backup" title="Backup" />;
}
