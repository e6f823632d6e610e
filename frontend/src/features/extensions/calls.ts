// The extensions' calls: the Telegram and WhatsApp notification settings and
// the state of the Telegram chat link.
import { apiGetJson, authHeaders } from '../../lib/api';
import { getState } from '../../state/store';
import { hasFullSettings } from '../../sync/loads';
import { updateSettings } from '../../sync/settingsPatch';

export function updateTelegramSettings(patch: Record<string, unknown>): void {
  updateSettings({ telegram: { ...getState().settings.telegram, ...patch } });
}

// The public load strips the WhatsApp secrets and the host replaces nested
// objects whole, so a patch built on public settings would erase them.
export function updateWhatsAppSettings(patch: Record<string, unknown>): boolean {
  if (!hasFullSettings()) return false;
  updateSettings({ whatsapp: { ...getState().settings.whatsapp, ...patch } });
  return true;
}

export function fetchTelegramLinkStatus(): Promise<Record<string, unknown>> {
  return apiGetJson('/api/telegram/link/status', { headers: authHeaders() });
}
