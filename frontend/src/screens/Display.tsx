import ScreenPlaceholder from './ScreenPlaceholder';

export default function Display() {
  return <ScreenPlaceholder name="Display" title="Display" />;
}
