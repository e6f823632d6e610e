import { describe, expect, it } from 'vitest';
import { normalizeSettings } from './settings';

describe('normalizeSettings', () => {
  it.each([
    ['fr', 'French'],
    ['FR', 'French'],
    ['Français', 'French'],
    ['Espana', 'English'],
    ['ar', 'Arabic'],
    ['tzm', 'Tamazight'],
    ['Souss', 'Tamazight'],
    [undefined, 'French'],
    [42, 'French'],
  ])('reads the language %s as %s', (given, language) => {
    expect(normalizeSettings({ language: given }).language).toBe(language);
  });

  it('fills every default and merges the notification switches two levels deep', () => {
    const s = normalizeSettings({ telegram: { enabled: true, events: { lowStock: false } }, categories: ['Tea'] });
    expect(s.telegram).toEqual({
      enabled: true,
      events: {
        orderCreated: true,
        orderReady: true,
        paymentReceived: true,
        orderCancelled: true,
        lowStock: false,
        dailyReport: true,
      },
    });
    expect(s.whatsapp.events.dailyReport).toBe(true);
    expect(s.categories).toEqual(['Tea']);
    expect(s.currency).toBe('MAD');
  });

  it.each([
    ['categories', null, ['Drinks', 'Snacks', 'Dessert']],
    ['categories', 'Drinks', ['Drinks', 'Snacks', 'Dessert']],
    ['taxRate', '20', 0],
    ['showPrices', 'yes', true],
    ['columns', 'auto', 'auto'],
    ['columns', 'wide', 3],
    ['columns', 5, 5],
    ['businessName', { x: 1 }, 'Velmor'],
  ])('a %s of %j reads %j', (key, value, expected) => {
    expect(normalizeSettings({ [key]: value })[key]).toEqual(expected);
  });

  it.each([null, 'on', [1], 3])('a telegram or whatsapp value of %j reads the defaults', (value) => {
    const s = normalizeSettings({ telegram: value, whatsapp: { events: value } });
    expect(s.telegram.enabled).toBe(false);
    expect(s.telegram.events.orderReady).toBe(true);
    expect(s.whatsapp.events.orderCreated).toBe(true);
  });

  it('keeps keys it does not know and survives documents that are not objects', () => {
    expect(normalizeSettings({ extra: 1 }).extra).toBe(1);
    expect(normalizeSettings(null).language).toBe('French');
    expect(normalizeSettings([1, 2]).categories).toHaveLength(3);
  });
});
