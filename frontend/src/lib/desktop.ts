// The desktop window injects one frozen global bridge object; ordinary browsers
// never have it. Also the page's file operations: dialogs and files moved in
// pieces in the desktop window, a file chooser and a download in a browser.
// The bridge's modules (commands, window, files, start at login) load on
// first use.
import type { FileFilter, FileProgress } from './desktopFiles';

export type { FileFilter, FileProgress } from './desktopFiles';

// The window after a resize or a maximise change.
export interface WindowState {
  maximized: boolean;
  minimized: boolean;
  width: number;
  height: number;
}

export interface DesktopBridge {
  // The program's own commands: the JSON result, or an Error with its text.
  invoke(command: string, args?: Record<string, unknown>): Promise<unknown>;
  // The window's operations the page uses: window.*, dialog.open and
  // dialog.save, fs.readTextFile and fs.writeTextFile (in pieces), autostart.*.
  shell(operation: string, args?: Record<string, unknown>): Promise<unknown>;
  autostart: { isEnabled(): Promise<boolean>; enable(): Promise<void> };
  // Called after each resize or maximise change; returns its remover.
  onWindowState(listener: (state: WindowState) => void): () => void;
  // Called as the window is about to close (its close button, the window
  // manager, window.close), which waits for the promises (about 2 s at most)
  // before it closes; returns its remover.
  onBeforeClose(listener: () => Promise<void>): () => void;
}

declare global {
  // eslint-disable-next-line no-var
  var __BRASVEL_BRIDGE__: DesktopBridge | undefined;
}

export function isDesktop(): boolean {
  return typeof globalThis.__BRASVEL_BRIDGE__ !== 'undefined';
}

export async function invokeCommand<T>(name: string, args: Record<string, unknown> = {}): Promise<T> {
  const bridge = await import('./bridge');
  return (await bridge.invoke(name, args)) as T;
}

export interface PrinterInfo {
  name: string;
  is_default: boolean;
}

export async function listPrinters(): Promise<PrinterInfo[]> {
  if (!isDesktop()) return [];
  try {
    const printers = await invokeCommand<PrinterInfo[]>('list_printers');
    return Array.isArray(printers) ? printers : [];
  } catch (error) {
    console.error('[native] list_printers failed:', error);
    return [];
  }
}

// A file the user chose: its size, known before any of it is read, and its
// bytes, read when asked (in the desktop window a piece at a time, with
// progress).
export interface ChosenFile {
  size: number;
  read(onProgress?: FileProgress): Promise<Blob>;
}

// A file the user chooses, or null when none is chosen. A failure of the
// dialog, of its size or of the read passes to the caller.
export async function pickFile(filters: FileFilter[]): Promise<ChosenFile | null> {
  if (isDesktop()) {
    const files = await import('./desktopFiles');
    const path: unknown = await files.openFileDialog(filters);
    if (typeof path !== 'string') return null;
    return { size: await files.fileSize(path), read: (onProgress) => files.readFile(path, onProgress) };
  }
  const input = document.createElement('input');
  input.type = 'file';
  input.accept = filters.flatMap((f) => f.extensions.map((e) => `.${e}`)).join(',');
  input.style.display = 'none';
  document.body.appendChild(input);
  try {
    const file = await new Promise<File | null>((resolve) => {
      input.addEventListener('change', () => resolve(input.files?.[0] ?? null), { once: true });
      input.addEventListener('cancel', () => resolve(null), { once: true });
      input.click();
    });
    return file && { size: file.size, read: async () => file };
  } finally {
    input.remove();
  }
}

// Stores a text (or the UTF-8 text of a Blob) under a name the user confirms:
// true once written (or handed to the browser's download), false when the
// desktop save dialog was cancelled. The desktop window writes it a piece at
// a time, telling `onProgress`.
export async function saveTextFile(
  text: string | Blob,
  fileName: string,
  filters: FileFilter[],
  onProgress?: FileProgress,
): Promise<boolean> {
  if (isDesktop()) {
    const files = await import('./desktopFiles');
    const path = await files.saveFileDialog(filters, fileName);
    if (!path) return false;
    await files.writeFile(path, typeof text === 'string' ? new Blob([text]) : text, onProgress);
    return true;
  }
  const url = URL.createObjectURL(new Blob([text], { type: 'application/octet-stream' }));
  const link = document.createElement('a');
  link.href = url;
  link.download = fileName;
  link.style.display = 'none';
  document.body.appendChild(link);
  link.click();
  link.remove();
  URL.revokeObjectURL(url);
  return true;
}
