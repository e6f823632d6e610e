import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { getState } from '../../state/store';
import { fakeShopHost, resetAll } from '../../test/support';
import { addCategory } from './calls';

const host = () => fakeShopHost({});

beforeEach(() => {
  resetAll();
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe('categories', () => {
  it.each([
    [' Drinks ', ['Drinks', 'Snacks', 'Dessert']],
    ['drinks', ['Drinks', 'Snacks', 'Dessert', 'drinks']],
    ['   ', ['Drinks', 'Snacks', 'Dessert']],
  ])('addCategory(%j) gives %j', (name, categories) => {
    host();
    addCategory(name);
    expect(getState().settings.categories).toEqual(categories);
  });
});
