import { describe, expect, it } from 'vitest';
import { matchPath } from './router';

describe('matchPath', () => {
  it('captures the table number', () => {
    expect(matchPath('/t/:tableNumber', '/T/5/')).toEqual({ tableNumber: '5' });
    expect(matchPath('/t/:tableNumber', '/t/')).toBeNull();
  });
});
