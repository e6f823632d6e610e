import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setToken } from '../../../lib/token';
import { normalizeSettings } from '../../../state/settings';
import { patchState } from '../../../state/store';
import { PIECE } from '../../../lib/desktopFiles';
import { fakeDesktopFiles, fakeShopHost, settle, type Call, type Reply } from '../../../test/support';
import { useScreen } from '../../../test/screen';
import type { WorkerReply } from '../backup.worker';
import { runBackupJob, type BackupJob } from '../backupJson';
import { BACKUP_LIMIT } from '../calls';
import Backup from './Backup';

const screen = useScreen();

// The backup worker, run on this thread from its own module: what it was
// given, and whether it starts at all.
class FakeWorker {
  static jobs: BackupJob[] = [];
  static starts = true;
  onmessage: ((event: { data: WorkerReply }) => void) | null = null;
  onerror: ((event: Event) => void) | null = null;
  constructor(url: URL) {
    expect(String(url)).toMatch(/backup\.worker/);
    queueMicrotask(() => (FakeWorker.starts ? this.reply({ type: 'ready' }) : this.onerror?.(new Event('error', { cancelable: true }))));
  }
  postMessage(job: BackupJob) {
    FakeWorker.jobs.push(job);
    void runBackupJob(job, (done, total) => this.reply({ type: 'progress', done, total })).then((result) =>
      this.reply({ type: 'done', result }),
    );
  }
  terminate() {}
  private reply(data: WorkerReply) {
    this.onmessage?.({ data });
  }
}

beforeEach(() => {
  FakeWorker.jobs = [];
  FakeWorker.starts = true;
  vi.stubGlobal('Worker', FakeWorker);
  setToken('tok');
  patchState({ settings: normalizeSettings({ language: 'English' }) });
});
afterEach(() => {
  delete globalThis.__BRASVEL_BRIDGE__;
  vi.restoreAllMocks();
});

const status = () => screen.container.querySelector('[role="status"]')?.textContent ?? '';
const press = (label: string) =>
  act(async () => {
    screen.button(label).click();
    await settle();
  });
// Lets the work run, a moment at a time, until `check` holds.
async function until(check: () => void) {
  for (let moments = 0; ; moments += 1) {
    await act(() => new Promise((resolve) => setTimeout(resolve, 5)));
    try {
      check();
      return;
    } catch (error) {
      if (moments > 400) throw error;
    }
  }
}

// The host's export, about 2 MB: a year of a small shop.
const exported = {
  version: 2,
  settings: { businessName: 'Café Atlas' },
  orders: Array.from({ length: 12000 }, (_, i) => ({ id: `po${i}`, items_json: '[{"name":"Atay","qty":2}]', total: 16 })),
};
const compact = JSON.stringify(exported);

function host(extra: (call: Call) => Reply | undefined = () => undefined) {
  return fakeShopHost({}, extra);
}

// A browser's file chooser answering with `file`.
function choose(file: File) {
  vi.spyOn(HTMLInputElement.prototype, 'click').mockImplementation(function (this: HTMLInputElement) {
    Object.defineProperty(this, 'files', { value: [file] });
    this.dispatchEvent(new Event('change'));
  });
}

