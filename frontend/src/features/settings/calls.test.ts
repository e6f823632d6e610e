import { describe, expect, it, vi } from 'vitest';
import { ApiError } from '../../lib/api';
import { setToken } from '../../lib/token';
import { getState } from '../../state/store';
import { fakeShopHost, type Call, type Reply, useFakeShop } from '../../test/support';
import { fetchBackupFile, restoreBackup, type BackupProgress } from './calls';

const host = (extra?: (call: Call) => Reply | undefined) => fakeShopHost({}, extra);

useFakeShop();

// An export the test sends a piece at a time.
function streamedExport() {
  let feed!: ReadableStreamDefaultController<Uint8Array>;
  const body = new ReadableStream<Uint8Array>({ start: (controller) => void (feed = controller) });
  return {
    reply: { body } as Reply,
    send: (text: string) => feed.enqueue(new TextEncoder().encode(text)),
    end: () => feed.close(),
  };
}

const noProgress = () => {};
const failureOf = async (work: Promise<unknown>) => work.then(() => null, (error: Error) => error.name);

describe('backup export of any size', () => {
  it('no time limit while bytes arrive: five minutes of a piece every 20 s, then the file indented by 2', async () => {
    setToken('tok');
    const exported = streamedExport();
    host((c) => (c.path === '/api/backup/export' ? exported.reply : undefined));
    const seen: BackupProgress[] = [];
    const file = fetchBackupFile((progress) => seen.push(progress));
    const pieces = ['{"version":2,"orders":['];
    for (let i = 0; i < 15; i += 1) pieces.push(`${i === 0 ? '' : ','}{"id":"po${i}"}`);
    pieces.push(']}');
    for (const piece of pieces) {
      await vi.advanceTimersByTimeAsync(20_000);
      exported.send(piece);
    }
    exported.end();
    const text = await (await file).text();
    const document = JSON.parse(text);
    expect(document.orders).toHaveLength(15);
    expect(text).toBe(JSON.stringify(document, null, 2));
    const sizes = pieces.map((_, i) => new TextEncoder().encode(pieces.slice(0, i + 1).join('')).length);
    expect(seen.filter((p) => p.step === 'receiving')).toEqual(sizes.map((bytes) => ({ step: 'receiving', bytes })));
    expect(seen.at(-1)).toEqual({ step: 'preparing', done: sizes.at(-1), total: sizes.at(-1) });
  });

  it.each([
    ['no first byte within a minute', 60_000, false],
    ['30 s without a byte', 30_000, true],
  ])('%s fails it, and the host stays online', async (_, wait, started) => {
    setToken('tok');
    const exported = streamedExport();
    host((c) => (c.path === '/api/backup/export' ? (started ? exported.reply : 'hang') : undefined));
    const file = failureOf(fetchBackupFile(noProgress));
    if (started) {
      await vi.advanceTimersByTimeAsync(1000);
      exported.send('{"version":');
    }
    await vi.advanceTimersByTimeAsync(wait - 1);
    expect(await Promise.race([file, Promise.resolve('waiting')])).toBe('waiting');
    await vi.advanceTimersByTimeAsync(1);
    expect(await file).toMatch(/AbortError|TimeoutError/);
    expect(getState().serverOnline).toBe(true);
  });
});

describe('backup import of any size', () => {
  it("sends the file's own bytes, then loads the host's state", async () => {
    setToken('tok');
    const h = host();
    const file = new File(['{"version":2,"settings":{"businessName":"Café"}}'], 'backup.json', { type: 'application/json' });
    const seen: string[] = [];
    expect((await restoreBackup(file, (p) => seen.push(p.step))).result).toBe(true);
    const sent = h.calls.find((c) => c.path === '/api/backup/import')!;
    expect(sent.method).toBe('POST');
    expect(sent.init.body).toBe(file);
    expect(sent.headers).toMatchObject({ 'Content-Type': 'application/json', Authorization: 'Bearer tok' });
    expect(h.paths().at(-1)).toBe('GET /api/state?images=url');
    expect([...new Set(seen)]).toEqual(['checking', 'sending', 'restoring']);
  });

  it.each([
    ['text that is not JSON', 'not json'],
    ['a cut file', '{"version":2,"orders":['],
    ['nothing', ''],
  ])('%s is not sent', async (_, text) => {
    const h = host();
    expect(await restoreBackup(new File([text], 'backup.json'), noProgress)).toEqual({ result: null });
    expect(h.calls).toEqual([]);
  });

  it('a file over the limit: the host’s refusal with its text', async () => {
    setToken('tok');
    const error = 'Backup too large: 600000000 bytes; the limit is 536870912 bytes (512 MiB)';
    host((c) => (c.path === '/api/backup/import' ? { status: 413, json: { error } } : undefined));
    const { failure } = await restoreBackup(new Blob(['{"version":2}']), noProgress);
    expect(failure).toBeInstanceOf(ApiError);
    expect(failure).toMatchObject({ status: 413, body: { error } });
  });

  it('no time limit while bytes leave; 30 s without any fails it', async () => {
    setToken('tok');
    const h = host();
    const uploads = h.holdUploads();
    const restored = restoreBackup(new Blob(['{"version":2}']), noProgress);
    await vi.advanceTimersByTimeAsync(0);
    for (let i = 1; i <= 12; i += 1) {
      await vi.advanceTimersByTimeAsync(29_000);
      uploads[0].progress(i);
    }
    await vi.advanceTimersByTimeAsync(29_999);
    expect(await Promise.race([restored, Promise.resolve('waiting')])).toBe('waiting');
    await vi.advanceTimersByTimeAsync(1);
    expect(((await restored).failure as Error).name).toBe('TimeoutError');
    expect(getState()).toMatchObject({ serverOnline: true, writePending: false });
  });

  it('an upload whose end only its last progress tells: then the host has its minute', async () => {
    setToken('tok');
    const h = host((c) => (c.path === '/api/backup/import' ? 'hang' : undefined));
    const uploads = h.holdUploads();
    const steps: string[] = [];
    const restored = restoreBackup(new Blob(['{"version":2}']), (p) => steps.push(p.step));
    while (uploads.length === 0) await vi.advanceTimersByTimeAsync(0);
    uploads[0].progress(13);
    expect(steps.at(-1)).toBe('restoring');
    await vi.advanceTimersByTimeAsync(60_999);
    expect(await Promise.race([restored, Promise.resolve('waiting')])).toBe('waiting');
    await vi.advanceTimersByTimeAsync(1);
    expect(((await restored).failure as Error).name).toBe('TimeoutError');
  });

  it.each([
    ['a small file', 61_000, 1000],
    ['a file of 2 MiB and a byte', 63_000, (2 << 20) + 1],
  ])('once %s has left the host has %d ms to store it', async (_, limit, size) => {
    setToken('tok');
    host((c) => (c.path === '/api/backup/import' ? 'hang' : undefined));
    const file = new Blob([`"${'x'.repeat(size - 2)}"`]);
    const restored = restoreBackup(file, noProgress);
    while (!getState().writePending) await vi.advanceTimersByTimeAsync(0);
    await vi.advanceTimersByTimeAsync(limit - 1);
    expect(await Promise.race([restored, Promise.resolve('waiting')])).toBe('waiting');
    await vi.advanceTimersByTimeAsync(1);
    expect(((await restored).failure as Error).name).toBe('TimeoutError');
  });
});
