// Start at login through the desktop window: asking and switching on (the
// window refuses switching off). Loaded on first use.
import { desktopBridge } from './bridge';

export function autostartIsEnabled(): Promise<boolean> {
  return desktopBridge().autostart.isEnabled();
}

export function autostartEnable(): Promise<void> {
  return desktopBridge().autostart.enable();
}
