import { describe, expect, it } from 'vitest';
import { patchState } from '../../../state/store';
import { fakeHost } from '../../../test/support';
import { useScreen } from '../../../test/screen';
import Login from './Login';

const screen = useScreen();
const { click } = screen;

describe('login screen', () => {
  it('tries after the fourth, fifth and sixth digit and ignores a seventh', async () => {
    const host = fakeHost(() => ({ status: 401 }));
    screen.render(<Login />);
    await click('Admin');
    for (const d of '123456') await click(d);
    expect(screen.container.textContent).toContain('Wrong PIN');
    await click('7');
    expect(host.calls.map((c) => (c.body as { pin: string }).pin)).toEqual(['1234', '12345', '123456']);
  });

  it('offline: the host error with Retry, and no user can be picked', async () => {
    const host = fakeHost(() => ({ json: {} }));
    patchState({ serverOnline: false, hostError: 'Port 7470 is already in use.' });
    screen.render(<Login />);
    expect(screen.container.textContent).toContain('Port 7470 is already in use.');
    expect(screen.button('Retry')).toBeTruthy();
    expect(screen.button('Admin').disabled).toBe(true);
    expect(host.calls).toEqual([]);
  });
});
