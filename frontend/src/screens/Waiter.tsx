import ScreenPlaceholder from './ScreenPlaceholder';

export default function Waiter() {
  return <ScreenPlaceholder name="Waiter" title="Waiter" />;
}
