// The page-wide notice: a short message over every screen (components/Notices)
// for a change the host did not store that has no failure text on a screen of
// its own. Such a change may fail after the person left the screen where it
// was made (a settings change is sent once typing pauses).
import { notSavedText } from './failures';

const listeners = new Set<(text: string) => void>();

export function showNotice(text: string): void {
  for (const listener of [...listeners]) listener(text);
}

// Tells the failure of such a change, unless it is an outage.
export function tellNotSaved(failure: unknown): void {
  const text = notSavedText(failure);
  if (text) showNotice(text);
}

export function onNotice(listener: (text: string) => void): () => void {
  listeners.add(listener);
  return () => {
    listeners.delete(listener);
  };
}
