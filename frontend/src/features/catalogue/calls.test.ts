import { describe, expect, it } from 'vitest';
import { getState } from '../../state/store';
import { fakeShopHost, useFakeShop } from '../../test/support';
import { addCategory } from './calls';

const host = () => fakeShopHost({});

useFakeShop();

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
