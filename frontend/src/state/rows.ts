// Host rows turned into store values.
import type { StoreUser } from './defaults';
import type { ModifierGroup } from './model';

// A user as the page keeps it: never with a PIN.
export function toStoreUser(raw: unknown): StoreUser {
  const u = (raw ?? {}) as Record<string, unknown>;
  return { id: String(u.id ?? ''), name: String(u.name ?? ''), role: String(u.role ?? ''), pin: '' };
}

const reservedGroup = /^(cafe|restaurant|fast-food)-/;

// The modifier groups the screens offer: the host's reserved template groups are left out.
export function withoutReservedGroups(groups: unknown): ModifierGroup[] {
  if (!Array.isArray(groups)) return [];
  return groups.filter(
    (g): g is ModifierGroup =>
      typeof g === 'object' && g !== null && !reservedGroup.test(String((g as ModifierGroup).id)),
  );
}
