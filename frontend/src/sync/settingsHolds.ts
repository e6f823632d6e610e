// Settings keys with a change on its way (waiting for the merged PATCH, or in
// it and not yet answered): loads keep this page's value of them.
import type { SettingsDocument } from '../state/defaults';
import { createHolds, type LoadTicket } from './holds';

const holds = createHolds();

export function holdSetting(key: string): void {
  holds.hold(key);
}

// The PATCH that carried `key` answered: stored by the host, or not (the next
// load then shows the host's value).
export function releaseSetting(key: string, stored: boolean): void {
  holds.release(key, stored);
}

// Settings loaded by a load that began at `ticket`, with this page's value of
// every held key: the host's predates the change, and taking it would put the
// old text back under the keys still being typed.
export function keepHeldSettings(loaded: SettingsDocument, current: SettingsDocument, ticket?: LoadTicket): SettingsDocument {
  const held = holds.kept(ticket);
  if (held.length === 0) return loaded;
  const out: Record<string, unknown> = { ...loaded };
  const own = current as unknown as Record<string, unknown>;
  for (const key of held) if (key in own) out[key] = own[key];
  return out as unknown as SettingsDocument;
}
