// The catalogue's calls: products saved whole with their modifier groups, and
// the shop's list of categories.
import { apiSend } from '../../lib/api';
import type { Product } from '../../state/defaults';
import type { ModifierGroup } from '../../state/model';
import { getState, patchState } from '../../state/store';
import { updateSettings } from '../../sync/settingsPatch';

export async function saveProductFull(product: Partial<Product> & { id: string }, groups: ModifierGroup[]): Promise<void> {
  await apiSend('/api/products/full', 'POST', {
    product: {
      id: product.id,
      name: product.name,
      price: product.price,
      category: product.category,
      image: product.image,
      trackStock: product.trackStock ?? false,
      stockQty: product.stockQty ?? 0,
      lowStockAt: product.lowStockAt ?? 0,
    },
    modifier_groups: groups.map((g) => ({ ...g, product_id: product.id })),
  });
}

export function addProduct(product: Product): Promise<void> {
  return saveProductFull(product, []);
}

export async function updateProduct(id: string, patch: Partial<Product>): Promise<void> {
  const s = getState();
  const product = s.products.find((p) => p.id === id);
  if (!product) return;
  await saveProductFull({ ...product, ...patch, id }, s.modifierGroups.filter((g) => g.product_id === id));
}

// The product also leaves the cart.
export async function deleteProduct(id: string): Promise<void> {
  await apiSend(`/api/products/${encodeURIComponent(id)}`, 'DELETE');
  patchState({ cart: getState().cart.filter((line) => line.productId !== id) });
}

export async function saveModifierGroups(productId: string, groups: ModifierGroup[]): Promise<void> {
  const product = getState().products.find((p) => p.id === productId);
  if (!product) return;
  await saveProductFull(product, groups);
}

export function addCategory(name: string): void {
  const trimmed = name.trim();
  const categories = getState().settings.categories;
  if (!trimmed || categories.includes(trimmed)) return;
  updateSettings({ categories: [...categories, trimmed] });
}

export function removeCategory(name: string): void {
  updateSettings({ categories: getState().settings.categories.filter((c) => c !== name) });
}
