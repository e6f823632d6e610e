import { describe, expect, it } from 'vitest';
import { demoProducts, normaliseProduct, productsOrFallback } from './defaults';

describe('normaliseProduct', () => {
  it.each([
    // The host seeds its own products under the demo ids: name and picture stay.
    [{ id: 'p1', name: 'Tajine de Poulet', image: '/product-images/wrap.webp' }, 'Tajine de Poulet', '/product-images/wrap.webp'],
    [{ id: 'p3', name: 'Croissant', image: 'data:image/webp;base64,AA' }, 'Croissant', 'data:image/webp;base64,AA'],
    // Only a demo id without a picture borrows the demo picture.
    [{ id: 'p3', name: 'Croissant', image: '' }, 'Croissant', '/product-images/Croissa.webp'],
    [{ id: 'p9' }, 'Sidi-ali-Sghira', '/product-images/Sidi-ali-Sghira.webp'],
    [{ id: 'p10', name: 'Msemen' }, 'Msemen', ''],
    [{ id: 'p10', name: 'Msemen', image: '/product-images/x.webp' }, 'Msemen', '/product-images/x.webp'],
  ])('%j shows as %s with %s', (raw, name, image) => {
    const p = normaliseProduct(raw);
    expect([p.name, p.image]).toEqual([name, image]);
  });

  // The lean loads give a picture stored in the database as its address: it
  // wins over the demo picture as the stored picture itself would.
  it.each(['p1', 'p2', 'p3', 'p4', 'p5', 'p6', 'p7', 'p8', 'p9'])('%s keeps the address of its stored picture', (id) => {
    const image = `/api/products/${id}/image/0123456789abcdef`;
    expect(normaliseProduct({ id, name: 'Mine', image })).toMatchObject({ name: 'Mine', image });
  });

  it('fills missing stock fields and keeps loaded ones', () => {
    expect(normaliseProduct({ id: 'x' })).toMatchObject({ trackStock: false, stockQty: 0, lowStockAt: 0 });
    expect(normaliseProduct({ id: 'x', trackStock: true, stockQty: 4 })).toMatchObject({ trackStock: true, stockQty: 4 });
  });
});

describe('productsOrFallback', () => {
  const current = demoProducts();
  it.each([[undefined], [[]], [null]])('keeps the current list for %j', (loaded) => {
    expect(productsOrFallback(loaded, current).map((p) => p.id)).toEqual(current.map((p) => p.id));
  });
  it('takes a loaded list', () => {
    expect(productsOrFallback([{ id: 'a', name: 'A' }], current).map((p) => p.id)).toEqual(['a']);
  });
});
