import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { getState, patchState } from '../../../state/store';
import { fakeHost, settle, type Call, type Reply } from '../../../test/support';
import { useScreen } from '../../../test/screen';
import { PIN_PAUSE_MS, SHAKE_MS } from '../signIn';
import Login from './Login';

const screen = useScreen();
const { click } = screen;

const RIGHT_PIN = '123456';
const pinOf = (call: Call) => (call.body as { pin: string }).pin;

// The host: Admin's PIN is RIGHT_PIN unless `replies` answers first.
function host(replies: (pin: string) => Reply | Promise<Reply> | undefined = () => undefined) {
  const fake = fakeHost((call) => {
    if (call.path === '/api/auth') {
      const pin = pinOf(call);
      return (
        replies(pin) ??
        (pin === RIGHT_PIN ? { json: { token: 't1', user: { id: 'u1', name: 'Admin', role: 'admin' } } } : { status: 401 })
      );
    }
    if (call.path === '/api/state?images=url') return { json: {} };
    return undefined;
  });
  return { ...fake, pins: () => fake.calls.filter((c) => c.path === '/api/auth').map(pinOf) };
}

const wait = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));

// True when the page took the key (prevented its default).
async function keydown(key: string, options: KeyboardEventInit = {}, target: EventTarget = document.body) {
  let taken = false;
  await act(async () => {
    taken = !target.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true, ...options }));
    await settle();
  });
  return taken;
}

// Types on the pad or the keyboard, `gap` ms between keys.
async function type(keys: string, via: 'pad' | 'keyboard', gap = 0) {
  for (const key of keys) {
    if (via === 'pad') await click(key);
    else await keydown(key);
    await wait(gap);
  }
}

const filledDots = () => screen.container.querySelectorAll('[data-testid="pin-dots"] .bg-\\[\\#111\\]').length;
const shaking = () => screen.container.querySelector('[data-testid="pin-dots"]')!.classList.contains('animate-shake');
const errorLine = () => screen.container.querySelector('[role="status"]')?.textContent ?? '';
const okKey = () => [...screen.container.querySelectorAll('button')].find((b) => b.textContent === 'OK');

async function openPad() {
  screen.render(<Login />);
  await click('Admin');
}

