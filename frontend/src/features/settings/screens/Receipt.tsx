// The receipt and printer settings: footer, barcode, paper widths, printing
// after payment, the kitchen ticket, the printer of each, and a test print of
// a receipt and of a kitchen ticket. Printers are known in the desktop window only.
import { useEffect, useState } from 'react';
import { ChoiceButtons, ChoiceRow } from '../../../components/ChoiceButtons';
import { SettingsPage, SettingsRow } from '../../../components/SettingsPage';
import { useCommonText } from '../../../components/texts';
import { listPrinters, type PrinterInfo } from '../../../lib/desktop';
import { printReceipt, printText } from '../../../printing/print';
import type { ReceiptPayload } from '../../../printing/receipt';
import type { SettingsDocument } from '../../../state/defaults';
import { getState, useStore } from '../../../state/store';
import { updateSettings } from '../../../sync/settingsPatch';
import { useSettingsText } from '../texts';

// The named printer when it is listed, else the system's default printer.
export function resolvePrinter(printers: PrinterInfo[], name: string): PrinterInfo | null {
  return printers.find((p) => p.name === name) ?? printers.find((p) => p.is_default) ?? null;
}

export function kitchenTestTicket(now: Date = new Date()): string {
  const rule = '-'.repeat(32);
  const time = now.toLocaleTimeString('fr-MA', { hour: '2-digit', minute: '2-digit' });
  return [
    `${' '.repeat(14)}CUISINE`,
    `${' '.repeat(14)}TABLE 7`,
    rule,
    `Heure: ${time}`,
    'Cmd: TEST',
    rule,
    '2 x Atay',
    '1 x Croissa',
    '  - Chaud',
    rule,
    '',
    '',
  ].join('\n');
}

function testReceipt(settings: SettingsDocument, texts: { testItem: string; printerCheck: string; testFooter: string }): ReceiptPayload {
  return {
    business_name: settings.businessName,
    address: settings.address,
    phone: settings.phone,
    datetime: new Date().toLocaleString(),
    items: [
      { name: texts.testItem, qty: 1, price: 12 },
      { name: texts.printerCheck, qty: 1, price: 0 },
    ],
    subtotal: 12,
    tax: 0,
    tax_percent: settings.taxRate,
    total: 12,
    currency: settings.currency,
    footer: settings.receiptFooter || texts.testFooter,
    ...(settings.showBarcode ? { barcode_value: `TEST-${Date.now().toString(36).toUpperCase()}` } : {}),
  };
}

const widths = [
  { value: 58, label: '58 mm' },
  { value: 80, label: '80 mm' },
];

