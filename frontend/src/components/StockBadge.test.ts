import { describe, expect, it } from 'vitest';
import { stockLevel } from './StockBadge';

describe('stock badge', () => {
  it.each([
    [{ trackStock: true, stockQty: 0, lowStockAt: 0 }, 'out'],
    [{ trackStock: true, stockQty: -2, lowStockAt: 5 }, 'out'],
    [{ trackStock: true }, 'out'],
    [{ trackStock: true, stockQty: 3, lowStockAt: 3 }, 'low'],
    [{ trackStock: true, stockQty: 4, lowStockAt: 3 }, null],
    [{ trackStock: true, stockQty: 1, lowStockAt: 0 }, null],
    [{ trackStock: false, stockQty: 0, lowStockAt: 5 }, null],
  ])('%j shows %s', (product, level) => {
    expect(stockLevel(product)).toBe(level);
  });
});
