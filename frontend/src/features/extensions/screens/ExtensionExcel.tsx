// The spreadsheet export: today's or all completed sales as a CSV file, and
// the daily e-mail report form, which stays in this browser.
import { FileSpreadsheet, Mail } from 'lucide-react';
import { useState } from 'react';
import { NumberField } from '../../../components/NumberField';
import { Switch } from '../../../components/Switch';
import { useToast } from '../../../components/useToast';
import { saveTextFile } from '../../../lib/desktop';
import { localDateKey } from '../../../lib/format';
import { exportCsv, exportFileName, type ExportRange } from '../csv';
import { loadEmailReport, saveEmailReport, type EmailReportSettings } from '../emailReport';
import { ExtensionFrame, StatusLine } from './ExtensionFrame';

export default function ExtensionExcel() {
  const [running, setRunning] = useState<ExportRange | null>(null);
  const [email, setEmail] = useState<EmailReportSettings>(loadEmailReport);
  const { status, show } = useToast();

  const exportOrders = async (range: ExportRange) => {
    setRunning(range);
    try {
      const today = localDateKey();
      const text = await exportCsv(range, today);
      const saved = await saveTextFile(text, exportFileName(range, today), [{ name: 'CSV', extensions: ['csv'] }]);
      if (saved) show('Excel file exported successfully');
    } catch (error) {
      console.error('[POS] CSV export failed:', error);
      show('Export failed. Check storage permissions.', false);
    } finally {
      setRunning(null);
    }
  };

  const changeEmail = (change: Partial<EmailReportSettings>) => {
    const next = { ...email, ...change };
    setEmail(next);
    saveEmailReport(next);
  };

  const exportButton = (range: ExportRange, label: string, className: string) => (
    <button
      type="button"
      disabled={running !== null}
      onClick={() => void exportOrders(range)}
      className={`w-full rounded-full px-4 py-2.5 text-sm font-medium disabled:opacity-60 ${className}`}
    >
      {running === range ? 'Exporting…' : label}
    </button>
  );

  return (
    <ExtensionFrame name="ExtensionExcel" title="Excel Export">
      <div className="space-y-4 rounded-2xl border border-black/10 bg-white p-5">
        <div className="flex items-start gap-3">
          <FileSpreadsheet size={28} className="shrink-0 text-green-600" aria-hidden />
          <div>
            <h2 className="text-[17px] font-semibold">CSV Export</h2>
            <p className="text-[13px] text-neutral-500">
              Export orders data as .csv — compatible with Excel, Google Sheets, and LibreOffice
            </p>
          </div>
        </div>
        {exportButton('today', 'Export Today (.csv)', 'border border-black/15 bg-white')}
        {exportButton('all', 'Export All Orders (.csv)', 'bg-[#111] text-white')}

        <div className="border-t border-black/10 pt-4">
          <div className="flex items-center justify-between">
            <h3 className="flex items-center gap-2 text-[15px] font-semibold">
              <Mail size={18} aria-hidden />
              Daily Email Report
            </h3>
            <Switch checked={email.enabled} onChange={() => changeEmail({ enabled: !email.enabled })} />
          </div>
          {email.enabled && (
            <div className="mt-3 space-y-3">
              <label className="block">
                <span className="mb-1 block text-[13px] font-medium text-neutral-600">Recipient Email</span>
                <input
                  type="email"
                  inputMode="email"
                  placeholder="manager@example.com"
                  value={email.recipient}
                  onChange={(e) => changeEmail({ recipient: e.target.value })}
                  className="w-full rounded-xl border border-black/10 px-3 py-2 text-[14px]"
                />
              </label>
              <label className="block">
                <span className="mb-1 block text-[13px] font-medium text-neutral-600">Send after hour (0–23)</span>
                <NumberField
                  inputMode="numeric"
                  value={email.hour}
                  empty={0}
                  onChange={(hour) => changeEmail({ hour })}
                  className="w-full rounded-xl border border-black/10 px-3 py-2 text-[14px]"
                />
              </label>
            </div>
          )}
        </div>

        <StatusLine status={status} />
      </div>
    </ExtensionFrame>
  );
}
