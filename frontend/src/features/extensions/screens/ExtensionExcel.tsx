// The spreadsheet export screen; a placeholder until it is built.
import { ScreenPlaceholder } from '../../../components/ScreenPlaceholder';

export default function ExtensionExcel() {
  return <ScreenPlaceholder name="ExtensionExcel" title="Excel export" />;
}
