// Printing from the page. Inside the desktop window a receipt goes to the
// program's driver printing, then to raw ESC/POS when that fails; in a browser
// the receipt or text is laid out in a hidden frame and the print dialog opens.
// Every screen prints through `printReceipt` and `printText`.
import { invokeCommand, isDesktop } from '../lib/desktop';
import type { ReceiptPayload } from './receipt';

// The text of a failure, whatever was thrown or rejected.
export function errorText(error: unknown): string {
  if (error instanceof Error) return error.message;
  if (typeof error === 'string') return error;
  try {
    const json = JSON.stringify(error);
    return typeof json === 'string' ? json : 'unknown error';
  } catch {
    return 'unknown error';
  }
}

// The desktop commands take plain lines: the options go into the name.
function desktopPayload(payload: ReceiptPayload): Record<string, unknown> {
  return {
    ...payload,
    items: payload.items.map((line) => ({
      name: line.modifiers ? `${line.name} (${line.modifiers})` : line.name,
      qty: line.qty,
      price: line.price,
    })),
  };
}

export async function printReceipt(
  payload: ReceiptPayload,
  printerName: string | null = null,
  paperWidthMm = 80,
): Promise<void> {
  if (!isDesktop()) {
    const frame = await import('./printFrame');
    await frame.printReceiptInBrowser(payload, paperWidthMm);
    return;
  }
  const args = { payload: desktopPayload(payload), printerName: printerName || null, paperWidthMm };
  let driverError: unknown;
  try {
    await invokeCommand('print_text_fallback', args);
    return;
  } catch (error) {
    driverError = error;
    console.warn('[native] driver text job failed, trying ESC/POS raw fallback:', error);
  }
  try {
    await invokeCommand('print_receipt', args);
  } catch (error) {
    console.error('[native] ESC/POS raw fallback failed:', error);
    throw new Error(
      `Printing failed. Driver text job: ${errorText(driverError)}. ESC/POS fallback: ${errorText(error)}.`,
    );
  }
}

// A ready-made text, printed line by line (the closing report, test tickets).
export async function printText(text: string, printerName: string | null = null, paperWidthMm = 80): Promise<void> {
  if (!isDesktop()) {
    const frame = await import('./printFrame');
    await frame.printTextInBrowser(text, paperWidthMm);
    return;
  }
  try {
    await invokeCommand('print_receipt_text', { text, printerName: printerName || null });
  } catch (error) {
    throw new Error(errorText(error));
  }
}
