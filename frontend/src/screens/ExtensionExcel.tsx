import ScreenPlaceholder from './ScreenPlaceholder';

export default function ExtensionExcel() {
  return <ScreenPlaceholder name="ExtensionExcel" title="Excel export" />;
}
