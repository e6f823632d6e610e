// Start at login: the desktop window on Windows always switches it on.
import { isDesktop } from '../lib/desktop';

let autostartChecked = false;

export async function ensureAutostart(): Promise<void> {
  if (autostartChecked) return;
  autostartChecked = true;
  if (!isDesktop() || !navigator.userAgent.toLowerCase().includes('windows')) return;
  try {
    const autostart = await import('../lib/desktopAutostart');
    if (!(await autostart.autostartIsEnabled())) await autostart.autostartEnable();
  } catch (error) {
    console.error('[POS] failed to enforce Windows autostart:', error);
  }
}
