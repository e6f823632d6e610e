// A QR code of the POS host's address, for staff phones and tablets on the LAN.
import { useEffect, useState } from 'react';
import { Dialog } from '../../../components/Dialog';
import { QrCanvas } from '../../../components/QrCanvas';
import { invokeCommand, isDesktop } from '../../../lib/desktop';
import { useStore } from '../../../state/store';

const UNDETECTED = '(unable to detect)';

// The LAN address: the desktop program knows it; a browser uses the page's own
// host unless that is the loopback, then asks the host.
async function lanAddress(): Promise<string> {
  try {
    if (isDesktop()) return String(await invokeCommand<string>('get_local_ip'));
    const host = window.location.hostname;
    if (host !== 'localhost' && host !== '127.0.0.1') return host;
    const response = await fetch('/api/local-ip', { cache: 'no-store' });
    if (!response.ok) return UNDETECTED;
    const reply = (await response.json()) as { ip?: unknown };
    return typeof reply.ip === 'string' && reply.ip !== '' ? reply.ip : UNDETECTED;
  } catch {
    return UNDETECTED;
  }
}

export function WaiterQrDialog({ onClose }: { onClose: () => void }) {
  const statusPort = useStore((s) => s.posServerStatus?.port);
  const [found, setFound] = useState<string | null>(null);
  useEffect(() => {
    let current = true;
    void lanAddress().then((address) => {
      if (current) setFound(address);
    });
    return () => {
      current = false;
    };
  }, []);
  const port = isDesktop() ? (statusPort ?? 7470) : window.location.port || '7470';
  const url = found && !found.startsWith('(') ? `http://${found}:${port}` : null;
  return (
    <Dialog
      onClose={onClose}
      backdropClassName="z-[65] flex items-center justify-center p-4"
      aria-label="Waiter QR"
      className="flex w-full max-w-sm flex-col items-center gap-4 rounded-3xl bg-white p-6 shadow-xl"
    >
      <h2 className="text-[18px] font-semibold">Waiter QR</h2>
      {url ? (
        <QrCanvas text={url} size={210} />
      ) : (
        <div className="flex h-[210px] w-[210px] items-center justify-center rounded-xl bg-neutral-200 text-neutral-500">
          Detecting...
        </div>
      )}
      <div className="font-mono text-[14px]" data-testid="waiter-url">
        {url ?? 'LAN address unavailable'}
      </div>
      <button type="button" className="h-10 rounded-full bg-[#111] px-6 font-semibold text-white" onClick={onClose}>
        Close
      </button>
    </Dialog>
  );
}
