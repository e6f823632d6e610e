// The desktop window's commands and start-at-login switch. Loaded on first use,
// only inside the desktop window.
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
