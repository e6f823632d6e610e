import { describe, expect, it, vi } from 'vitest';
import { setToken } from '../../lib/token';
import { getState } from '../../state/store';
import { fakeShopHost, type Call, type Reply, useFakeShop } from '../../test/support';
import { fetchBackupText, restoreBackup } from './calls';

const host = (extra?: (call: Call) => Reply | undefined) => fakeShopHost({}, extra);

useFakeShop();

describe('backups', () => {
  it('export waits 60 s, import 120 s, and neither marks a slow host offline', async () => {
    setToken('tok');
    host(() => 'hang');
    const exported = fetchBackupText().catch((e: Error) => e.name);
    const restored = restoreBackup('{"version":2,"settings":{}}');
    await vi.advanceTimersByTimeAsync(59999);
    expect(getState().serverOnline).toBe(true);
    await vi.advanceTimersByTimeAsync(1);
    expect(await exported).toBe('AbortError');
    await vi.advanceTimersByTimeAsync(60000);
    expect((await restored).result).toBeNull();
    expect(getState().serverOnline).toBe(true);
  });

  it('export is indented text; a restore of text that is not JSON sends nothing', async () => {
    const h = host((c) => (c.path === '/api/backup/export' ? { json: { version: 2 } } : undefined));
    expect(await fetchBackupText()).toBe('{\n  "version": 2\n}');
    h.calls.length = 0;
    expect((await restoreBackup('not json')).result).toBeNull();
    expect(h.calls).toEqual([]);
  });
});