describe('export', () => {
  it('a big export is saved indented by 2, its progress shown, its heavy work in the worker', async () => {
    let feed!: ReadableStreamDefaultController<Uint8Array>;
    const body = new ReadableStream<Uint8Array>({ start: (c) => void (feed = c) });
    host((c) => (c.path === '/api/backup/export' ? { body } : undefined));
    const saved: Blob[] = [];
    URL.createObjectURL = vi.fn((blob: Blob) => (saved.push(blob), 'blob:backup'));
    URL.revokeObjectURL = vi.fn();
    vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(() => {});
    const parse = vi.spyOn(JSON, 'parse');
    screen.render(<Backup />);
    await press('Export backup (.json)');

    const bytes = new TextEncoder().encode(compact);
    const half = bytes.length >> 1;
    feed.enqueue(bytes.subarray(0, half));
    await until(() => expect(status()).toBe(`Exporting... ${(half / 1e6).toFixed(1)} MB`));
    expect(screen.button('Export backup (.json)').disabled).toBe(true);
    feed.enqueue(bytes.subarray(half));
    feed.close();
    await until(() => expect(status()).toBe('Backup downloaded.'));

    expect(FakeWorker.jobs.map((job) => job.kind)).toEqual(['indent']);
    expect(await saved[0].text()).toBe(JSON.stringify(exported, null, 2));
    // The page itself never read the document.
    expect(parse.mock.calls.filter(([text]) => String(text).length > 1000)).toEqual([]);
  });

  it('in the desktop window the file is written through the save dialog in pieces, its progress shown; a cancelled dialog leaves the status', async () => {
    // About 2.5 pieces of indented JSON.
    const big = { version: 2, orders: Array.from({ length: 40000 }, (_, i) => ({ id: `po${i}`, name: 'Café ☕' })) };
    host((c) => (c.path === '/api/backup/export' ? { json: big } : undefined));
    let chosen: string | null = '/home/shop/backup.json';
    const desktop = fakeDesktopFiles(() => chosen);
    let release!: () => void;
    desktop.state.gate = () => (desktop.pieces.length === 2 ? new Promise<void>((r) => (release = r)) : Promise.resolve());
    screen.render(<Backup />);
    await press('Export backup (.json)');
    await until(() => expect(desktop.pieces).toHaveLength(2));
    const indented = new TextEncoder().encode(JSON.stringify(big, null, 2));
    expect(indented.length).toBeGreaterThan(2 * PIECE);
    expect(status()).toBe(`Saving the file... ${Math.floor((PIECE * 100) / indented.length)} %`);
    expect(screen.button('Export backup (.json)').disabled).toBe(true);
    release();
    await until(() => expect(status()).toBe('Backup downloaded.'));
    expect(desktop.pieces.map((p) => [p.offset, p.done])).toEqual([[0, false], [PIECE, false], [2 * PIECE, true]]);
    expect(new TextDecoder().decode(desktop.files.get('/home/shop/backup.json'))).toBe(JSON.stringify(big, null, 2));

    chosen = null;
    desktop.state.gate = null;
    await press('Export backup (.json)');
    await until(() => expect(screen.button('Export backup (.json)').disabled).toBe(false));
    expect(status()).toBe('Backup downloaded.');
    expect(desktop.pieces).toHaveLength(3);
  });
});

describe('import', () => {
  it("checks the file in the worker, shows how far it has come, and sends the file's own bytes", async () => {
    const h = host();
    const uploads = h.holdUploads();
    const file = new File([compact], 'velmor-backup.json', { type: 'application/json' });
    choose(file);
    screen.render(<Backup />);
    await press('Import backup');
    await until(() => expect(uploads).toHaveLength(1));
    expect(FakeWorker.jobs).toEqual([{ kind: 'check', input: file }]);
    expect(uploads[0].body).toBe(file);
    act(() => uploads[0].progress(file.size >> 2));
    expect(status()).toBe('Sending... 25 %');
    act(() => uploads[0].sent());
    expect(status()).toBe('Restoring... the host is writing the data.');
    await until(() => expect(status()).toBe('Backup restored.'));
    expect(h.paths().filter((p) => p.includes('backup'))).toEqual(['POST /api/backup/import']);
  });

  it.each([
    ['text that is not JSON', 'not json at all'],
    ['a file cut short', compact.slice(0, -1)],
  ])('%s: "Invalid backup file." and no request', async (_, text) => {
    const h = host();
    choose(new File([text], 'backup.json'));
    screen.render(<Backup />);
    await press('Import backup');
    await until(() => expect(status()).toBe('Invalid backup file.'));
    expect(h.calls).toEqual([]);
  });

  it.each([
    [413, { error: 'Backup too large: 600000000 bytes; the limit is 536870912 bytes (512 MiB)' }, 'Backup too large: 600000000 bytes; the limit is 536870912 bytes (512 MiB)'],
    [413, {}, 'Backup too large'],
    [400, { error: 'Unsupported backup version' }, 'Invalid backup file.'],
    [500, { error: 'database or disk is full' }, 'Invalid backup file. — database or disk is full'],
  ])('a %d answer %j shows %j', async (status_, json, text) => {
    host((c) => (c.path === '/api/backup/import' ? { status: status_, json } : undefined));
    choose(new File(['{"version":2}'], 'backup.json'));
    screen.render(<Backup />);
    await press('Import backup');
    await until(() => expect(status()).toBe(text));
  });

  it("in French a 413 shows the screen's words, then the host's English text once", async () => {
    const error = 'Backup too large: 600000000 bytes; the limit is 536870912 bytes (512 MiB)';
    patchState({ settings: normalizeSettings({ language: 'French' }) });
    host((c) => (c.path === '/api/backup/import' ? { status: 413, json: { error } } : undefined));
    choose(new File(['{"version":2}'], 'backup.json'));
    screen.render(<Backup />);
    await press('Importer');
    await until(() => expect(status()).toBe(`Sauvegarde trop grande — ${error}`));
  });

  it('a 413 the host answers while the file is still leaving shows its text', async () => {
    const error = 'Backup too large: 600000000 bytes; the limit is 536870912 bytes (512 MiB)';
    const h = host((c) => (c.path === '/api/backup/import' ? { status: 413, json: { error } } : undefined));
    const uploads = h.holdUploads();
    choose(new File(['{"version":2}'], 'backup.json'));
    screen.render(<Backup />);
    await press('Import backup');
    await until(() => expect(uploads).toHaveLength(1));
    act(() => uploads[0].progress(4));
    uploads[0].answer();
    await until(() => expect(status()).toBe(error));
  });

  it('where no worker starts, the page checks the file itself', async () => {
    FakeWorker.starts = false;
    host();
    choose(new File(['{"version":2}'], 'backup.json'));
    screen.render(<Backup />);
    await press('Import backup');
    await until(() => expect(status()).toBe('Backup restored.'));
    expect(FakeWorker.jobs).toEqual([]);
  });

  it("in the desktop window the file is read in pieces, its progress shown, then checked and sent as its own bytes", async () => {
    const h = host();
    const uploads = h.holdUploads();
    // About 2.5 pieces, cut inside characters.
    const text = JSON.stringify({ version: 2, orders: Array.from({ length: 70000 }, (_, i) => ({ id: `po${i}`, name: 'Café ☕' })) });
    const bytes = new TextEncoder().encode(text);
    const desktop = fakeDesktopFiles(() => '/home/shop/backup.json', new Map([['/home/shop/backup.json', bytes]]));
    let release!: () => void;
    desktop.state.gate = () => (desktop.pieces.length === 2 ? new Promise<void>((r) => (release = r)) : Promise.resolve());
    screen.render(<Backup />);
    await press('Import backup');
    await until(() => expect(desktop.pieces).toHaveLength(2));
    expect(status()).toBe(`Reading the file... ${Math.floor((PIECE * 100) / bytes.length)} %`);
    expect(screen.button('Import backup').disabled).toBe(true);
    release();
    await until(() => expect(uploads).toHaveLength(1));
    expect(desktop.pieces.map((p) => p.offset)).toEqual([0, PIECE, 2 * PIECE]);
    expect(FakeWorker.jobs.map((job) => job.kind)).toEqual(['check']);
    const sent = uploads[0].body as Blob;
    expect(sent).toBe(FakeWorker.jobs[0].input);
    expect(await sent.text()).toBe(text);
    act(() => uploads[0].sent());
    await until(() => expect(status()).toBe('Backup restored.'));
  });

  it('in the desktop window a file that cannot be read shows "Invalid backup file." and sends nothing', async () => {
    const h = host();
    fakeDesktopFiles(() => '/home/shop/missing.json');
    screen.render(<Backup />);
    await press('Import backup');
    await until(() => expect(status()).toBe('Invalid backup file.'));
    expect(h.calls).toEqual([]);
    expect(screen.button('Import backup').disabled).toBe(false);
  });
});

