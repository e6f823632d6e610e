// The desktop window's commands and shell operations over the injected bridge.
// Loaded on first use, only inside the desktop window.
import type { DesktopBridge } from './desktop';

export function desktopBridge(): DesktopBridge {
  const found = globalThis.__BRASVEL_BRIDGE__;
  if (!found) throw new Error('Desktop bridge is not available');
  return found;
}

export function invoke(name: string, args: Record<string, unknown>): Promise<unknown> {
  return desktopBridge().invoke(name, args);
}

export async function shell<T>(operation: string, args: Record<string, unknown> = {}): Promise<T> {
  return (await desktopBridge().shell(operation, args)) as T;
}
