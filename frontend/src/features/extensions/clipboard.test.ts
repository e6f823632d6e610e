import { afterEach, describe, expect, it, vi } from 'vitest';
import { copyText } from './clipboard';

afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe('copying the link code', () => {
  it('uses the Clipboard API on a secure page', async () => {
    const writeText = vi.fn(async () => undefined);
    vi.stubGlobal('navigator', { clipboard: { writeText } });
    vi.stubGlobal('isSecureContext', true);
    await copyText('ABCD2345');
    expect(writeText).toHaveBeenCalledWith('ABCD2345');
  });

  it('falls back to the copy command on a hidden field where the API is missing or refuses', async () => {
    // What the hidden field holds when the command runs.
    const copied: string[] = [];
    const execCommand = vi.fn((command: string) => {
      copied.push(`${command} ${document.querySelector('textarea')?.value}`);
      return true;
    });
    Object.defineProperty(document, 'execCommand', { value: execCommand, configurable: true });
    vi.stubGlobal('isSecureContext', false);
    await copyText('ABCD2345');
    vi.stubGlobal('isSecureContext', true);
    vi.stubGlobal('navigator', { clipboard: { writeText: vi.fn(async () => Promise.reject(new Error('denied'))) } });
    await copyText('EFGH6789');
    expect(copied).toEqual(['copy ABCD2345', 'copy EFGH6789']);
    expect(document.querySelectorAll('textarea')).toHaveLength(0);
  });
});
