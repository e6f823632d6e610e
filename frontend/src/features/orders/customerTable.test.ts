import { describe, expect, it } from 'vitest';
import { customerOrderId } from './calls';
import { customerStatusPill, parseTableNumber, productCategories } from './customerTable';

describe('customer page', () => {
  it.each([
    ['0', null],
    ['-3', null],
    ['abc', null],
    ['', null],
    ['12abc', 12],
    ['007', 7],
    ['+4', 4],
    ['5', 5],
  ])('the path segment %j is table %s', (segment, table) => {
    expect(parseTableNumber(segment)).toBe(table);
  });

  it('a client order id is co-, the time and up to six base-36 characters', () => {
    expect(customerOrderId(1700000000123, 0.5)).toBe('co-1700000000123-i');
    expect(customerOrderId()).toMatch(/^co-\d+-[0-9a-z]{0,6}$/);
    expect(customerOrderId(1, 0)).toBe('co-1-');
  });

  it('lists the categories once each, in order of first appearance', () => {
    expect(productCategories([{ category: 'Snacks' }, { category: '' }, { category: 'Drinks' }, { category: 'Snacks' }])).toEqual([
      'Snacks',
      'Drinks',
    ]);
  });

  it.each([
    ['new', 'Envoye'],
    ['sent', 'Envoye'],
    ['ready', 'Pret'],
    ['paid', 'Termine'],
    ['cancelled', 'Annule'],
    ['need_payment', 'need_payment'],
  ])('status %s reads %s', (status, text) => {
    expect(customerStatusPill(status).text).toBe(text);
  });
});
