import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fakeDesktopBridge } from '../test/support';

const linux = 'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/16.0 Safari/605.1.15';
const windows = 'Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0 Safari/537.36';

// A fresh page load: the once-per-load flag starts again.
async function load() {
  vi.resetModules();
  return (await import('./autostart')).ensureAutostart;
}

// The desktop window with start at login `enabled` or not; `enable` records
// each switch and may fail.
function desktop(enabled: boolean, enableError?: Error) {
  const fake = fakeDesktopBridge();
  const autostart = {
    isEnabled: vi.fn(async () => enabled),
    enable: vi.fn(async () => {
      if (enableError) throw enableError;
      enabled = true;
    }),
  };
  fake.bridge.autostart = autostart;
  return autostart;
}

let logged: ReturnType<typeof vi.spyOn>;

beforeEach(() => {
  logged = vi.spyOn(console, 'error').mockImplementation(() => {});
});

afterEach(() => {
  delete globalThis.__BRASVEL_BRIDGE__;
  vi.restoreAllMocks();
});

describe('start at login', () => {
  it.each([
    ['Linux', linux],
    ['Windows', windows],
  ])('the desktop window on %s switches it on when it is off, once per load', async (_, agent) => {
    vi.spyOn(navigator, 'userAgent', 'get').mockReturnValue(agent);
    const autostart = desktop(false);
    const ensureAutostart = await load();
    await ensureAutostart();
    await ensureAutostart();
    expect(autostart.isEnabled).toHaveBeenCalledTimes(1);
    expect(autostart.enable).toHaveBeenCalledTimes(1);
    expect(logged).not.toHaveBeenCalled();
  });

  it('leaves it alone when it is already on', async () => {
    const autostart = desktop(true);
    await (await load())();
    expect(autostart.isEnabled).toHaveBeenCalledTimes(1);
    expect(autostart.enable).not.toHaveBeenCalled();
  });

  it('a LAN browser never touches it, even when a bridge appears later in the same load', async () => {
    vi.spyOn(navigator, 'userAgent', 'get').mockReturnValue(windows);
    const ensureAutostart = await load();
    await ensureAutostart();
    const autostart = desktop(false);
    await ensureAutostart();
    expect(autostart.isEnabled).not.toHaveBeenCalled();
    expect(autostart.enable).not.toHaveBeenCalled();
    expect(logged).not.toHaveBeenCalled();
  });

  it('logs a failure and never rejects', async () => {
    const refused = new Error('autostart.enable: cannot create /ro/autostart: Permission denied');
    desktop(false, refused);
    await expect((await load())()).resolves.toBeUndefined();
    expect(logged).toHaveBeenCalledWith('[POS] failed to enforce start at login:', refused);
  });
});
