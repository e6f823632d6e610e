import { describe, expect, it } from 'vitest';
import Products from '../features/catalogue/screens/Products';
import Floor from '../features/floor/screens/Floor';
import ExtensionWhatsApp from '../features/extensions/screens/ExtensionWhatsApp';
import CustomerTable from '../features/orders/screens/CustomerTable';
import Kitchen from '../features/orders/screens/Kitchen';
import Sell from '../features/orders/screens/Sell';
import Receipt from '../features/settings/screens/Receipt';
import { findRoute, routes } from './routes';

const screens = { Products, Kitchen, Floor, ExtensionWhatsApp, Receipt, Sell, CustomerTable };

describe('routes', () => {
  it.each([
    ['/PRODUCTS/', 'Products', 'admin'],
    ['/products', 'Products', 'admin'],
    ['/kitchen', 'Kitchen', 'admin'],
    ['/floor', 'Floor', 'staff'],
    ['/extensions/whatsapp', 'ExtensionWhatsApp', 'admin'],
    ['/receipt-settings', 'Receipt', 'admin'],
    ['/', 'Sell', 'staff'],
  ] as const)('%s opens %s (guard %s)', async (path, screen, guard) => {
    const found = findRoute(path);
    expect(found?.route.guard).toBe(guard);
    expect((await found!.route.load()).default).toBe(screens[screen]);
  });

  it.each(['/nowhere', '/products/x', '/products//'])('%s matches no route', (path) => {
    expect(findRoute(path)).toBeNull();
  });

  it('the customer page is open to anybody, takes its table number, and is ready at once', () => {
    const found = findRoute('/T/5/');
    expect(found?.route.guard).toBe('public');
    expect(found?.params).toEqual({ tableNumber: '5' });
    expect(found?.route.load.ready).toBe(CustomerTable);
  });

  it('only the sell screen and the customer page are in the main bundle; each path once', () => {
    expect(routes.filter((r) => r.load.ready).map((r) => r.path)).toEqual(['/t/:tableNumber', '/']);
    expect(new Set(routes.map((r) => r.path.toLowerCase())).size).toBe(routes.length);
  });
});
