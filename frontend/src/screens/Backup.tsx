import ScreenPlaceholder from './ScreenPlaceholder';

export default function Backup() {
  return <ScreenPlaceholder name="Backup" title="Backup" />;
}
