import { describe, expect, it } from 'vitest';
import { noticeTexts } from '../components/texts';
import { ApiError } from './api';
import { notSavedText, withHostFailure } from './failures';

const reply = (status: number, body: unknown = null) => new ApiError('/api/settings', status, body);

// The failure, the notice of a change with no text of its own, and a screen's "Save failed" with it.
const cases: Array<[string, unknown, string | null, string]> = [
  ['a 500 with its text', reply(500, { error: 'database or disk is full' }), 'Not saved: database or disk is full', 'Save failed — database or disk is full'],
  ['a 500 without text', reply(500, 'Internal Server Error'), 'Not saved: POS host error (500)', 'Save failed'],
  ['a refusal', reply(400, { error: 'Tax rate must be a number from 0 to 100' }), 'Not saved: Tax rate must be a number from 0 to 100', 'Save failed'],
  ['a refusal without text', reply(404), 'Not saved: POS host error (404)', 'Save failed'],
  ['a 503', reply(503, { error: 'Service unavailable' }), null, 'Save failed — Service unavailable'],
  ['no reply', new TypeError('Failed to fetch'), null, 'Save failed'],
  ['the host offline', new Error('POS host is disconnected'), null, 'Save failed'],
];

describe.each(cases)('%s', (_, failure, notice, screen) => {
  it('is worded for the notice and beside a screen text', () => {
    expect(notSavedText(failure, noticeTexts.byLanguage.English)).toBe(notice);
    expect(withHostFailure('Save failed', failure)).toBe(screen);
  });
});
