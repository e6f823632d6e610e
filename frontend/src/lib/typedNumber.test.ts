import { describe, expect, it } from 'vitest';
import { readTypedNumber } from './typedNumber';

describe('a typed number', () => {
  it.each([
    ['12,5', 12.5],
    ['12.5', 12.5],
    ['12,50', 12.5],
    [' 20 ', 20],
    ['\u00a020\t', 20],
    ['0', 0],
    ['-3', -3],
    ['-0,5', -0.5],
    ['+7', 7],
    ['150', 150],
    // Half typed: "12," on the way to "12,5", ",5" for 0.5.
    ['12,', 12],
    [',5', 0.5],
    ['007', 7],
    // Arabic-Indic digits, as an Arabic keyboard types them, and the Arabic decimal separator.
    ['٣', 3],
    ['١٢٫٥', 12.5],
    ['١٢,٥', 12.5],
    ['۱۲۵', 125],
  ])('%j reads as %d', (text, value) => {
    expect(readTypedNumber(text)).toBe(value);
  });

  it.each([[''], [' '], ['\t\u00a0']])('%j is empty', (text) => {
    expect(readTypedNumber(text)).toBe('empty');
  });

  it.each([
    ['abc'],
    ['12,5,0'],
    ['1.2.3'],
    ['12,5.0'],
    ['1e3'],
    ['1 234'],
    ['12a'],
    ['-'],
    [','],
    ['--3'],
    ['3-'],
    ['0x10'],
    ['Infinity'],
    ['NaN'],
    // Digits enough to overflow a double.
    ['9'.repeat(400)],
  ])('%j is not a number', (text) => {
    expect(readTypedNumber(text)).toBe('invalid');
  });
});
