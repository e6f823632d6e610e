// Figures a screen loads from the host for one key at a time (a period):
// loaded on opening, when the key changes, and on each live update that may
// hold new completed orders. At most one request per key is in flight: an
// update (or a return to the key) while its request runs asks once more when
// that request ends, however many came meanwhile. A reply is shown unless a
// newer reply of its key already is, so figures keep coming while sales come
// faster than the host answers. The last figures of each key stay shown while
// it reloads; a reply for another key is kept under that key. A failure is
// logged, and the figures shown before stay. Nothing happens once the screen
// is closed.
import { useEffect, useRef, useState } from 'react';
import { watchCompletedOrders } from '../../sync/live';

// Shown in place of a figure not loaded yet.
export const NOT_LOADED = '—';

export function usePeriodFigures<K extends string, T>(key: K, load: (key: K) => Promise<T>): T | undefined {
  const [known, setKnown] = useState<ReadonlyMap<K, T>>(() => new Map());
  const current = useRef({ key, load });
  current.current = { key, load };
  const flights = useRef({
    open: false,
    lastSequence: 0,
    // Per key: the request whose reply is shown, the keys with a request in
    // flight, and those to ask once more when it ends.
    shown: new Map<K, number>(),
    running: new Set<K>(),
    again: new Set<K>(),
  });

  const refresh = useRef((forKey: K) => {
    const f = flights.current;
    if (!f.open) return;
    if (f.running.has(forKey)) {
      f.again.add(forKey);
      return;
    }
    f.running.add(forKey);
    f.lastSequence += 1;
    const sequence = f.lastSequence;
    let request: Promise<T>;
    try {
      request = current.current.load(forKey);
    } catch (error) {
      request = Promise.reject(error);
    }
    void request
      .then(
        (value) => {
          if (!f.open || sequence <= (f.shown.get(forKey) ?? 0)) return;
          f.shown.set(forKey, sequence);
          setKnown((map) => new Map(map).set(forKey, value));
        },
        (error: unknown) => console.error('[POS] order figures failed:', error),
      )
      .finally(() => {
        f.running.delete(forKey);
        if (f.again.delete(forKey)) refresh(forKey);
      });
  }).current;

  useEffect(() => {
    const f = flights.current;
    f.open = true;
    const stop = watchCompletedOrders(() => refresh(current.current.key));
    return () => {
      f.open = false;
      f.again.clear();
      stop();
    };
  }, [refresh]);

  useEffect(() => {
    refresh(key);
  }, [key, refresh]);

  return known.get(key);
}
