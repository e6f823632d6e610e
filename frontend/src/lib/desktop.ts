// The desktop window injects one global bridge object; ordinary browsers never have it.
// Also the page's file operations: dialogs and whole text files in the desktop
// window, a file chooser and a download in a browser.

// A file dialog's filter: extensions without the dot.
export interface FileFilter {
  name: string;
  extensions: string[];
}

export interface DesktopBridge {
  invoke(command: string, args?: Record<string, unknown>): Promise<unknown>;
  autostart: { isEnabled(): Promise<boolean>; enable(): Promise<void> };
  // A chosen path, nothing when cancelled (a list for a multiple choice).
  dialog?: {
    open(options: { filters: FileFilter[]; multiple: false }): Promise<string | string[] | null>;
    save(options: { filters: FileFilter[]; defaultPath: string }): Promise<string | null>;
  };
  fs?: { readTextFile(path: string): Promise<string>; writeTextFile(path: string, text: string): Promise<void> };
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

// The text of a file the user chooses, or null when none is chosen. In the
// desktop window a read failure passes to the caller; in a browser it gives null.
export async function pickTextFile(filters: FileFilter[]): Promise<string | null> {
  if (isDesktop()) {
    const bridge = await import('./bridge');
    const path = await bridge.openFileDialog(filters);
    if (typeof path !== 'string') return null;
    return bridge.readTextFile(path);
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
    return file ? await file.text() : null;
  } catch {
    return null;
  } finally {
    input.remove();
  }
}

// Stores a text under a name the user confirms: true once written (or handed
// to the browser's download), false when the desktop save dialog was cancelled.
export async function saveTextFile(text: string, fileName: string, filters: FileFilter[]): Promise<boolean> {
  if (isDesktop()) {
    const bridge = await import('./bridge');
    const path = await bridge.saveFileDialog(filters, fileName);
    if (!path) return false;
    await bridge.writeTextFile(path, text);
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
