import { describe, expect, it } from 'vitest';
import { pictureSize } from './picture';

describe('product pictures', () => {
  it.each([
    [1024, 768, 512, 384],
    [300, 200, 300, 200],
    [512, 512, 512, 512],
    [600, 2000, 154, 512],
  ])('%i×%i is stored as %i×%i', (width, height, w, h) => {
    expect(pictureSize(width, height)).toEqual({ width: w, height: h });
  });
});
