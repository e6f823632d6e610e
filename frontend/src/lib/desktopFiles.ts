// File dialogs and whole text files through the desktop window. The window
// lets the page read only a file its open dialog gave, and write only one its
// save dialog gave. Loaded on first use, only inside the desktop window.
import { shell } from './bridge';

// A file dialog's filter: extensions without the dot.
export interface FileFilter {
  name: string;
  extensions: string[];
}

// The chosen path, or null when the dialog was cancelled.
export function openFileDialog(filters: FileFilter[]): Promise<string | null> {
  return shell<string | null>('dialog.open', { filters });
}

export function saveFileDialog(filters: FileFilter[], defaultName: string): Promise<string | null> {
  return shell<string | null>('dialog.save', { filters, defaultName });
}

export function readTextFile(path: string): Promise<string> {
  return shell<string>('fs.readTextFile', { path });
}

export async function writeTextFile(path: string, contents: string): Promise<void> {
  await shell<null>('fs.writeTextFile', { path, contents });
}
