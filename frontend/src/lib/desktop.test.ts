import { afterEach, describe, expect, it, vi } from 'vitest';
import { pickTextFile, saveTextFile, type DesktopBridge } from './desktop';

const json = [{ name: 'JSON', extensions: ['json'] }];

// The desktop window: dialogs answering `chosen`, files kept in `files`.
function desktop(chosen: string | string[] | null) {
  const files = new Map<string, string>([['/data/backup.json', '{"version":2}']]);
  const bridge: DesktopBridge = {
    invoke: async () => null,
    autostart: { isEnabled: async () => true, enable: async () => {} },
    dialog: { open: vi.fn(async () => chosen), save: vi.fn(async () => chosen as string | null) },
    fs: {
      readTextFile: async (path) => files.get(path) ?? Promise.reject(new Error(`No such file: ${path}`)),
      writeTextFile: async (path, text) => void files.set(path, text),
    },
  };
  globalThis.__BRASVEL_BRIDGE__ = bridge;
  return { bridge, files };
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
    const { bridge } = desktop(chosen as string | string[] | null);
    expect(await pickTextFile(json)).toBe(text);
    expect(bridge.dialog?.open).toHaveBeenCalledWith({ filters: json, multiple: false });
  });

  it('a read failure passes to the caller', async () => {
    desktop('/data/missing.json');
    await expect(pickTextFile(json)).rejects.toThrow('No such file');
  });

  it('saves under the confirmed path, and writes nothing when the dialog is cancelled', async () => {
    const saved = desktop('/data/out.csv');
    expect(await saveTextFile('a,b', 'pos-report.csv', json)).toBe(true);
    expect(saved.files.get('/data/out.csv')).toBe('a,b');
    expect(saved.bridge.dialog?.save).toHaveBeenCalledWith({ filters: json, defaultPath: 'pos-report.csv' });
    const cancelled = desktop(null);
    expect(await saveTextFile('a,b', 'pos-report.csv', json)).toBe(false);
    expect(cancelled.files.size).toBe(1);
  });
});

describe('text files in a browser', () => {
  it('offers only the extensions of the filters, and a cancelled chooser gives null', async () => {
    const click = vi.spyOn(HTMLInputElement.prototype, 'click').mockImplementation(function (this: HTMLInputElement) {
      expect(this.accept).toBe('.json');
      this.dispatchEvent(new Event('cancel'));
    });
    expect(await pickTextFile(json)).toBeNull();
    expect(click).toHaveBeenCalledOnce();
    expect(document.querySelectorAll('input[type=file]')).toHaveLength(0);
  });
});
