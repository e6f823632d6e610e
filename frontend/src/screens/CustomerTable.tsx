import { useText } from '../core/i18n';
import ScreenPlaceholder from './ScreenPlaceholder';

export default function CustomerTable({ tableNumber }: { tableNumber: string }) {
  const t = useText();
  const n = Number.parseInt(tableNumber, 10);
  return <ScreenPlaceholder name="CustomerTable" title={Number.isFinite(n) ? t.tableN(n) : tableNumber} />;
}
