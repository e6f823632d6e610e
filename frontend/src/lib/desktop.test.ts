import { afterEach, describe, expect, it, vi } from 'vitest';
import { fakeDesktopBridge, fakeDesktopFiles } from '../test/support';
import { listPrinters, pickFile, saveTextFile } from './desktop';
import { PIECE } from './desktopFiles';

const json = [{ name: 'JSON', extensions: ['json'] }];
const encode = (text: string) => new TextEncoder().encode(text);
const blobBytes = async (blob: Blob) => new Uint8Array(await blob.arrayBuffer());
// Whether two byte arrays hold the same bytes (without a deep comparison of millions of elements).
const same = (a: Uint8Array | undefined, b: Uint8Array) => !!a && Buffer.from(a).equals(Buffer.from(b));

// The desktop window: dialogs answering `chosen`, files kept in `files`.
function desktop(chosen: unknown) {
  return fakeDesktopFiles(() => chosen, new Map([['/data/backup.json', encode('{"version":2}')]]));
}

// A text of 2.5 pieces whose pieces end inside characters (28 bytes a line).
const big = ' '.repeat(18) + '{"name": "Café ☕ 🍕"},\n'.repeat(Math.ceil((2.5 * PIECE) / 28));
const continues = (bytes: Uint8Array, at: number) => (bytes[at] & 0xc0) === 0x80;

afterEach(() => {
  delete globalThis.__BRASVEL_BRIDGE__;
  vi.restoreAllMocks();
});

