// How the shop's devices reach this POS host: the address found on the LAN,
// the staff QR code, and a printable sheet of one QR code per table.
import { ReturnLink } from '../../../components/ReturnLink';
import { useEffect, useMemo, useState } from 'react';
import { NumberField } from '../../../components/NumberField';
import { QrCanvas } from '../../../components/QrCanvas';
import { useCommonText } from '../../../components/texts';
import { TopBar } from '../../../components/TopBar';
import { invokeCommand, isDesktop } from '../../../lib/desktop';
import { useStore } from '../../../state/store';
import { addressDetector, hostPort, staffUrl, tableCodeCount, tableUrls } from '../network';
import { useSettingsText } from '../texts';

const DETECT_EVERY_MS = 5000;

// The codes of this screen: near-black on the paper colour, level M.
const qrLook = { light: '#fdfbf6', level: 'M' } as const;

// Printing shows the table sheet alone, three codes a row across the page.
const printStyle = `@media print {
  body * { visibility: hidden !important; }
  #table-qr-grid, #table-qr-grid * { visibility: visible !important; }
  #table-qr-grid { position: absolute; left: 0; top: 0; width: 100%; display: grid !important; grid-template-columns: repeat(3, minmax(0, 1fr)) !important; }
}`;

export default function Network() {
  const text = useSettingsText().network;
  const common = useCommonText();
  const statusPort = useStore((s) => s.posServerStatus?.port);
  const [address, setAddress] = useState('');
  const [count, setCount] = useState(10);
  const port = hostPort(isDesktop(), statusPort, window.location.port);

  useEffect(() => {
    let open = true;
    const detect = addressDetector(
      {
        desktop: isDesktop(),
        hostname: window.location.hostname,
        localIpCommand: () => invokeCommand<string>('get_local_ip'),
        localIpRequest: () => fetch('/api/local-ip', { cache: 'no-store' }),
      },
      (found) => {
        if (open) setAddress(found);
      },
    );
    detect();
    const timer = setInterval(detect, DETECT_EVERY_MS);
    return () => {
      open = false;
      clearInterval(timer);
    };
  }, []);

  const staff = address ? staffUrl(address, port) : '';
  const tables = useMemo(() => (address ? tableUrls(address, port, count) : []), [address, port, count]);

  return (
    <div className="native-page" data-screen="Network">
      <style>{printStyle}</style>
      <TopBar title={text.title}>
        <ReturnLink to="/settings">{common.returnLabel}</ReturnLink>
      </TopBar>
      <section className="native-surface p-4">
        <div className="text-xs text-neutral-500">{text.serverAddress}</div>
        <div className="mt-1 break-all font-mono text-2xl" data-testid="server-address">
          {staff || text.detecting}
        </div>
      </section>
      <section className="native-surface mt-4 p-4">
        <h2 className="mb-3 font-semibold">{text.staffQr}</h2>
        <div className="flex flex-wrap items-center gap-4">
          {staff ? (
            <QrCanvas text={staff} size={180} fallback={text.qrMissing} {...qrLook} />
          ) : (
            <div className="h-[180px] w-[180px] animate-pulse rounded-xl bg-neutral-200" />
          )}
          <div>
            <div className="text-sm text-neutral-500">{text.staffAccess}</div>
            <div className="break-all font-mono">{staff || '—'}</div>
          </div>
        </div>
      </section>
      <section className="native-surface mt-4 p-4">
        <div className="mb-3 flex flex-wrap items-center justify-between gap-3">
          <h2 className="font-semibold">{text.tableQr}</h2>
          <div className="flex items-center gap-2 text-sm">
            <label htmlFor="table-code-count">{text.tables}</label>
            <NumberField
              id="table-code-count"
              inputMode="numeric"
              className="w-20 rounded-xl border border-black/10 bg-white px-3 py-1.5"
              value={count}
              empty={null}
              onChange={(typed) => setCount(tableCodeCount(typed))}
            />
            <button type="button" className="rounded-full bg-[#111] px-4 py-2 text-white" onClick={() => window.print()}>
              {common.printAll}
            </button>
          </div>
        </div>
        {address === '' ? (
          <p className="text-sm text-neutral-500">{text.waiting}</p>
        ) : (
          <div id="table-qr-grid" className="grid grid-cols-2 gap-3 sm:grid-cols-3 md:grid-cols-4 lg:grid-cols-5">
            {tables.map((url, i) => (
              <div key={url} data-table-code={i + 1} className="flex flex-col items-center rounded-2xl border border-black/10 bg-[#fdfbf6] p-3">
                <div className="font-serif text-3xl font-bold">{i + 1}</div>
                <QrCanvas text={url} size={120} fallback={text.qrMissing} {...qrLook} />
                <div className="mt-2 text-xs">{text.table(i + 1)}</div>
                <div className="text-xs text-neutral-500">{text.order}</div>
              </div>
            ))}
          </div>
        )}
      </section>
    </div>
  );
}
