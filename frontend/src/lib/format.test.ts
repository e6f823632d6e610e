import { describe, expect, it } from 'vitest';
import { centreText, fitText, formatMoney, leftRightLine } from './format';

describe('text helpers', () => {
  it.each([
    ['Cappuccino', 5, 'Capp.'],
    ['Cappuccino', 1, 'C'],
    ['Cappuccino', 0, ''],
    ['Tea', 3, 'Tea'],
  ])('fitText(%s, %d) = %j', (text, width, out) => expect(fitText(text, width)).toBe(out));

  it.each([
    ['Tea', 8, '  Tea'],
    ['Cappuccino', 5, 'Capp.'],
  ])('centreText(%s, %d) = %j', (text, width, out) => expect(centreText(text, width)).toBe(out));

  it('leftRightLine fills the width and never cuts the right text', () => {
    const line = leftRightLine('Cash', '12.00 MAD', 32);
    expect(line).toBe(`Cash${' '.repeat(19)}12.00 MAD`);
    expect(leftRightLine('Total', 'x'.repeat(40), 32)).toBe(`T ${'x'.repeat(40)}`);
  });

  it('formats money', () => {
    expect(formatMoney(12.5, 'MAD')).toBe('12.50 MAD');
  });
});