describe('files in the desktop window', () => {
  it.each([
    ['a cancelled dialog gives null', null],
    ['a list gives null', ['/data/backup.json']],
  ] as const)('%s', async (_, chosen) => {
    const { shell } = desktop(chosen);
    expect(await pickFile(json)).toBeNull();
    expect(shell).toHaveBeenCalledWith('dialog.open', { filters: json });
  });

  it('a chosen file is read when asked, a piece at a time, giving the browser a turn between pieces', async () => {
    const fake = desktop('/data/big.json');
    const bytes = encode(big);
    expect(continues(bytes, PIECE) && continues(bytes, 2 * PIECE)).toBe(true);
    fake.files.set('/data/big.json', bytes);
    // Chosen, only its size is known: no piece has moved.
    const chosen = await pickFile(json);
    expect(chosen!.size).toBe(bytes.length);
    expect(fake.sizes).toEqual(['/data/big.json']);
    expect(fake.pieces).toEqual([]);
    // A task queued as the first piece is asked runs before the next is.
    const turns: string[] = [];
    fake.state.gate = async () => {
      turns.push(`piece ${fake.pieces.length}`);
      setTimeout(() => turns.push('task'), 0);
    };
    const progress: number[] = [];
    const file = await chosen!.read((done, total) => {
      expect(total).toBe(bytes.length);
      progress.push(done);
    });
    expect(same(await blobBytes(file), bytes)).toBe(true);
    expect(fake.pieces.map((p) => [p.offset, p.length])).toEqual([[0, PIECE], [PIECE, PIECE], [2 * PIECE, PIECE]]);
    expect(progress).toEqual([PIECE, 2 * PIECE, bytes.length]);
    expect(turns.slice(0, 4)).toEqual(['piece 1', 'task', 'piece 2', 'task']);

    // A small file, and an empty one: one piece each.
    fake.state.gate = null;
    fake.pieces.length = 0;
    fake.files.set('/data/big.json', encode('{"version":2}'));
    expect(await (await (await pickFile(json))!.read()).text()).toBe('{"version":2}');
    fake.files.set('/data/big.json', new Uint8Array());
    expect((await (await pickFile(json))!.read()).size).toBe(0);
    expect(fake.pieces.map((p) => p.offset)).toEqual([0, 0]);
  });

  it('a file that cannot be read fails its choice, one that changes while it is read fails the read', async () => {
    desktop('/data/missing.json');
    await expect(pickFile(json)).rejects.toThrow('No such file');

    const fake = desktop('/data/big.json');
    fake.files.set('/data/big.json', encode(big));
    fake.state.gate = async () => {
      if (fake.pieces.length === 2) fake.files.set('/data/big.json', encode(big + 'more'));
    };
    await expect((await pickFile(json))!.read()).rejects.toThrow('/data/big.json changed while it was read');
  });

  it('saves under the confirmed path a piece at a time, the last one done, and writes nothing when the dialog is cancelled', async () => {
    const saved = desktop('/data/out.json');
    const turns: string[] = [];
    saved.state.gate = async () => {
      turns.push(`piece ${saved.pieces.length}`);
      setTimeout(() => turns.push('task'), 0);
    };
    const progress: [number, number][] = [];
    expect(await saveTextFile(new Blob([big]), 'backup.json', json, (done, total) => progress.push([done, total]))).toBe(true);
    const bytes = encode(big);
    expect(same(saved.files.get('/data/out.json'), bytes)).toBe(true);
    expect(saved.pieces.map((p) => [p.offset, p.length, p.done])).toEqual([
      [0, PIECE, false],
      [PIECE, PIECE, false],
      [2 * PIECE, bytes.length - 2 * PIECE, true],
    ]);
    expect(progress).toEqual([[PIECE, bytes.length], [2 * PIECE, bytes.length], [bytes.length, bytes.length]]);
    expect(turns.slice(0, 4)).toEqual(['piece 1', 'task', 'piece 2', 'task']);
    expect(saved.shell).toHaveBeenCalledWith('dialog.save', { filters: json, defaultName: 'backup.json' });

    // A small text, and an empty one: one piece each.
    saved.pieces.length = 0;
    saved.state.gate = null;
    expect(await saveTextFile('a,b;é', 'pos-report.csv', json)).toBe(true);
    expect(same(saved.files.get('/data/out.json'), encode('a,b;é'))).toBe(true);
    expect(await saveTextFile('', 'pos-report.csv', json)).toBe(true);
    expect(saved.files.get('/data/out.json')?.length).toBe(0);
    expect(saved.pieces.map((p) => [p.offset, p.length, p.done])).toEqual([[0, 6, true], [0, 0, true]]);

    const cancelled = desktop(null);
    expect(await saveTextFile('a,b', 'pos-report.csv', json)).toBe(false);
    expect(cancelled.files.size).toBe(1);
    expect(cancelled.shell.mock.calls.map(([operation]) => operation)).toEqual(['dialog.save']);
  });

  it('a failed write passes to the caller', async () => {
    const { shell } = fakeDesktopBridge({
      shell: async (operation: string) => {
        if (operation === 'dialog.save') return '/data/out.csv';
        throw new Error('fs.writeTextFile: /data/out.csv: No space left on device');
      },
    });
    await expect(saveTextFile('a,b', 'pos-report.csv', json)).rejects.toThrow('No space left on device');
    expect(shell).toHaveBeenCalledTimes(2);
  });
});

describe('printers in the desktop window', () => {
  it('lists what list_printers gives, and nothing when it fails', async () => {
    const printers = [{ name: 'Counter 80', is_default: true }];
    const fake = fakeDesktopBridge({ invoke: async () => printers });
    expect(await listPrinters()).toEqual(printers);
    expect(fake.invoke).toHaveBeenCalledWith('list_printers', {});

    const logged = vi.spyOn(console, 'error').mockImplementation(() => {});
    fakeDesktopBridge({
      invoke: async () => {
        throw new Error('no printing system');
      },
    });
    expect(await listPrinters()).toEqual([]);
    expect(logged).toHaveBeenCalledWith('[native] list_printers failed:', expect.any(Error));
  });
});

describe('text files in a browser', () => {
  it('offers only the extensions of the filters, and a cancelled chooser gives null', async () => {
    const click = vi.spyOn(HTMLInputElement.prototype, 'click').mockImplementation(function (this: HTMLInputElement) {
      expect(this.accept).toBe('.json');
      this.dispatchEvent(new Event('cancel'));
    });
    expect(await pickFile(json)).toBeNull();
    expect(click).toHaveBeenCalledOnce();
    expect(document.querySelectorAll('input[type=file]')).toHaveLength(0);
  });
});
