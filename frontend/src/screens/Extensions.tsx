import ScreenPlaceholder from './ScreenPlaceholder';

export default function Extensions() {
  return <ScreenPlaceholder name="Extensions" title="Extensions" />;
}
