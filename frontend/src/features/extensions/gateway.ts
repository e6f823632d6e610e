// The WhatsApp gateway client: the page itself calls the shop's gateway
// instance (the POS host never does). The instance check, the message send,
// today's summary of every sale of the day the host holds, the test message
// and the daily report.
// No gateway address is ever logged: it carries the instance's token.
import { noticeTexts } from '../../components/texts';
import { isHostAnswer, shownHostError } from '../../lib/api';
import { answerText } from '../../lib/failures';
import { localDateKey } from '../../lib/format';
import type { CompletedOrder } from '../../state/model';
import { parseOrderItems } from '../../state/orders';
import { getState, subscribe } from '../../state/store';
import { hasFullSettings } from '../../sync/loads';
import { fetchHistory, UnreadableReplyError } from '../../sync/orderHistory';

declare const __WHATSAPP_API_DOMAIN__: string;
declare const __WHATSAPP_API_BASE__: string;

export interface GatewayResult {
  ok: boolean;
  description?: string;
}

// Letters and digits only: the ID becomes part of the gateway's host name and path.
const instanceIdPattern = /^[A-Za-z0-9]+$/;

export function isValidInstanceId(instanceId: string): boolean {
  return instanceIdPattern.test(instanceId);
}

// The address of an instance: its own host under the gateway's domain, or the
// loopback gateway a test build names, then the instance path.
export function instanceUrl(instanceId: string, base: string, domain: string): string {
  const origin = base !== '' ? base : `https://${instanceId.slice(0, 4)}.${domain}`;
  return `${origin}/waInstance${instanceId}`;
}

export function whatsAppInstanceUrl(instanceId: string): string {
  return instanceUrl(instanceId, __WHATSAPP_API_BASE__, __WHATSAPP_API_DOMAIN__);
}

function methodUrl(instanceId: string, method: string, apiToken: string): string {
  return `${whatsAppInstanceUrl(instanceId)}/${method}/${encodeURIComponent(apiToken)}`;
}

// The recipient's chat: the number without blanks and without one leading "+".
export function whatsAppChatId(phone: string): string {
  return `${phone.replace(/\s+/g, '').replace(/^\+/, '')}@c.us`;
}

const invalidId: GatewayResult = { ok: false, description: 'Invalid instance ID' };

function thrown(error: unknown): GatewayResult {
  return { ok: false, description: error instanceof Error ? error.message : 'Network error' };
}

const isRecord = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value);

export async function checkWhatsAppInstance(instanceId: string, apiToken: string): Promise<GatewayResult> {
  if (!isValidInstanceId(instanceId)) return invalidId;
  try {
    const response = await fetch(methodUrl(instanceId, 'getStateInstance', apiToken));
    if (!response.ok) return { ok: false, description: `HTTP ${response.status}` };
    const body: unknown = await response.json();
    const state = isRecord(body) ? body.stateInstance : undefined;
    if (state === 'authorized') return { ok: true };
    return {
      ok: false,
      description: `Instance state: ${state ?? 'unknown'} — scan the QR code in your Green API dashboard`,
    };
  } catch (error) {
    return thrown(error);
  }
}

export async function sendWhatsAppMessage(text: string): Promise<GatewayResult> {
  const { instanceId, apiToken, recipientPhone } = getState().settings.whatsapp;
  if (!instanceId || !apiToken || !recipientPhone) {
    return { ok: false, description: 'Instance ID, API token or recipient phone not configured' };
  }
  if (!isValidInstanceId(instanceId)) return invalidId;
  try {
    const response = await fetch(methodUrl(instanceId, 'sendMessage', apiToken), {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ chatId: whatsAppChatId(recipientPhone), message: text }),
    });
    if (response.ok) return { ok: true };
    const body: unknown = await response.json().catch(() => ({}));
    const message = isRecord(body) && typeof body.message === 'string' && body.message !== '' ? body.message : '';
    return { ok: false, description: message || `HTTP ${response.status}` };
  } catch (error) {
    return thrown(error);
  }
}

export interface TodaySummary {
  todayOrders: CompletedOrder[];
  revenue: number;
  avg: number;
  bestSeller?: { name: string; qty: number };
  currency: string;
}

const numberOr0 = (value: unknown) => (typeof value === 'number' && Number.isFinite(value) ? value : 0);

