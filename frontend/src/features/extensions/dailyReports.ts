// The daily reports the page starts: the Telegram one is sent by the host on
// request; the WhatsApp one is sent from the page by the WhatsApp extension.
import { apiSend } from '../../lib/api';

// Not awaited by anybody; the host decides whether a report goes out.
export function sendTelegramDailyReportInBackground(): void {
  apiSend('/api/telegram/daily-report', 'POST', {}).catch(() => undefined);
}

// Sent from the page through the WhatsApp gateway client, when switched on.
export { autoSendWhatsAppDailyReport } from './gateway';
