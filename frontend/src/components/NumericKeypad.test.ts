import { describe, expect, it } from 'vitest';
import { keypadPress } from './NumericKeypad';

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
