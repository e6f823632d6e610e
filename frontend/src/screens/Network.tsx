import ScreenPlaceholder from './ScreenPlaceholder';

export default function Network() {
  return <ScreenPlaceholder name="Network" title="Network" />;
}
