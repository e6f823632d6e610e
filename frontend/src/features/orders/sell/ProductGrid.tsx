// The sell screen's product tiles: picture, cart quantity, stock badge and,
// when prices are shown, name and price. A tile stays tappable whatever its stock.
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
      {products.map((product) => {
        const qty = quantities.get(product.id) ?? 0;
        return (
          <button
            key={product.id}
            type="button"
            data-product-id={product.id}
            className="product-tile flex flex-col rounded-2xl bg-white/60 p-2 text-start"
            onClick={() => onTap(product)}
          >
            <ProductStage product={product} qty={qty} className="product-stage" />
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
          </button>
        );
      })}
    </div>
  );
}
