import { describe, expect, it } from 'vitest';
import { getState } from '../../state/store';
import { fakeShopHost, type Call, type Reply, useFakeShop } from '../../test/support';
import { completeOnboarding } from './calls';

const host = (extra?: (call: Call) => Reply | undefined) => fakeShopHost({}, extra);

useFakeShop();

describe('onboarding', () => {
  it('sends the PIN only when given and lays the reply settings over the store', async () => {
    const h = host((c) =>
      c.path === '/api/onboarding/complete'
        ? { json: { success: true, revision: 5, settings: { onboardingCompleted: true, businessName: 'Atlas' } } }
        : undefined,
    );
    await completeOnboarding({ businessName: 'Atlas', onboardingCompleted: true }, '');
    expect(h.calls[0].body).toEqual({ settings: { businessName: 'Atlas', onboardingCompleted: true } });
    expect(getState()).toMatchObject({ revision: 5, settings: { onboardingCompleted: true, businessName: 'Atlas' } });
  });
});