// The sales of one day (their stored datetime starts with it) and the item
// sold most; among equal quantities the one counted first.
export function summarize(orders: CompletedOrder[], day: string, currency: string): TodaySummary {
  const todayOrders = orders.filter((o) => typeof o.datetime === 'string' && o.datetime.startsWith(day));
  const revenue = todayOrders.reduce((sum, o) => sum + numberOr0(o.total), 0);
  const sold = new Map<string, number>();
  for (const order of todayOrders) {
    for (const item of parseOrderItems(order.items_json)) {
      const name = String(item.name ?? '');
      sold.set(name, (sold.get(name) ?? 0) + numberOr0(item.qty));
    }
  }
  let bestSeller: TodaySummary['bestSeller'];
  for (const [name, qty] of sold) if (!bestSeller || qty > bestSeller.qty) bestSeller = { name, qty };
  return {
    todayOrders,
    revenue,
    avg: todayOrders.length > 0 ? revenue / todayOrders.length : 0,
    ...(bestSeller ? { bestSeller } : {}),
    currency,
  };
}

// Today's sales, every page of them, read from the host.
async function loadTodaySummary(): Promise<TodaySummary> {
  const day = localDateKey();
  const orders = await fetchHistory({ day });
  return summarize(orders, day, getState().settings.currency);
}

// Why the day's sales could not be read: the host's answer, or the outage.
function unreadSales(error: unknown): GatewayResult {
  if (isHostAnswer(error)) return { ok: false, description: answerText(error, noticeTexts.byLanguage.English.hostError) };
  if (error instanceof UnreadableReplyError) return { ok: false, description: error.message };
  return { ok: false, description: shownHostError(getState().hostError) };
}

export function testMessage(summary: TodaySummary, businessName: string): string {
  return [
    '✅ Velmor POS — Connected',
    `Today: ${summary.todayOrders.length} orders · ${summary.revenue.toFixed(2)} ${summary.currency}`,
    `Business: ${businessName}`,
  ].join('\n');
}

export function dailyReportMessage(summary: TodaySummary, date: string): string {
  const { currency } = summary;
  return [
    "📊 Today's Report",
    `🧾 Orders: ${summary.todayOrders.length}`,
    `💰 Revenue: ${summary.revenue.toFixed(2)} ${currency}`,
    `📈 Average: ${summary.avg.toFixed(2)} ${currency}`,
    ...(summary.bestSeller ? [`⭐ Best seller: ${summary.bestSeller.name} (${summary.bestSeller.qty}x)`] : []),
    `📅 ${date}`,
  ].join('\n');
}

export async function sendWhatsAppTestMessage(): Promise<GatewayResult> {
  let summary: TodaySummary;
  try {
    summary = await loadTodaySummary();
  } catch (error) {
    return unreadSales(error);
  }
  return sendWhatsAppMessage(testMessage(summary, getState().settings.businessName));
}

export async function sendWhatsAppDailyReport(): Promise<GatewayResult> {
  const { enabled, instanceId } = getState().settings.whatsapp;
  if (!enabled || !instanceId) return { ok: false, description: 'WhatsApp not enabled or not configured' };
  let summary: TodaySummary;
  try {
    summary = await loadTodaySummary();
  } catch (error) {
    return unreadSales(error);
  }
  return sendWhatsAppMessage(dailyReportMessage(summary, new Date().toLocaleDateString()));
}

// Resolves once the store holds the full settings (a signed-in load).
function fullSettingsLoaded(): Promise<void> {
  if (hasFullSettings()) return Promise.resolve();
  return new Promise((resolve) => {
    const stop = subscribe(() => {
      if (!hasFullSettings()) return;
      stop();
      resolve();
    });
  });
}

// The daily-report trigger's part: only with the report switched on; the
// result is dropped. The trigger runs as the page opens, before a sign-in has
// loaded the WhatsApp settings, and marks the day as done: the decision waits
// for those settings, and is dropped when they arrive only after that day.
export async function autoSendWhatsAppDailyReport(): Promise<void> {
  const day = localDateKey();
  await fullSettingsLoaded();
  if (localDateKey() !== day) return;
  const { enabled, events } = getState().settings.whatsapp;
  if (!enabled || !events.dailyReport) return;
  await sendWhatsAppDailyReport().catch(() => undefined);
}
