import { describe, expect, it } from 'vitest';
import { matchPath } from './router';
import { documentLanguage, findStaffRoute, keypadPress } from './shell';

describe('routes', () => {
  it.each([
    ['/PRODUCTS/', 'Products', true],
    ['/products', 'Products', true],
    ['/kitchen', 'Kitchen', true],
    ['/floor', 'Floor', false],
    ['/extensions/whatsapp', 'ExtensionWhatsApp', true],
    ['/receipt-settings', 'Receipt', true],
    ['/', null, false],
  ])('%s opens %s (admin %s)', (path, screen, admin) => {
    expect(findStaffRoute(path)).toMatchObject({ screen, admin });
  });

  it.each(['/nowhere', '/products/x', '/products//'])('%s matches no staff route', (path) => {
    expect(findStaffRoute(path)).toBeNull();
  });

  it('captures the table number', () => {
    expect(matchPath('/t/:tableNumber', '/T/5/')).toEqual({ tableNumber: '5' });
    expect(matchPath('/t/:tableNumber', '/t/')).toBeNull();
  });
});

describe('document language', () => {
  it.each([
    ['Arabic', 'rtl', 'ar'],
    ['French', 'ltr', 'fr'],
    ['Tamazight', 'ltr', 'shi-Latn'],
    ['English', 'ltr', 'en'],
  ])('%s gives dir %s and lang %s', (language, dir, lang) => {
    expect(documentLanguage(language)).toEqual({ dir, lang });
  });
});

describe('numeric keypad', () => {
  const press = (keys: string[], decimals: boolean) => keys.reduce((v, k) => keypadPress(v, k, decimals), '');
  it.each([
    [['0', '5'], false, '5'],
    [['0', '0'], false, '0'],
    [['.'], true, '0.'],
    [['1', '.', '.', '5'], true, '1.5'],
    [['1', '.'], false, '1'],
    [['1', '2', '⌫'], false, '1'],
    [['1', '2', 'C'], false, ''],
  ])('%j (decimals %s) gives %j', (keys, decimals, out) => {
    expect(press(keys, decimals)).toBe(out);
  });
});
