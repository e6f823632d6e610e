// A tap on a product of an order-taking page: into the cart at once, or
// through the modifier picker when the product has option groups.
import { useState, type ReactNode } from 'react';
import type { ModifierGroup, SelectedModifier } from '../state/model';
import { ModifierPicker, type PickerProduct } from './ModifierPicker';

// `add` gets the chosen options when the product went through the picker, and
// none when it was added at once. `picker` is what to render: the open picker, or null.
export function useModifierTap<P extends PickerProduct>(
  groups: ModifierGroup[],
  currency: string,
  add: (product: P, modifiers?: SelectedModifier[]) => void,
  sand = false,
): { tap: (product: P) => void; picker: ReactNode } {
  const [picking, setPicking] = useState<P | null>(null);
  const tap = (product: P) => {
    if (groups.some((g) => g.product_id === product.id)) setPicking(product);
    else add(product);
  };
  const picker = picking && (
    <ModifierPicker
      product={picking}
      groups={groups.filter((g) => g.product_id === picking.id)}
      currency={currency}
      sand={sand}
      onClose={() => setPicking(null)}
      onAdd={(modifiers) => {
        add(picking, modifiers);
        setPicking(null);
      }}
    />
  );
  return { tap, picker };
}
