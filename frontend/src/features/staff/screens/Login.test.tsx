import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { patchState } from '../../../state/store';
import { fakeHost, resetAll, settle } from '../../../test/support';
import Login from './Login';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let root: Root;
let container: HTMLElement;

beforeEach(() => {
  resetAll();
  container = document.createElement('div');
  document.body.appendChild(container);
  root = createRoot(container);
});
afterEach(() => {
  act(() => root.unmount());
  container.remove();
  vi.unstubAllGlobals();
});

const button = (text: string) =>
  [...container.querySelectorAll('button')].find((b) => b.textContent?.trim() === text || b.textContent?.includes(text))!;
const click = async (text: string) => {
  await act(async () => {
    button(text).dispatchEvent(new MouseEvent('click', { bubbles: true }));
    await settle();
  });
};

describe('login screen', () => {
  it('tries after the fourth, fifth and sixth digit and ignores a seventh', async () => {
    const host = fakeHost(() => ({ status: 401 }));
    act(() => root.render(<Login />));
    await click('Admin');
    for (const d of '123456') await click(d);
    expect(container.textContent).toContain('Wrong PIN');
    await click('7');
    expect(host.calls.map((c) => (c.body as { pin: string }).pin)).toEqual(['1234', '12345', '123456']);
  });

  it('offline: the host error with Retry, and no user can be picked', async () => {
    const host = fakeHost(() => ({ json: {} }));
    patchState({ serverOnline: false, hostError: 'Port 7470 is already in use.' });
    act(() => root.render(<Login />));
    expect(container.textContent).toContain('Port 7470 is already in use.');
    expect(button('Retry')).toBeTruthy();
    expect(button('Admin').disabled).toBe(true);
    expect(host.calls).toEqual([]);
  });
});
