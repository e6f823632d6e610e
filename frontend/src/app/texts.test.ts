import { describe, expect, it } from 'vitest';
import { adminOnlyTexts, commonTexts, noticeTexts, titleTexts } from '../components/texts';
import { displayTexts } from '../features/display/texts';
import { ordersTexts } from '../features/orders/texts';
import { settingsTexts } from '../features/settings/texts';
import { isTextTable, languages, type TextTable } from '../lib/texts';

function keysOf(value: object, prefix = ''): string[] {
  return Object.entries(value).flatMap(([k, v]) =>
    typeof v === 'object' && v !== null ? keysOf(v, `${prefix}${k}.`) : [`${prefix}${k}`],
  );
}

// Every text table of the page, wherever it lives.
const modules = import.meta.glob<Record<string, unknown>>('../**/texts.ts', { eager: true });
const tables = Object.entries(modules).flatMap(([file, exports]) =>
  Object.entries(exports)
    .filter(([, value]) => isTextTable(value))
    .map(([name, table]) => [`${file} ${name}`, table as TextTable<object>] as const),
);

describe('language tables', () => {
  it('finds every table', () => {
    expect(tables.map(([name]) => name.split(' ')[1]).sort()).toEqual([
      'adminOnlyTexts',
      'commonTexts',
      'displayTexts',
      'menuTexts',
      'noticeTexts',
      'ordersTexts',
      'productsTexts',
      'settingsTexts',
      'titleTexts',
      'usersTexts',
    ]);
  });

  it.each(tables)('%s holds the same keys in every language', (_, table) => {
    const keys = keysOf(table.byLanguage.English);
    for (const language of languages) expect(keysOf(table.byLanguage[language])).toEqual(keys);
  });

  it('the selling screens hold 29 keys, the settings screens 92, the notice 2', () => {
    const count = (table: TextTable<object>) => keysOf(table.byLanguage.English).length;
    expect([count(titleTexts), count(ordersTexts)]).toEqual([12, 17]);
    expect([count(commonTexts), count(settingsTexts), count(displayTexts)]).toEqual([20, 68, 4]);
    expect([count(adminOnlyTexts), count(noticeTexts)]).toEqual([2, 2]);
  });

  it.each(languages)('fills the table number into the %s templates', (language) => {
    expect(titleTexts.byLanguage[language].tableN(12)).toMatch(/ 12$/);
    expect(settingsTexts.byLanguage[language].network.table(7)).toMatch(/ 7$/);
  });

  it.each(languages)('fills the size and the percents into the %s backup texts', (language) => {
    const { backup } = settingsTexts.byLanguage[language];
    expect(backup.exporting('12.5')).toContain('12.5');
    for (const text of [backup.preparing, backup.saving, backup.reading, backup.checking, backup.sending]) expect(text(42)).toContain('42 %');
  });

  it('falls back per table: the selling screens to English, the settings screens and the guard to French', () => {
    expect(titleTexts.for('Klingon').sell).toBe('Sell');
    expect(ordersTexts.for('Klingon').walkIn).toBe('Walk-in');
    expect(commonTexts.for('Klingon').returnLabel).toBe('Retour');
    expect(settingsTexts.for('Klingon').backup.title).toBe('Sauvegarde');
    expect(displayTexts.for('Klingon').display.title).toBe('Affichage');
    expect(adminOnlyTexts.for('Klingon').title).toBe('Admin seulement');
    expect(titleTexts.for('Arabic').sell).toBe('بيع');
  });
});
