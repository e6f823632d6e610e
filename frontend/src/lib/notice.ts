// The page-wide notice: a short message over every screen (components/Notices)
// for a change the host did not store that has no failure text on a screen of
// its own. Such a change may fail after the person left the screen where it
// was made (a settings change is sent once typing pauses). The notice words
// the failures in the page's language.
import { isHostAnswer, replyErrorText, type ApiError } from './api';

const listeners = new Set<(failures: ApiError[]) => void>();

// Tells the failures of one change (or of one press that sent several), each
// different answer of the host once; an outage is not told.
export function tellNotSaved(...failures: unknown[]): void {
  const told = new Map<string, ApiError>();
  for (const failure of failures) {
    if (!isHostAnswer(failure)) continue;
    // What the notice says of it: the host's text, else its status.
    const text = replyErrorText(failure);
    const key = text ? `text ${text}` : `status ${failure.status}`;
    if (!told.has(key)) told.set(key, failure);
  }
  if (told.size === 0) return;
  for (const listener of [...listeners]) listener([...told.values()]);
}

export function onNotice(listener: (failures: ApiError[]) => void): () => void {
  listeners.add(listener);
  return () => {
    listeners.delete(listener);
  };
}
