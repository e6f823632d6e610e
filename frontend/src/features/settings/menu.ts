// The settings menu: every back-office screen for an administrator, the
// waiter screen, display and language for anyone else.

export type MenuKey =
  | 'sell'
  | 'products'
  | 'orders'
  | 'analytics'
  | 'business'
  | 'checkout'
  | 'bank'
  | 'receipt'
  | 'users'
  | 'backup'
  | 'extensions'
  | 'qrTables'
  | 'display'
  | 'kitchen'
  | 'waiter'
  | 'floor'
  | 'language';

export const menuRoutes: ReadonlyArray<{ key: MenuKey; to: string }> = [
  { key: 'sell', to: '/' },
  { key: 'products', to: '/products' },
  { key: 'orders', to: '/orders' },
  { key: 'analytics', to: '/analytics' },
  { key: 'business', to: '/business' },
  { key: 'checkout', to: '/checkout' },
  { key: 'bank', to: '/payment-details' },
  { key: 'receipt', to: '/receipt-settings' },
  { key: 'users', to: '/users' },
  { key: 'backup', to: '/backup' },
  { key: 'extensions', to: '/extensions' },
  { key: 'qrTables', to: '/network' },
  { key: 'display', to: '/display' },
  { key: 'kitchen', to: '/kitchen' },
  { key: 'waiter', to: '/waiter' },
  { key: 'floor', to: '/floor' },
  { key: 'language', to: '/language' },
];

const staffEntries: readonly MenuKey[] = ['waiter', 'display', 'language'];

// The entries a role sees, in menu order.
export function menuFor(role: string | undefined): ReadonlyArray<{ key: MenuKey; to: string }> {
  if (role === 'admin') return menuRoutes;
  return staffEntries.map((key) => menuRoutes.find((entry) => entry.key === key)!);
}
