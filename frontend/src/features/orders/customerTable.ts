// The customer page's rules: the table number of its address, the categories
// of the catalogue, and the label and colour of its order's status.

// The leading sign and digits of the path segment, as a table of at least 1; null otherwise.
export function parseTableNumber(segment: string): number | null {
  const n = Number.parseInt(segment, 10);
  return Number.isFinite(n) && n >= 1 ? n : null;
}

// The distinct non-empty categories, in order of first appearance.
export function productCategories(products: ReadonlyArray<{ category: string }>): string[] {
  return [...new Set(products.map((p) => p.category).filter((c) => typeof c === 'string' && c !== ''))];
}

export interface StatusPill {
  text: string;
  className: string;
}

const pills: Record<string, StatusPill> = {
  sent: { text: 'Envoye', className: 'bg-blue-100 text-blue-700' },
  new: { text: 'Envoye', className: 'bg-blue-100 text-blue-700' },
  preparing: { text: 'Cuisine', className: 'bg-orange-100 text-orange-700' },
  ready: { text: 'Pret', className: 'bg-green-100 text-green-700 font-bold' },
  served: { text: 'Servi', className: 'bg-blue-100 text-blue-700' },
  paid: { text: 'Termine', className: 'bg-neutral-200 text-neutral-600' },
  cancelled: { text: 'Annule', className: 'bg-red-100 text-red-700' },
};

export function customerStatusPill(status: string): StatusPill {
  return Object.prototype.hasOwnProperty.call(pills, status)
    ? pills[status]
    : { text: status, className: 'bg-neutral-200 text-neutral-600' };
}
