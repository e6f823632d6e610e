// Start at login: the desktop window switches it on at every start when it
// is off; a LAN browser (no bridge) never touches it.
import { isDesktop } from '../lib/desktop';

let autostartChecked = false;

export async function ensureAutostart(): Promise<void> {
  if (autostartChecked) return;
  autostartChecked = true;
  if (!isDesktop()) return;
  try {
    const autostart = await import('../lib/desktopAutostart');
    if (!(await autostart.autostartIsEnabled())) await autostart.autostartEnable();
  } catch (error) {
    console.error('[POS] failed to enforce start at login:', error);
  }
}
