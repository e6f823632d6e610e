import ScreenPlaceholder from './ScreenPlaceholder';

export default function Business() {
  return <ScreenPlaceholder name="Business" title="Business" />;
}
