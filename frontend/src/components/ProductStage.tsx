// The picture area of a product card: the picture, how many of it the cart
// holds, and its stock badge.
import { ProductImage } from './ProductImage';
import { StockBadge } from './StockBadge';
import type { Product } from '../state/defaults';

export function ProductStage({ product, qty, className = '' }: { product: Product; qty: number; className?: string }) {
  return (
    <div className={`relative aspect-square w-full ${className}`.trim()}>
      <ProductImage src={product.image} name={product.name} className="h-full w-full" />
      {qty > 0 && (
        <span className="absolute left-1 top-1 flex h-7 min-w-7 items-center justify-center rounded-full bg-[#111] px-1.5 text-[13px] font-bold text-white">
          {qty}
        </span>
      )}
      <StockBadge product={product} className="absolute bottom-1 right-1" />
    </div>
  );
}
