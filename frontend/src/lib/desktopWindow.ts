// The desktop window's own operations, for the page's window buttons, and
// the page's work before the window closes. Loaded on first use, only inside
// the desktop window.
import { desktopBridge, shell } from './bridge';
import type { WindowState } from './desktop';

export const isMaximized = () => shell<boolean>('window.isMaximized');
export const minimize = () => shell<null>('window.minimize');
export const maximize = () => shell<null>('window.maximize');
export const unmaximize = () => shell<null>('window.unmaximize');
export const close = () => shell<null>('window.close');

// `listener` after each resize or maximise change; returns its remover.
export function onWindowState(listener: (state: WindowState) => void): () => void {
  return desktopBridge().onWindowState(listener);
}

// `listener` as the window is about to close, which waits for its promise
// (bounded); returns its remover.
export function onBeforeClose(listener: () => Promise<void>): () => void {
  return desktopBridge().onBeforeClose(listener);
}
