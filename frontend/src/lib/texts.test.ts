import { describe, expect, it } from 'vitest';
import { template, textTable } from './texts';

describe('text tables', () => {
  const table = textTable('French', {
    English: { hello: 'Hello' },
    French: { hello: 'Bonjour' },
    Arabic: { hello: 'مرحبا' },
    Tamazight: { hello: 'Azul' },
  });

  it.each([
    ['Arabic', 'مرحبا'],
    ['Klingon', 'Bonjour'],
    ['constructor', 'Bonjour'],
    ['', 'Bonjour'],
  ])('%j reads %s', (language, text) => {
    expect(table.for(language).hello).toBe(text);
  });

  it('a template writes its number where {} stands', () => {
    expect(template('Table {}')(12)).toBe('Table 12');
    expect(template('{} ⵜ')(3)).toBe('3 ⵜ');
  });
});
