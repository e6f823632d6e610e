// The extensions' calls: the Telegram and WhatsApp notification settings, and
// the Telegram routes of the host (chat link, status, test and report).
import { apiGetJson, apiSend, authHeaders } from '../../lib/api';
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

export interface TelegramLinkStatus {
  botConfigured: boolean;
  botUsername: string;
  connected: boolean;
  connectedAt: string | null;
  linkCode: string | null;
  pending: boolean;
  username: string;
}

export function fetchTelegramLinkStatus(): Promise<TelegramLinkStatus> {
  return apiGetJson<TelegramLinkStatus>('/api/telegram/link/status', { headers: authHeaders() });
}

export interface TelegramSendReply {
  ok?: boolean;
  description?: string;
}

// 503: the host has no bot to link with, a refusal rather than an outage.
export function startTelegramLink(): Promise<unknown> {
  return apiSend('/api/telegram/link', 'POST', {}, { refusalStatuses: [503] });
}

export function unlinkTelegram(): Promise<unknown> {
  return apiSend('/api/telegram/link', 'DELETE', {});
}

export function sendTelegramTest(): Promise<TelegramSendReply> {
  return apiSend('/api/telegram/test', 'POST', {});
}

export function sendTelegramDailyReport(): Promise<TelegramSendReply> {
  return apiSend('/api/telegram/daily-report', 'POST', {});
}

// The address that opens the bot with the link code as its start parameter.
export function telegramDeepLink(botUsername: string, linkCode: string): string {
  return `https://t.me/${encodeURIComponent(botUsername)}?start=${encodeURIComponent(linkCode)}`;
}
