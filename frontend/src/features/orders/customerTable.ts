// The customer page's rules: the table number of its address, and the label
// and colour of its order's status.
import { customerTexts } from './customerTexts';

// The leading sign and digits of the path segment, as a table of at least 1; null otherwise.
export function parseTableNumber(segment: string): number | null {
  const n = Number.parseInt(segment, 10);
  return Number.isFinite(n) && n >= 1 ? n : null;
}

export interface StatusPill {
  text: string;
  className: string;
}

const pillColours: Record<string, string> = {
  sent: 'bg-blue-100 text-blue-700',
  new: 'bg-blue-100 text-blue-700',
  preparing: 'bg-orange-100 text-orange-700',
  ready: 'bg-green-100 text-green-700 font-bold',
  served: 'bg-blue-100 text-blue-700',
  paid: 'bg-neutral-200 text-neutral-600',
  cancelled: 'bg-red-100 text-red-700',
};

export function customerStatusPill(status: string): StatusPill {
  return Object.prototype.hasOwnProperty.call(pillColours, status)
    ? { text: customerTexts.status[status], className: pillColours[status] }
    : { text: status, className: 'bg-neutral-200 text-neutral-600' };
}
