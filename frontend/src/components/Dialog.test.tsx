import { act, useState } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { useScreen } from '../test/screen';
import { Dialog } from './Dialog';

const screen = useScreen();
afterEach(() => vi.restoreAllMocks());

// A page with an opener button and its dialog; the dialog holds a second
// opener for a dialog over it. Each dialog's closing is counted.
function Page({ closes, backdrop }: { closes: Record<string, number>; backdrop?: 'click' | 'pointerdown' | false }) {
  const [open, setOpen] = useState<string[]>([]);
  const close = (name: string) => {
    closes[name] = (closes[name] ?? 0) + 1;
    setOpen((names) => names.filter((n) => n !== name));
  };
  return (
    <>
      <button type="button" onClick={() => setOpen(['lower'])}>
        Open
      </button>
      <button type="button">Behind</button>
      {open.includes('lower') && (
        <Dialog onClose={() => close('lower')} closeOnBackdrop={backdrop} backdropClassName="" backdropTestId="lower" aria-label="Lower">
          <button type="button" onClick={() => setOpen(['lower', 'upper'])}>
            Over
          </button>
          <button type="button">Last</button>
          {open.includes('upper') && (
            <Dialog onClose={() => close('upper')} backdropClassName="" backdropTestId="upper" aria-label="Upper">
              <button type="button">Inside</button>
            </Dialog>
          )}
        </Dialog>
      )}
    </>
  );
}

const byText = (text: string) => [...document.querySelectorAll('button')].find((b) => b.textContent === text)!;
const dialog = (label: string) => document.querySelector<HTMLElement>(`[role="dialog"][aria-label="${label}"]`);
const backdrop = (id: string) => document.querySelector<HTMLElement>(`[data-testid="${id}"]`)!;

function press(
  key: string | KeyboardEventInit,
  target: EventTarget = document.activeElement ?? document.body,
): KeyboardEvent {
  const init = typeof key === 'string' ? { key } : key;
  const event = new KeyboardEvent('keydown', { ...init, bubbles: true, cancelable: true });
  act(() => {
    target.dispatchEvent(event);
  });
  return event;
}

function openLower(): void {
  byText('Open').focus();
  act(() => byText('Open').click());
}

describe('dialog', () => {
  it('takes focus, makes the page inert, and gives both back when it closes', () => {
    const closes: Record<string, number> = {};
    screen.render(<Page closes={closes} />);
    openLower();
    expect(dialog('Lower')!.contains(document.activeElement)).toBe(true);
    expect(screen.container.hasAttribute('inert')).toBe(true);
    expect(backdrop('lower').hasAttribute('inert')).toBe(false);

    press('Escape');
    expect(closes).toEqual({ lower: 1 });
    expect(dialog('Lower')).toBeNull();
    expect(screen.container.hasAttribute('inert')).toBe(false);
    expect(document.activeElement).toBe(byText('Open'));
  });

  it('over another dialog: Escape closes the top one only, and focus goes back inside the one below', () => {
    const closes: Record<string, number> = {};
    screen.render(<Page closes={closes} />);
    openLower();
    byText('Over').focus();
    act(() => byText('Over').click());
    expect(dialog('Upper')!.contains(document.activeElement)).toBe(true);
    expect(backdrop('lower').hasAttribute('inert')).toBe(true);
    expect(screen.container.hasAttribute('inert')).toBe(true);

    press('Escape');
    expect(closes).toEqual({ upper: 1 });
    expect(document.activeElement).toBe(byText('Over'));
    expect(backdrop('lower').hasAttribute('inert')).toBe(false);
    expect(screen.container.hasAttribute('inert')).toBe(true);

    press('Escape');
    expect(closes).toEqual({ upper: 1, lower: 1 });
    expect(screen.container.hasAttribute('inert')).toBe(false);
    expect(document.activeElement).toBe(byText('Open'));
  });

  it('leaves an Escape that a control inside has already handled', () => {
    const closes: Record<string, number> = {};
    screen.render(<Page closes={closes} />);
    openLower();
    const handled = (e: Event) => e.preventDefault();
    byText('Over').addEventListener('keydown', handled);
    press('Escape', byText('Over'));
    expect(closes).toEqual({});
    byText('Over').removeEventListener('keydown', handled);
  });

  it('Tab and Shift+Tab go round its controls, Shift+Tab as WebKitGTK names it too', () => {
    // The page has no layout here: every control counts as drawn.
    vi.spyOn(Element.prototype, 'getClientRects').mockReturnValue([new DOMRect(0, 0, 10, 10)] as unknown as DOMRectList);
    screen.render(<Page closes={{}} />);
    openLower();
    byText('Last').focus();
    expect(press('Tab').defaultPrevented).toBe(true);
    expect(document.activeElement).toBe(byText('Over'));
    for (const shiftTab of [{ key: 'Tab', shiftKey: true }, { key: 'Unidentified', code: 'Tab', shiftKey: true }]) {
      byText('Over').focus();
      press(shiftTab);
      expect(document.activeElement).toBe(byText('Last'));
    }
    // Focus lost to the page's body comes back at the first control.
    byText('Over').blur();
    press('Tab');
    expect(document.activeElement).toBe(byText('Over'));
  });

  it.each([
    ['click', { click: 1, pointerdown: 0 }],
    ['pointerdown', { click: 0, pointerdown: 1 }],
    [false, { click: 0, pointerdown: 0 }],
  ] as const)('closes on the backdrop as told (%s), never from inside', (mode, expected) => {
    for (const [event, times] of Object.entries(expected)) {
      const closes: Record<string, number> = {};
      screen.render(<Page closes={closes} backdrop={mode} />);
      openLower();
      const fire = (target: HTMLElement) =>
        act(() => {
          target.dispatchEvent(event === 'click' ? new MouseEvent('click', { bubbles: true }) : new Event('pointerdown', { bubbles: true }));
        });
      fire(byText('Over'));
      fire(dialog('Lower')!);
      expect(closes.lower ?? 0).toBe(0);
      fire(backdrop('lower'));
      expect(closes.lower ?? 0).toBe(times);
      screen.render(null);
    }
  });

});
