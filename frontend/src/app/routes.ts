// The route table: one line per screen, with its path, who may open it, and how
// its code is loaded. A screen is fetched on the first visit to its path, except
// the few of the main bundle that must show at once.
import type { ComponentType } from 'react';
import CustomerTable from '../features/orders/screens/CustomerTable';
import Sell from '../features/orders/screens/Sell';
import { matchPath } from '../lib/router';

// public: anybody, even before onboarding; staff: any signed-in user; admin: administrators.
export type Guard = 'public' | 'staff' | 'admin';

export type Screen = ComponentType<{ params: Record<string, string> }>;

export interface LoadScreen {
  (): Promise<{ default: Screen }>;
  // Set for a screen of the main bundle: it renders without waiting for a load.
  ready?: Screen;
}

export interface Route {
  path: string;
  guard: Guard;
  load: LoadScreen;
}

function mainBundle(screen: Screen): LoadScreen {
  return Object.assign(() => Promise.resolve({ default: screen }), { ready: screen });
}

export const routes: Route[] = [
  { path: '/t/:tableNumber', guard: 'public', load: mainBundle(CustomerTable) },
  { path: '/', guard: 'staff', load: mainBundle(Sell) },
  { path: '/waiter', guard: 'staff', load: () => import('../features/orders/screens/Waiter') },
  { path: '/settings', guard: 'staff', load: () => import('../features/settings/screens/Settings') },
  { path: '/display', guard: 'staff', load: () => import('../features/display/screens/Display') },
  { path: '/products', guard: 'admin', load: () => import('../features/catalogue/screens/Products') },
  { path: '/analytics', guard: 'admin', load: () => import('../features/orders/screens/Analytics') },
  { path: '/orders', guard: 'admin', load: () => import('../features/orders/screens/Orders') },
  { path: '/users', guard: 'admin', load: () => import('../features/staff/screens/Users') },
  { path: '/business', guard: 'admin', load: () => import('../features/settings/screens/Business') },
  { path: '/checkout', guard: 'admin', load: () => import('../features/settings/screens/Checkout') },
  { path: '/payment-details', guard: 'admin', load: () => import('../features/settings/screens/PaymentDetails') },
  { path: '/extensions', guard: 'admin', load: () => import('../features/extensions/screens/Extensions') },
  { path: '/extensions/telegram', guard: 'admin', load: () => import('../features/extensions/screens/ExtensionTelegram') },
  { path: '/extensions/excel', guard: 'admin', load: () => import('../features/extensions/screens/ExtensionExcel') },
  { path: '/extensions/whatsapp', guard: 'admin', load: () => import('../features/extensions/screens/ExtensionWhatsApp') },
  { path: '/receipt-settings', guard: 'admin', load: () => import('../features/settings/screens/Receipt') },
  { path: '/backup', guard: 'admin', load: () => import('../features/settings/screens/Backup') },
  { path: '/network', guard: 'admin', load: () => import('../features/settings/screens/Network') },
  { path: '/kitchen', guard: 'admin', load: () => import('../features/orders/screens/Kitchen') },
  { path: '/floor', guard: 'staff', load: () => import('../features/floor/screens/Floor') },
  { path: '/language', guard: 'staff', load: () => import('../features/display/screens/Language') },
];

// The first route whose pattern matches the whole path, with the captured segments.
export function findRoute(path: string): { route: Route; params: Record<string, string> } | null {
  for (const route of routes) {
    const params = matchPath(route.path, path);
    if (params) return { route, params };
  }
  return null;
}
