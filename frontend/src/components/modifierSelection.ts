// The modifier picker's choices: per group the chosen option ids in the order
// they were chosen, the price they make, and the list handed to the cart.
import type { ModifierGroup, SelectedModifier } from '../state/model';

export type Selection = Record<string, string[]>;

const isSingle = (group: ModifierGroup) => group.type === 'single';

// A required single-choice group starts on its first option; every other group empty.
export function initialSelection(groups: ModifierGroup[]): Selection {
  const selection: Selection = {};
  for (const group of groups) {
    selection[group.id] = isSingle(group) && group.required && group.options.length > 0 ? [group.options[0].id] : [];
  }
  return selection;
}

// Single choice: the option becomes the only one (a tap on it again keeps it).
// Any other type: toggles, a new choice going after the earlier ones.
export function chooseOption(selection: Selection, group: ModifierGroup, optionId: string): Selection {
  const chosen = selection[group.id] ?? [];
  let next: string[];
  if (isSingle(group)) next = [optionId];
  else next = chosen.includes(optionId) ? chosen.filter((id) => id !== optionId) : [...chosen, optionId];
  return { ...selection, [group.id]: next };
}

// The groups in their order, within a group the choices in the order made.
export function selectedModifiers(groups: ModifierGroup[], selection: Selection): SelectedModifier[] {
  return groups.flatMap((group) =>
    (selection[group.id] ?? []).flatMap((optionId) => {
      const option = group.options.find((o) => o.id === optionId);
      if (!option) return [];
      return [
        {
          group_id: group.id,
          group_name: group.name,
          option_id: option.id,
          option_name: option.name,
          price_delta: Number(option.price_delta) || 0,
        },
      ];
    }),
  );
}

export function deltaTotal(groups: ModifierGroup[], selection: Selection): number {
  return selectedModifiers(groups, selection).reduce((sum, m) => sum + m.price_delta, 0);
}

export function canConfirm(groups: ModifierGroup[], selection: Selection): boolean {
  return groups.every((group) => !group.required || (selection[group.id] ?? []).length > 0);
}
