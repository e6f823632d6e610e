// The daily-report trigger: from 23:00 local time each open page asks once per
// calendar day for the Telegram report and sends the WhatsApp one. The date is
// stored first, so a device triggers them at most once a day, sent or not.
import { useEffect } from 'react';
import { autoSendWhatsAppDailyReport, sendTelegramDailyReportInBackground } from '../features/extensions/dailyReports';

export const DAILY_REPORT_KEY = 'brasvel_telegram_daily_report_sent_on';
const HOUR = 23;
const CHECK_EVERY_MS = 900_000;

function localDate(now: Date): string {
  const pad = (n: number) => String(n).padStart(2, '0');
  return `${now.getFullYear()}-${pad(now.getMonth() + 1)}-${pad(now.getDate())}`;
}

export function checkDailyReport(now = new Date()): void {
  if (now.getHours() < HOUR) return;
  const today = localDate(now);
  try {
    if (localStorage.getItem(DAILY_REPORT_KEY) === today) return;
    localStorage.setItem(DAILY_REPORT_KEY, today);
  } catch {
    // Without storage the page cannot tell whether today's reports went out.
    return;
  }
  sendTelegramDailyReportInBackground();
  autoSendWhatsAppDailyReport();
}

export function useDailyReportTimer(): void {
  useEffect(() => {
    checkDailyReport();
    const timer = setInterval(() => checkDailyReport(), CHECK_EVERY_MS);
    return () => clearInterval(timer);
  }, []);
}
