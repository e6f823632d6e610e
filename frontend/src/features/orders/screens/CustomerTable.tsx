// The customer's page of a table (its QR code leads here); a placeholder until it is built.
import { ScreenPlaceholder } from '../../../components/ScreenPlaceholder';
import { useTitles } from '../../../components/texts';

export default function CustomerTable({ params }: { params: Record<string, string> }) {
  const t = useTitles();
  const tableNumber = params.tableNumber;
  const n = Number.parseInt(tableNumber, 10);
  return <ScreenPlaceholder name="CustomerTable" title={Number.isFinite(n) ? t.tableN(n) : tableNumber} />;
}