// The host's own words for the file of 536870913 bytes, said once.
const overLimit = 'Backup too large: 536870913 bytes; the limit is 536870912 bytes (512 MiB)';

describe("a file over the host's limit is refused by its size, before it is read", () => {
  // A small backup that says it is `size` bytes long.
  function sized(size: number) {
    const file = new File(['{"version":2}'], 'backup.json');
    Object.defineProperty(file, 'size', { value: size });
    return file;
  }

  it('in a browser: a byte over is neither read nor sent; a file at the limit is', async () => {
    const h = host();
    choose(sized(BACKUP_LIMIT + 1));
    screen.render(<Backup />);
    await press('Import backup');
    expect(status()).toBe(overLimit);
    expect(FakeWorker.jobs).toEqual([]);
    expect(h.calls).toEqual([]);
    expect(screen.button('Import backup').disabled).toBe(false);

    const atLimit = sized(BACKUP_LIMIT);
    choose(atLimit);
    await press('Import backup');
    await until(() => expect(status()).toBe('Backup restored.'));
    expect(FakeWorker.jobs).toEqual([{ kind: 'check', input: atLimit }]);
    expect(h.calls.find((c) => c.path === '/api/backup/import')?.init.body).toBe(atLimit);
  });

  it('in the desktop window: its size is asked alone, and no piece moves', async () => {
    const h = host();
    // Never read: the bytes are the system's zero pages.
    const desktop = fakeDesktopFiles(() => '/home/shop/big.json', new Map([['/home/shop/big.json', new Uint8Array(BACKUP_LIMIT + 1)]]));
    screen.render(<Backup />);
    await press('Import backup');
    expect(status()).toBe(overLimit);
    expect(desktop.sizes).toEqual(['/home/shop/big.json']);
    expect(desktop.pieces).toEqual([]);
    expect(h.calls).toEqual([]);
  });
});
