import { afterEach, describe, expect, it, vi } from 'vitest';
import { fakeDesktopBridge } from '../test/support';
import { listPrinters, pickFile, saveTextFile } from './desktop';

const json = [{ name: 'JSON', extensions: ['json'] }];

// The desktop window: dialogs answering `chosen`, files kept in `files`, as
// the window's shell operations do.
function desktop(chosen: unknown) {
  const files = new Map<string, string>([['/data/backup.json', '{"version":2}']]);
  const fake = fakeDesktopBridge({
    shell: async (operation, args) => {
      if (operation === 'dialog.open' || operation === 'dialog.save') return chosen;
      const path = String(args.path);
      if (operation === 'fs.readTextFile') {
        if (!files.has(path)) throw new Error(`fs.readTextFile: ${path}: No such file or directory`);
        return files.get(path);
      }
      if (operation === 'fs.writeTextFile') {
        files.set(path, String(args.contents));
        return null;
      }
      throw new Error(`operation ${operation} is not allowed`);
    },
  });
  return { ...fake, files };
}

afterEach(() => {
  delete globalThis.__BRASVEL_BRIDGE__;
  vi.restoreAllMocks();
});

describe('text files in the desktop window', () => {
  it.each([
    ['a chosen file gives its text', '/data/backup.json', '{"version":2}'],
    ['a cancelled dialog gives null', null, null],
    ['a list gives null', ['/data/backup.json'], null],
  ] as const)('%s', async (_, chosen, text) => {
    const { shell } = desktop(chosen);
    expect(await pickFile(json)).toBe(text);
    expect(shell).toHaveBeenCalledWith('dialog.open', { filters: json });
  });

  it('a read failure passes to the caller', async () => {
    desktop('/data/missing.json');
    await expect(pickFile(json)).rejects.toThrow('No such file');
  });

  it('saves under the confirmed path, and writes nothing when the dialog is cancelled', async () => {
    const saved = desktop('/data/out.csv');
    expect(await saveTextFile('a,b', 'pos-report.csv', json)).toBe(true);
    expect(saved.files.get('/data/out.csv')).toBe('a,b');
    expect(saved.shell).toHaveBeenCalledWith('dialog.save', { filters: json, defaultName: 'pos-report.csv' });

    const cancelled = desktop(null);
    expect(await saveTextFile('a,b', 'pos-report.csv', json)).toBe(false);
    expect(cancelled.files.size).toBe(1);
    expect(cancelled.shell.mock.calls.map(([operation]) => operation)).toEqual(['dialog.save']);
  });

  it('a failed write passes to the caller', async () => {
    const { shell } = desktop('/data/out.csv');
    shell.mockImplementation(async (operation: string) => {
      if (operation === 'dialog.save') return '/data/out.csv';
      throw new Error('fs.writeTextFile: /data/out.csv: No space left on device');
    });
    await expect(saveTextFile('a,b', 'pos-report.csv', json)).rejects.toThrow('No space left on device');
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
