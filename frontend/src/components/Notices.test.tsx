import { act } from 'react';
import { describe, expect, it } from 'vitest';
import { ApiError } from '../lib/api';
import { tellNotSaved } from '../lib/notice';
import type { Language } from '../lib/texts';
import { normalizeSettings } from '../state/settings';
import { patchState } from '../state/store';
import { useScreen } from '../test/screen';
import { Notices } from './Notices';

const screen = useScreen();

const notice = () => screen.container.querySelector('[data-testid="notice"]')?.textContent ?? null;
const refused = new ApiError('/api/settings', 400, { error: 'Tax rate must be a number from 0 to 100' });
const failedSilently = new ApiError('/api/settings', 500, 'Internal Server Error');

function show(language: Language, ...failures: unknown[]) {
  patchState({ settings: normalizeSettings({ language }) });
  screen.render(<Notices />);
  act(() => tellNotSaved(...failures));
}

describe('the page-wide notice', () => {
  // The page's words in its language; the host's own text as it sent it.
  it.each<[Language, string, string]>([
    ['English', 'Not saved: Tax rate must be a number from 0 to 100', 'Not saved: POS host error (500)'],
    ['French', 'Non enregistré: Tax rate must be a number from 0 to 100', 'Non enregistré: Erreur du serveur POS (500)'],
    ['Arabic', 'لم يتم الحفظ: Tax rate must be a number from 0 to 100', 'لم يتم الحفظ: خطأ في خادم POS (500)'],
    ['Tamazight', 'Ur ittusjjel: Tax rate must be a number from 0 to 100', 'Ur ittusjjel: Tuccḍa n serveur POS (500)'],
  ])('in %s', (language, withText, withStatus) => {
    show(language, refused);
    expect(notice()).toBe(withText);
    act(() => tellNotSaved(failedSilently));
    expect(notice()).toBe(withStatus);
  });

  it('tells each different failure of one press once, and no outage', () => {
    const conflict = new ApiError('/api/orders/po1/status', 409, { error: 'Order is not in the kitchen' });
    const sameConflict = new ApiError('/api/orders/po3/status', 409, { error: 'Order is not in the kitchen' });
    const full = new ApiError('/api/orders/po2/status', 500, { error: 'database or disk is full' });
    show('English', conflict, new TypeError('Failed to fetch'), full, sameConflict, new ApiError('/x', 503));
    expect(notice()).toBe('Not saved: Order is not in the kitchen\nNot saved: database or disk is full');
  });

  it('an outage alone shows nothing', () => {
    show('English', new TypeError('Failed to fetch'), new Error('POS host is disconnected'));
    expect(notice()).toBeNull();
  });
});