describe('login screen', () => {
  beforeEach(() => {
    vi.useFakeTimers();
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  describe('one sign-in per PIN typed', () => {
    it('a six-digit PIN typed at 400 ms a digit is sent once, at its sixth digit', async () => {
      const fake = host();
      await openPad();
      await type(RIGHT_PIN.slice(0, 5), 'pad', 400);
      expect(fake.pins()).toEqual([]);
      await type('6', 'pad');
      expect(fake.pins()).toEqual([RIGHT_PIN]);
      expect(getState().currentUserId).toBe('u1');
      expect(fake.paths()).toContain('GET /api/state?images=url');
    });

    it.each([
      ['four digits, on the pad', '1234', 'pad'],
      ['five digits, on the keyboard', '12345', 'keyboard'],
    ] as const)('%s: sent once no digit has come for the pause', async (_, pin, via) => {
      const fake = host();
      await openPad();
      await type(pin, via, 300);
      await wait(PIN_PAUSE_MS - 301);
      expect(fake.pins()).toEqual([]);
      await wait(1);
      expect(fake.pins()).toEqual([pin]);
      await wait(5000);
      expect(fake.pins()).toEqual([pin]);
    });

    it.each([
      ['OK on the pad', () => click('OK')],
      ['Enter on the keyboard', () => keydown('Enter')],
    ])('%s sends a 4-digit entry at once, once', async (_, ok) => {
      const fake = host();
      await openPad();
      await type('123', 'pad');
      expect(okKey()).toBeUndefined();
      await keydown('Enter');
      await type('4', 'pad');
      expect(okKey()).toBeDefined();
      await ok();
      expect(fake.pins()).toEqual(['1234']);
      await ok();
      await wait(5000);
      expect(fake.pins()).toEqual(['1234']);
      expect(errorLine()).toBe('Wrong PIN');
    });

    it('a seventh digit is ignored, and OK after the sixth sends nothing more', async () => {
      const fake = host();
      await openPad();
      await type('654321', 'keyboard');
      await type('7', 'pad');
      await keydown('Enter');
      await wait(5000);
      expect(fake.pins()).toEqual(['654321']);
    });
  });

  describe('replies and the failure display', () => {
    const lockedOut = 'Too many failed attempts. Please wait 60 seconds.';

    it.each([
      ['a wrong PIN', { status: 401, json: { error: 'Invalid credentials' } }, 'Wrong PIN'],
      ['a lock-out', { status: 429, json: { error: lockedOut } }, lockedOut],
      ['a host that failed to check the PIN', { status: 500, json: { error: 'database or disk is full' } }, 'database or disk is full'],
    ] as const)('%s shows %j, shakes, and empties the entry 400 ms later', async (_, reply, text) => {
      host(() => reply);
      await openPad();
      await type('1111', 'pad');
      await wait(PIN_PAUSE_MS);
      expect(errorLine()).toBe(text);
      expect(shaking()).toBe(true);
      await wait(SHAKE_MS - 1);
      expect(filledDots()).toBe(4);
      await wait(1);
      expect(filledDots()).toBe(0);
      expect(shaking()).toBe(false);
      expect(errorLine()).toBe(text);
    });

    it('a slow typist whose 4-digit prefix failed goes on and signs in at the sixth digit', async () => {
      const fake = host();
      await openPad();
      await type('1234', 'keyboard');
      await wait(PIN_PAUSE_MS + 200);
      expect(errorLine()).toBe('Wrong PIN');
      await type('5', 'keyboard', SHAKE_MS);
      expect(errorLine()).toBe('');
      expect(filledDots()).toBe(4);
      await type('6', 'keyboard');
      expect(fake.pins()).toEqual(['1234', RIGHT_PIN]);
      expect(getState().currentUserId).toBe('u1');
    });

    it.each([
      ['a digit', () => type('5', 'pad'), 4],
      ['Backspace', () => keydown('Backspace'), 3],
      ['the pad’s delete key', () => click('⌫'), 3],
    ])('a failure that arrives after %s shows nothing and empties nothing', async (_, after, dots) => {
      let reply: (r: Reply) => void = () => {};
      const fake = host((pin) => (pin === '1234' ? new Promise<Reply>((r) => (reply = r)) : undefined));
      await openPad();
      await type('1234', 'pad');
      await keydown('Enter');
      await after();
      await act(async () => reply({ status: 401 }));
      await wait(SHAKE_MS);
      expect(errorLine()).toBe('');
      expect(shaking()).toBe(false);
      expect(filledDots()).toBe(dots);
      expect(fake.pins()).toEqual(['1234']);
    });

    it('a failure that arrives after "← Back" leaves the user list as it is', async () => {
      let reply: (r: Reply) => void = () => {};
      host(() => new Promise<Reply>((r) => (reply = r)));
      await openPad();
      await type('1234', 'keyboard');
      await keydown('Enter');
      await click('← Back');
      await click('Tamsel');
      await type('9', 'keyboard');
      await act(async () => reply({ status: 401 }));
      await wait(SHAKE_MS);
      expect(errorLine()).toBe('');
      expect(filledDots()).toBe(1);
    });
  });

  describe('the keyboard', () => {
    it('digits, Backspace and Enter work as the pad; modified keys and keys in a field are left alone', async () => {
      const fake = host();
      await openPad();
      const field = document.createElement('input');
      screen.container.appendChild(field);
      await type('12', 'keyboard');
      expect(await keydown('3', { ctrlKey: true })).toBe(false);
      expect(await keydown('3', { altKey: true })).toBe(false);
      expect(await keydown('3', { metaKey: true })).toBe(false);
      expect(await keydown('3', {}, field)).toBe(false);
      expect(await keydown('Enter', {}, field)).toBe(false);
      expect(filledDots()).toBe(2);
      expect(await keydown('9')).toBe(true);
      expect(await keydown('Backspace')).toBe(true);
      await type('34', 'keyboard');
      // Enter on "← Back" is its own; on a focused pad key it sends the entry instead of pressing the key again.
      expect(await keydown('Enter', {}, screen.button('← Back'))).toBe(false);
      expect(fake.pins()).toEqual([]);
      expect(await keydown('Enter', {}, screen.button('4'))).toBe(true);
      expect(fake.pins()).toEqual(['1234']);
      expect(filledDots()).toBe(4);
    });

    it('the user list takes no keys', async () => {
      const fake = host();
      screen.render(<Login />);
      expect(await keydown('1')).toBe(false);
      expect(await keydown('Enter')).toBe(false);
      await wait(5000);
      expect(fake.calls).toEqual([]);
    });
  });

  describe('offline', () => {
    it('the host error with Retry, and no user can be picked', async () => {
      const fake = fakeHost(() => ({ json: {} }));
      patchState({ serverOnline: false, hostError: 'Port 7470 is already in use.' });
      screen.render(<Login />);
      expect(screen.container.textContent).toContain('Port 7470 is already in use.');
      expect(screen.button('Retry')).toBeTruthy();
      expect(screen.button('Admin').disabled).toBe(true);
      expect(fake.calls).toEqual([]);
    });

    it('a PIN typed on the keyboard sends nothing and shows the host error', async () => {
      const fake = host();
      await openPad();
      act(() => patchState({ serverOnline: false, hostError: '' }));
      await type('1234', 'keyboard');
      expect(okKey()?.disabled).toBe(true);
      await keydown('Enter');
      expect(errorLine()).toBe('POS host disconnected');
      await type('56', 'keyboard');
      await wait(5000);
      expect(fake.calls).toEqual([]);
    });
  });
});