export default function Receipt() {
  const t = useSettingsText();
  const common = useCommonText();
  const settings = useStore((s) => s.settings);
  const [printers, setPrinters] = useState<PrinterInfo[]>([]);
  const [testStatus, setTestStatus] = useState('');
  const [busy, setBusy] = useState(false);

  useEffect(() => {
    let open = true;
    void listPrinters().then((list) => open && setPrinters(list));
    return () => {
      open = false;
    };
  }, []);

  const onOff = [
    { value: true, label: common.on },
    { value: false, label: common.off },
  ];
  const set = (patch: Partial<SettingsDocument>) => updateSettings(patch);

  // `failure` gives the status text of a failed print.
  const runTest = async (print: () => Promise<void>, success: string, failure: (error: unknown) => string) => {
    if (busy) return;
    if (printers.length === 0) {
      setTestStatus(t.receipt.noPrinters);
      return;
    }
    setBusy(true);
    setTestStatus('');
    try {
      await print();
      setTestStatus(success);
    } catch (error) {
      setTestStatus(failure(error));
    } finally {
      setBusy(false);
    }
  };

  const testReceiptPrint = () =>
    runTest(
      () => {
        const s = getState().settings;
        return printReceipt(testReceipt(s, t.receipt), s.defaultPrinter || null, s.paperWidth);
      },
      t.receipt.testSent,
      // A receipt's failure names both attempts: the driver's and the raw job's.
      (error) => (error instanceof Error && error.message ? error.message : t.receipt.testFailed),
    );

  const testKitchenPrint = () =>
    runTest(
      () => {
        const s = getState().settings;
        return printText(kitchenTestTicket(), s.kitchenPrinter || null, s.kitchenPaperWidth);
      },
      'Ticket cuisine OK',
      // The text command's own message goes to the console only.
      (error) => {
        console.error('[POS] kitchen test print failed:', error);
        return t.receipt.testFailed;
      },
    );

  const receiptPrinter = resolvePrinter(printers, settings.defaultPrinter);
  const kitchenPrinter = resolvePrinter(printers, settings.kitchenPrinter);
  const target = (name: string, resolved: PrinterInfo | null) =>
    printers.length === 0
      ? t.receipt.noPrinters
      : `${common.target}: ${name || resolved?.name || common.osDefault}`;

  const printerSelect = (value: string, label: string, onChange: (name: string) => void) => (
    <select
      aria-label={label}
      value={value}
      onChange={(e) => onChange(e.target.value)}
      className="max-w-xs rounded-full border border-black/10 bg-white px-4 py-2 text-sm"
    >
      <option value="">{common.osDefault}</option>
      {printers.map((p) => (
        <option key={p.name} value={p.name}>
          {p.is_default ? `${p.name} (${common.osDefault})` : p.name}
        </option>
      ))}
    </select>
  );

  const testButton = (onClick: () => void) => (
    <button
      type="button"
      disabled={busy || printers.length === 0}
      onClick={onClick}
      className="rounded-full bg-[#111] px-4 py-2 text-sm text-white disabled:opacity-50"
    >
      {busy ? common.sending : common.testPrint}
    </button>
  );

  return (
    <SettingsPage name="Receipt" title={t.receipt.title}>
      <div className="mx-auto max-w-2xl">
        <SettingsRow label={t.receipt.footer}>
          <input
            aria-label={t.receipt.footer}
            value={settings.receiptFooter}
            onChange={(e) => set({ receiptFooter: e.target.value })}
            className="w-72 max-w-full rounded-full border border-black/10 bg-white px-4 py-2 text-sm"
          />
        </SettingsRow>
        <ChoiceRow
          label={t.receipt.barcode}
          value={settings.showBarcode}
          choices={[
            { value: true, label: common.show },
            { value: false, label: common.hide },
          ]}
          onChoose={(value) => set({ showBarcode: value })}
        />
        <ChoiceRow label={t.receipt.paperWidth} value={settings.paperWidth} choices={widths} onChoose={(value) => set({ paperWidth: value })} />
        <ChoiceRow
          label={t.receipt.autoPrint}
          value={settings.autoPrintReceipt}
          choices={onOff}
          onChoose={(value) => set({ autoPrintReceipt: value })}
        />
        <SettingsRow label="Ticket cuisine">
          <ChoiceButtons
            label="Ticket cuisine"
            value={settings.autoPrintKitchenTicket}
            choices={onOff}
            onChoose={(value) => set({ autoPrintKitchenTicket: value })}
          />
          <ChoiceButtons
            value={settings.kitchenPaperWidth}
            choices={widths}
            onChoose={(value) => set({ kitchenPaperWidth: value })}
          />
        </SettingsRow>
        {printers.length > 0 && (
          <>
            <SettingsRow label={t.receipt.printer}>
              {printerSelect(settings.defaultPrinter, t.receipt.printer, (name) => set({ defaultPrinter: name }))}
            </SettingsRow>
            <SettingsRow label="Imprimante cuisine">
              {printerSelect(settings.kitchenPrinter, 'Imprimante cuisine', (name) => set({ kitchenPrinter: name }))}
            </SettingsRow>
          </>
        )}
        <SettingsRow
          label={
            <span>
              <span className="block">{t.receipt.printerTest}</span>
              <span className="block text-[12px] text-neutral-500" data-testid="receipt-target">
                {target(settings.defaultPrinter, receiptPrinter)}
              </span>
              {printers.length > 0 && receiptPrinter && (
                <span className="block text-[12px] text-neutral-400">
                  {receiptPrinter.is_default ? common.osDefault : common.selectedPrinter}
                </span>
              )}
            </span>
          }
        >
          {testButton(() => void testReceiptPrint())}
        </SettingsRow>
        {testStatus && (
          <p role="status" data-testid="print-status" className="py-2 text-end text-[13px] text-neutral-600">
            {testStatus}
          </p>
        )}
        <SettingsRow
          label={
            <span>
              <span className="block">Test cuisine</span>
              <span className="block text-[12px] text-neutral-500">{target(settings.kitchenPrinter, kitchenPrinter)}</span>
            </span>
          }
        >
          {testButton(() => void testKitchenPrint())}
        </SettingsRow>
      </div>
    </SettingsPage>
  );
}
