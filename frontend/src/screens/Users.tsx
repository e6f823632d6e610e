import ScreenPlaceholder from './ScreenPlaceholder';

export default function Users() {
  return <ScreenPlaceholder name="Users" title="Users" />;
}
