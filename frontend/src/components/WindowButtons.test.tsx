import { act } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { useScreen } from '../test/screen';
import { fakeDesktopBridge, fakeShopHost, type Reply, settle } from '../test/support';
import { updateSettings } from '../sync/settingsPatch';
import { WindowButtons } from './WindowButtons';

const screen = useScreen();
afterEach(() => {
  delete globalThis.__BRASVEL_BRIDGE__;
  vi.restoreAllMocks();
});

const labels = () => [...screen.container.querySelectorAll('button')].map((b) => b.getAttribute('aria-label'));
const state = (maximized: boolean) => ({ maximized, minimized: false, width: 1280, height: 800 });

// Renders the buttons; in the desktop window, until they have asked the
// window's state (their module loads on first use).
async function render(fake?: ReturnType<typeof fakeDesktopBridge>): Promise<void> {
  screen.render(<WindowButtons />);
  if (!fake) return;
  await act(async () => {
    await vi.waitFor(() => expect(fake.shell).toHaveBeenCalledWith('window.isMaximized', {}));
    await settle();
  });
}

describe('window buttons', () => {
  it('render nothing in a browser', async () => {
    await render();
    expect(screen.container.innerHTML).toBe('');
  });

  it('"Restore" follows the window state, however the window was maximised', async () => {
    const fake = fakeDesktopBridge({ shell: async (operation) => (operation === 'window.isMaximized' ? false : null) });
    await render(fake);
    expect(labels()).toEqual(['Minimize', 'Maximize', 'Close']);
    expect(screen.container.querySelector('[data-no-drag]')).not.toBeNull();

    // A double click on a drag region, say: the page only hears the state.
    await act(async () => fake.sendWindowState(state(true)));
    expect(labels()).toEqual(['Minimize', 'Restore', 'Close']);
    await act(async () => fake.sendWindowState(state(false)));
    expect(labels()).toEqual(['Minimize', 'Maximize', 'Close']);

    screen.render(null);
    expect(fake.listeners.size).toBe(0);
  });

  it('each button asks the window for its operation', async () => {
    const fake = fakeDesktopBridge({ shell: async (operation) => operation === 'window.isMaximized' });
    await render(fake);
    expect(labels()).toEqual(['Minimize', 'Restore', 'Close']);
    for (const label of ['Minimize', 'Restore', 'Close']) {
      const calls = fake.shell.mock.calls.length;
      await act(async () => {
        screen.container.querySelector<HTMLButtonElement>(`[aria-label="${label}"]`)!.click();
        await vi.waitFor(() => expect(fake.shell.mock.calls.length).toBe(calls + 1));
      });
    }
    expect(fake.shell.mock.calls.map(([operation]) => operation)).toEqual([
      'window.isMaximized',
      'window.minimize',
      'window.unmaximize',
      'window.close',
    ]);
  });

  it('close first sends the pending settings change and waits for its reply', async () => {
    const fake = fakeDesktopBridge({ shell: async (operation) => operation === 'window.isMaximized' });
    let answer!: (reply: Reply) => void;
    const host = fakeShopHost({}, (c) => (c.method === 'PATCH' ? new Promise<Reply>((resolve) => (answer = resolve)) : undefined));
    await render(fake);
    updateSettings({ taxRate: 12 });
    await act(async () => {
      screen.container.querySelector<HTMLButtonElement>('[aria-label="Close"]')!.click();
      await vi.waitFor(() => expect(host.paths()).toEqual(['PATCH /api/settings']));
      await settle();
    });
    expect(host.calls[0].body).toEqual({ settings: { taxRate: 12 } });
    expect(fake.shell).not.toHaveBeenCalledWith('window.close', {});
    await act(async () => {
      answer({ json: { success: true } });
      await vi.waitFor(() => expect(fake.shell).toHaveBeenCalledWith('window.close', {}));
    });
    expect(host.paths()).toEqual(['PATCH /api/settings']);
  });
});
