// The desktop window's commands, file dialogs, text files and start-at-login
// switch. Loaded on first use, only inside the desktop window.
import type { FileFilter } from './desktop';

function bridge() {
  const found = globalThis.__BRASVEL_BRIDGE__;
  if (!found) throw new Error('Desktop bridge is not available');
  return found;
}

export function autostartIsEnabled(): Promise<boolean> {
  return bridge().autostart.isEnabled();
}

export function autostartEnable(): Promise<void> {
  return bridge().autostart.enable();
}

export async function invoke(name: string, args: Record<string, unknown>): Promise<unknown> {
  return bridge().invoke(name, args);
}

function dialogs() {
  const found = bridge().dialog;
  if (!found) throw new Error('Desktop file dialogs are not available');
  return found;
}

function files() {
  const found = bridge().fs;
  if (!found) throw new Error('Desktop file access is not available');
  return found;
}

export function openFileDialog(filters: FileFilter[]): Promise<string | string[] | null> {
  return dialogs().open({ filters, multiple: false });
}

export function saveFileDialog(filters: FileFilter[], defaultPath: string): Promise<string | null> {
  return dialogs().save({ filters, defaultPath });
}

export function readTextFile(path: string): Promise<string> {
  return files().readTextFile(path);
}

export function writeTextFile(path: string, text: string): Promise<void> {
  return files().writeTextFile(path, text);
}
