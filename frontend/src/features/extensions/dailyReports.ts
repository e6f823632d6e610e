// The daily reports the page starts: the Telegram one is sent by the host on
// request; the WhatsApp one is sent from the page by the WhatsApp extension.
import { apiSend } from '../../lib/api';

// Not awaited by anybody; the host decides whether a report goes out. Sent
// even before the page's first host check has ended: the trigger runs as the
// page opens and stores the day first, so a refusal here would lose the report.
export function sendTelegramDailyReportInBackground(): void {
  apiSend('/api/telegram/daily-report', 'POST', {}, { allowOffline: true }).catch(() => undefined);
}

// Sent from the page through the WhatsApp gateway client, when switched on.
export { autoSendWhatsAppDailyReport } from './gateway';
