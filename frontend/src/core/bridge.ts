// Loaded on first use, only inside the desktop window.
export async function invoke(name: string, args: Record<string, unknown>): Promise<unknown> {
  const bridge = globalThis.__BRASVEL_BRIDGE__;
  if (!bridge) throw new Error(`Desktop command ${name} is not available`);
  return bridge.invoke(name, args);
}
