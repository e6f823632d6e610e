import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { normalizeSettings } from '../state/settings';
import { patchState } from '../state/store';
import { useScreen } from '../test/screen';
import { fakeHost } from '../test/support';
import { findRoute } from './routes';
import { AppRoot } from './shell';

const view = useScreen();
beforeEach(() => {
  fakeHost(() => ({ json: {} }));
});
afterEach(() => {
  window.history.replaceState(null, '', '/');
});

async function show(path: string, state: { onboarded: boolean; user?: 'admin' | 'cashier' }) {
  window.history.replaceState(null, '', path);
  patchState({
    settings: normalizeSettings({ onboardingCompleted: state.onboarded }),
    users: [
      { id: 'u1', name: 'Admin', role: 'admin', pin: '' },
      { id: 'u2', name: 'Tamsel', role: 'cashier', pin: '' },
    ],
    currentUserId: state.user === 'admin' ? 'u1' : state.user === 'cashier' ? 'u2' : null,
  });
  // With the screen's module already loaded, its lazy load ends within a few turns.
  await findRoute(path)?.route.load();
  await act(async () => {
    view.render(<AppRoot />);
    for (let i = 0; i < 20; i += 1) await new Promise((resolve) => setTimeout(resolve, 0));
  });
}

const screen = () => view.container.querySelector('[data-screen]')?.getAttribute('data-screen') ?? null;

describe('the root view', () => {
  it('shows the customer page to anybody, even before onboarding', async () => {
    await show('/t/5', { onboarded: false });
    expect(screen()).toBe('CustomerTable');
    expect(view.container.querySelector('h1')?.textContent).toBe('Table 5');
  });

  it.each([
    ['/', { onboarded: false }, 'Langue et cafe'],
    ['/kitchen', { onboarded: true }, 'Tamsel'],
  ])('%s with %j shows onboarding or the login screen', async (path, state, text) => {
    await show(path, state);
    expect(screen()).toBeNull();
    expect(view.container.textContent).toContain(text);
  });

  it.each([
    ['/kitchen', 'admin', 'Kitchen'],
    ['/kitchen', 'cashier', null],
    ['/floor', 'cashier', 'Floor'],
    ['/', 'cashier', 'Sell'],
    ['/nowhere', 'admin', null],
  ] as const)('%s for a signed-in %s shows %s', async (path, user, expected) => {
    await show(path, { onboarded: true, user });
    expect(screen()).toBe(expected);
    expect(view.container.textContent?.includes('Admin seulement')).toBe(user === 'cashier' && expected === null);
  });
});
