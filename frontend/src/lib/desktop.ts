// The desktop window injects one global bridge object; ordinary browsers never have it.
export interface DesktopBridge {
  invoke(command: string, args?: Record<string, unknown>): Promise<unknown>;
  autostart: { isEnabled(): Promise<boolean>; enable(): Promise<void> };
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
