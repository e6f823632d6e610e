// The stock badge of a product card: "Out" when a tracked product has none
// left, "Low" when it is at or under its alert level. It never blocks adding.
export type StockLevel = 'out' | 'low' | null;

export function stockLevel(product: { trackStock?: boolean; stockQty?: number; lowStockAt?: number }): StockLevel {
  if (!product.trackStock) return null;
  const qty = product.stockQty ?? 0;
  const lowAt = product.lowStockAt ?? 0;
  if (qty <= 0) return 'out';
  if (lowAt > 0 && qty <= lowAt) return 'low';
  return null;
}

export function StockBadge({ product, className = '' }: { product: Parameters<typeof stockLevel>[0]; className?: string }) {
  const level = stockLevel(product);
  if (!level) return null;
  return (
    <span
      className={`rounded-full px-2 py-0.5 text-[11px] font-semibold text-white ${
        level === 'out' ? 'bg-red-600' : 'bg-orange-500'
      } ${className}`}
    >
      {level === 'out' ? 'Out' : 'Low'}
    </span>
  );
}
