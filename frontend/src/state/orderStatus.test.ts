import { describe, expect, it } from 'vitest';
import { canPayOrder, isClosedOrder } from './orderStatus';

describe('order statuses', () => {
  it.each([
    ['new', false, false],
    ['preparing', false, false],
    ['ready', false, true],
    ['served', false, true],
    ['need_payment', false, true],
    ['pending_bank_transfer', false, true],
    ['paid', true, false],
    ['cancelled', true, false],
  ] as const)('%s: closed %s, payable %s', (status, closed, payable) => {
    expect(isClosedOrder({ status })).toBe(closed);
    expect(canPayOrder(status)).toBe(payable);
  });
});
