// The product tiles of the sell screen and the customer page: picture, cart
// quantity and stock badge, then what the page writes under them. The sell
// screen's grid shows name and price only when prices are shown. A tile stays
// tappable whatever its stock.
import type { ReactNode } from 'react';
import { ProductStage } from '../../../components/ProductStage';
import { Amount } from '../../../components/Amount';
import type { Product } from '../../../state/defaults';

// Columns from 768 px: 3 for 3 or "auto", 4 for 4, 5 for anything else.
export function gridColumns(columns: unknown): 3 | 4 | 5 {
  if (columns === 3 || columns === 'auto') return 3;
  if (columns === 4) return 4;
  return 5;
}

const columnClass = { 3: 'md:grid-cols-3', 4: 'md:grid-cols-4', 5: 'md:grid-cols-5' };

export function ProductTile({
  product,
  qty,
  className,
  stageClassName,
  onTap,
  children,
}: {
  product: Product;
  qty: number;
  className: string;
  stageClassName?: string;
  onTap: (product: Product) => void;
  children?: ReactNode;
}) {
  return (
    <button
      type="button"
      data-product-id={product.id}
      className={`flex flex-col rounded-2xl p-2 text-start ${className}`}
      onClick={() => onTap(product)}
    >
      <ProductStage product={product} qty={qty} className={stageClassName} />
      {children}
    </button>
  );
}

export function ProductGrid({
  products,
  quantities,
  columns,
  showPrices,
  currency,
  onTap,
}: {
  products: Product[];
  quantities: Map<string, number>;
  columns: unknown;
  showPrices: boolean;
  currency: string;
  onTap: (product: Product) => void;
}) {
  return (
    <div className={`grid grid-cols-2 gap-3 ${columnClass[gridColumns(columns)]}`}>
      {products.map((product) => (
        <ProductTile
          key={product.id}
          product={product}
          qty={quantities.get(product.id) ?? 0}
          className="product-tile bg-white/60"
          stageClassName="product-stage"
          onTap={onTap}
        >
          {showPrices && (
            <div className="px-1 pt-1">
              <div className="truncate text-[14px] font-semibold">
                <bdi>{product.name}</bdi>
              </div>
              <div className="text-[13px] text-neutral-600">
                <Amount value={product.price} currency={currency} />
              </div>
            </div>
          )}
        </ProductTile>
      ))}
    </div>
  );
}
