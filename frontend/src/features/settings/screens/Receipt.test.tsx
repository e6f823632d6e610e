import { act } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { fakeDesktopBridge, settle } from '../../../test/support';
import { useScreen } from '../../../test/screen';
import Receipt from './Receipt';

const screen = useScreen();

afterEach(() => {
  delete globalThis.__BRASVEL_BRIDGE__;
  vi.restoreAllMocks();
});

// The desktop window with one printer, whose print commands fail as `failures` say.
function desktopWithPrinter(failures: Record<string, unknown>) {
  return fakeDesktopBridge({
    invoke: async (command) => {
      if (command === 'list_printers') return [{ name: 'Kitchen', is_default: true }];
      if (command in failures) throw failures[command];
      return null;
    },
  });
}

const status = () => screen.container.querySelector('[data-testid="print-status"]')?.textContent ?? '';

// Waits for what the bridge's answers bring to the screen.
const until = (check: () => void) =>
  vi.waitFor(async () => {
    await act(settle);
    check();
  });

// Presses one of the two test buttons once the printer is listed; the status it leaves.
async function pressTest(which: 'receipt' | 'kitchen'): Promise<string> {
  const button = () =>
    [...screen.container.querySelectorAll('button')].filter((b) => b.textContent === 'Test imprimante')[which === 'receipt' ? 0 : 1];
  await until(() => expect(button()?.disabled).toBe(false));
  act(() => button().click());
  await until(() => expect(status()).not.toBe(''));
  return status();
}

describe('receipt settings: test prints', () => {
  it.each([
    ['an error', new Error('Text printing failed. System driver: offline. ESC/POS fallback: no device.')],
    ['plain text', 'printer Kitchen refused the job'],
  ])("a failed kitchen ticket shows the failure word; the command's %s goes to the console only", async (_, failure) => {
    const logged = vi.spyOn(console, 'error').mockImplementation(() => {});
    desktopWithPrinter({ print_receipt_text: failure });
    screen.render(<Receipt />);
    expect(await pressTest('kitchen')).toBe('Test echoue.');
    const message = failure instanceof Error ? failure.message : failure;
    expect(screen.container.textContent).not.toContain(message);
    expect(logged.mock.calls.map((args) => args.map(String).join(' ')).join('\n')).toContain(message);
  });

  it('a failed test receipt shows its message naming both attempts; a kitchen ticket that prints says so', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    vi.spyOn(console, 'error').mockImplementation(() => {});
    desktopWithPrinter({ print_text_fallback: 'driver down', print_receipt: 'raw refused' });
    screen.render(<Receipt />);
    expect(await pressTest('receipt')).toBe('Printing failed. Driver text job: driver down. ESC/POS fallback: raw refused.');
    expect(await pressTest('kitchen')).toBe('Ticket cuisine OK');
  });
});
