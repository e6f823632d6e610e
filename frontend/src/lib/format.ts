// Money, time and fixed-width text for screens and printed tickets.

export function fitText(text: string, width: number): string {
  if (text.length <= width) return text;
  if (width <= 1) return text.slice(0, Math.max(0, width));
  return `${text.slice(0, width - 1)}.`;
}

export function centreText(text: string, width: number): string {
  const t = fitText(text, width);
  return ' '.repeat(Math.max(0, Math.floor((width - t.length) / 2))) + t;
}

export function leftRightLine(left: string, right: string, width: number): string {
  const room = Math.max(1, width - right.length - 1);
  const cut = fitText(left, room);
  return cut + ' '.repeat(Math.max(1, width - cut.length - right.length)) + right;
}

export function formatMoney(amount: number, currency: string): string {
  return `${amount.toFixed(2)} ${currency}`;
}

// Hour and minute, two digits each, in the device's locale unless one is given.
export function shortTime(time: Date | string, locale?: string): string {
  return new Date(time).toLocaleTimeString(locale, { hour: '2-digit', minute: '2-digit' });
}

const twoDigits = (n: number) => String(n).padStart(2, '0');

// A day as YYYY-MM-DD: the device's local date (how sales of "today" are matched).
export function localDateKey(date: Date = new Date()): string {
  return `${date.getFullYear()}-${twoDigits(date.getMonth() + 1)}-${twoDigits(date.getDate())}`;
}

// A day as YYYY-MM-DD in UTC.
export function utcDateKey(date: Date = new Date()): string {
  return date.toISOString().slice(0, 10);
}
