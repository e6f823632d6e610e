import { describe, expect, it } from 'vitest';
import { productInitial } from './ProductImage';

describe('product picture placeholder', () => {
  it.each([
    ['  atay ', 'A'],
    ['', '?'],
    ['   ', '?'],
    ['éclair', 'É'],
  ])('%j shows %s', (name, letter) => expect(productInitial(name)).toBe(letter));
});
