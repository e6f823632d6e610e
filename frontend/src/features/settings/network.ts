// How other devices reach this POS host: the host's LAN address (found again
// every few seconds while the network screen is open), its port, and the
// staff and table addresses that the QR codes carry.

export const DEFAULT_PORT = 7470;
export const MAX_TABLE_CODES = 50;

export function staffUrl(address: string, port: number): string {
  return `http://${address}:${port}`;
}

export function tableUrls(address: string, port: number, count: number): string[] {
  const base = staffUrl(address, port);
  return Array.from({ length: count }, (_, i) => `${base}/t/${i + 1}`);
}

// The typed number of table codes, kept between 1 and 50; an empty field (null) gives 1.
export function tableCodeCount(typed: number | null): number {
  if (typed === null) return 1;
  return Math.min(MAX_TABLE_CODES, Math.max(1, Math.trunc(typed)));
}

// The host's port as a device of the shop reaches it: the desktop window's
// host status, or the page's own address.
export function hostPort(desktop: boolean, statusPort: number | null | undefined, pagePort: string): number {
  if (desktop) return typeof statusPort === 'number' && statusPort > 0 ? statusPort : DEFAULT_PORT;
  const n = Number(pagePort);
  return pagePort !== '' && Number.isInteger(n) && n > 0 ? n : DEFAULT_PORT;
}

export interface AddressSources {
  desktop: boolean;
  // The page's host name.
  hostname: string;
  // The desktop command that answers the LAN address.
  localIpCommand: () => Promise<string>;
  // GET /api/local-ip on the page's own origin, without a time limit.
  localIpRequest: () => Promise<Response>;
}

const isLoopbackName = (name: string) => name === '' || name === 'localhost' || name === '127.0.0.1';

// One detection: the new address, or null to keep the one shown. Any failure gives "".
export async function detectAddress(sources: AddressSources): Promise<string | null> {
  try {
    if (sources.desktop) return String(await sources.localIpCommand());
    if (!isLoopbackName(sources.hostname)) return sources.hostname;
    const response = await sources.localIpRequest();
    if (!response.ok) return null;
    const reply = (await response.json()) as { ip?: unknown };
    return typeof reply.ip === 'string' ? reply.ip : '';
  } catch {
    return '';
  }
}

// Runs a detection at most once at a time: a tick that comes while one still
// runs starts nothing, since the host's reply has no time limit.
export function addressDetector(sources: AddressSources, found: (address: string) => void): () => void {
  let running = false;
  return () => {
    if (running) return;
    running = true;
    detectAddress(sources)
      .then((address) => {
        if (address !== null) found(address);
      })
      .finally(() => {
        running = false;
      });
  };
}
