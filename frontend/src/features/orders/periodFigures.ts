// Figures a screen loads from the host for one key at a time (a period):
// loaded on opening, when the key changes, and on each live update that may
// hold new completed orders. The last figures of each key stay shown while it
// reloads; a reply for another key is kept under that key, and one overtaken
// by a later request of its key is dropped. A failure is logged, and the
// figures shown before stay.
import { useEffect, useRef, useState } from 'react';
import { watchCompletedOrders } from '../../sync/live';

// Shown in place of a figure not loaded yet.
export const NOT_LOADED = '—';

export function usePeriodFigures<K extends string, T>(key: K, load: (key: K) => Promise<T>): T | undefined {
  const [known, setKnown] = useState<ReadonlyMap<K, T>>(() => new Map());
  const current = useRef({ key, load });
  current.current = { key, load };
  const tickets = useRef(new Map<K, number>());
  const lastTicket = useRef(0);
  const open = useRef(false);

  const refresh = useRef((forKey: K) => {
    lastTicket.current += 1;
    const ticket = lastTicket.current;
    tickets.current.set(forKey, ticket);
    current.current.load(forKey).then(
      (value) => {
        if (!open.current || tickets.current.get(forKey) !== ticket) return;
        setKnown((map) => new Map(map).set(forKey, value));
      },
      (error: unknown) => console.error('[POS] order figures failed:', error),
    );
  }).current;

  useEffect(() => {
    open.current = true;
    const stop = watchCompletedOrders(() => refresh(current.current.key));
    return () => {
      open.current = false;
      stop();
    };
  }, [refresh]);

  useEffect(() => {
    refresh(key);
  }, [key, refresh]);

  return known.get(key);
}
