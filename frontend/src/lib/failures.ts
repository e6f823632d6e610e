// How the page words a write the host did not store. A screen's own failure
// text stays, with the host's text beside it when the host failed (a reply of
// 500 or more); a change with no failure text of its own is told by the
// page-wide notice (lib/notice) as "Not saved: " and the host's text, in the
// page's language. An outage is the offline banner's to tell.
import { ApiError, isHostAnswer, replyErrorText } from './api';
import type { Template } from './texts';

// What a write came to, for the calls that answer rather than throw: its
// result, or null with the failure of its request (none when nothing was sent).
export type WriteResult<T = true> = { result: T; failure?: undefined } | { result: null; failure?: unknown };

// Whether the host answered that it failed: a reply of 500 or more.
export function isHostFailure(failure: unknown): failure is ApiError {
  return failure instanceof ApiError && failure.status >= 500;
}

// The host's text of such a reply; '' for a refusal or an outage.
export function hostFailureText(failure: unknown): string {
  return isHostFailure(failure) ? replyErrorText(failure) : '';
}

// A screen's failure text, with the host's text when the host failed.
export function withHostFailure(text: string, failure: unknown): string {
  const host = hostFailureText(failure);
  return host ? `${text} — ${host}` : text;
}

// What the host answered: its text, or its status worded by `statusText`
// (the text tables' "POS host error (N)") when it sent none.
export function answerText(failure: ApiError, statusText: Template): string {
  return replyErrorText(failure) || statusText(failure.status);
}

// The words of the notice, from the page's text tables.
export interface NotSavedWords {
  notSaved: string;
  hostError: Template;
}

// The notice of a change with no failure text of its own: what the host
// answered, refusal or failure; null for an outage.
export function notSavedText(failure: unknown, words: NotSavedWords): string | null {
  if (!isHostAnswer(failure)) return null;
  return `${words.notSaved}: ${answerText(failure, words.hostError)}`;
}
