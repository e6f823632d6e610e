// Figures a screen loads from the host for one key at a time (a period):
// loaded on opening, when the key changes, and on each live update that may
// hold new completed orders. At most one request per key is in flight: an
// update (or a return to the key) while its request runs asks once more when
// that request ends, however many came meanwhile. A reply is shown unless a
// newer reply of its key already is (by the time each request was sent), so
// figures keep coming while sales come faster than the host answers. The
// last figures of each key stay shown while it reloads; a reply for another
// key is kept under that key. A failure is logged, and the figures shown
// before stay. Nothing happens once the screen is closed.
//
// A screen given a scope shares its requests with the browser's other tabs
// on the same scope (figuresAcrossTabs), so the browser keeps one request
// per key in flight however many tabs show it: while any tab's request of a
// key runs, the others wait for it and show its answer. An answer covers the
// updates that came before its request was sent; for a later one, one more
// request follows, from the tab whose request just ended, or else from one
// of the others after a short random delay, in which the first to ask tells
// the rest.
import { useEffect, useRef, useState, type Dispatch, type SetStateAction } from 'react';
import { watchCompletedOrders } from '../../sync/live';
import { figuresAcrossTabs, type FiguresAcrossTabs } from './figuresAcrossTabs';

// Shown in place of a figure not loaded yet.
export const NOT_LOADED = '—';

// A tab asks after another tab's request ended, or on an update of its own
// while the tabs are idle, this long at least and up to ASK_SPREAD_MS more,
// at random.
export const ASK_AFTER_MS = 10;
export const ASK_SPREAD_MS = 100;

// The requests of one screen: `refresh` on each reason to load a key,
// between `start` and `stop`.
function figureFlights<K extends string, T>(
  loadOf: () => (key: K) => Promise<T>,
  setKnown: Dispatch<SetStateAction<ReadonlyMap<K, T>>>,
  scope: string | undefined,
) {
  let open = false;
  let lastSent = 0;
  let tabs: FiguresAcrossTabs<K, T> | null = null;
  // Per key: when the request whose reply is shown was sent; the keys with
  // this tab's request in flight; when the last update came that no request
  // sent since covers; a timer to look again, or to ask.
  const shown = new Map<K, number>();
  const mine = new Set<K>();
  const needed = new Map<K, number>();
  const timers = new Map<K, { timer: ReturnType<typeof setTimeout>; ask: boolean }>();

  const show = (key: K, sent: number, value: T) => {
    if (!open || sent <= (shown.get(key) ?? 0)) return;
    shown.set(key, sent);
    setKnown((map) => new Map(map).set(key, value));
  };

  const stopTimer = (key: K) => {
    const pending = timers.get(key);
    if (pending === undefined) return;
    clearTimeout(pending.timer);
    timers.delete(key);
  };

  const later = (key: K, ms: number, ask: boolean) => {
    stopTimer(key);
    const timer = setTimeout(() => {
      timers.delete(key);
      consider(key, ask);
    }, ms);
    timers.set(key, { timer, ask });
  };

  // Asks for `key` when an update wants it and no request of it is in
  // flight, this tab's or (until stale) another's: at once when `now` or
  // with no other tabs, else after a random delay.
  function consider(key: K, now = false) {
    if (!open || !needed.has(key) || mine.has(key)) {
      stopTimer(key);
      return;
    }
    const busy = tabs?.waitFor(key) ?? 0;
    if (busy > 0) later(key, busy, false);
    else if (now || tabs === null) {
      stopTimer(key);
      ask(key);
    } else if (!timers.get(key)?.ask) later(key, ASK_AFTER_MS + Math.random() * ASK_SPREAD_MS, true);
  }

  function ask(key: K) {
    needed.delete(key);
    mine.add(key);
    // Date.now(), which the tabs compare, and later than this tab's last.
    const sent = Math.max(Date.now(), lastSent + 1);
    lastSent = sent;
    const shared = tabs;
    shared?.asking(key, sent);
    let request: Promise<T>;
    try {
      request = loadOf()(key);
    } catch (error) {
      request = Promise.reject(error);
    }
    void request
      .then(
        (value) => {
          show(key, sent, value);
          shared?.answered(key, sent, value);
        },
        (error: unknown) => {
          console.error('[POS] order figures failed:', error);
          shared?.failed(key, sent);
        },
      )
      .finally(() => {
        mine.delete(key);
        consider(key, true);
      });
  }

  return {
    start() {
      open = true;
      if (scope === undefined) return;
      tabs = figuresAcrossTabs<K, T>(scope, {
        asking: (key) => consider(key),
        answered: show,
        ended: (key, sent, reached) => {
          // A request that reached the host covers the updates before it, as
          // this tab's own do.
          if (reached && sent > (needed.get(key) ?? Infinity)) needed.delete(key);
          consider(key);
        },
      });
    },
    refresh(key: K) {
      if (!open) return;
      needed.set(key, Date.now());
      consider(key);
    },
    stop() {
      open = false;
      for (const key of [...timers.keys()]) stopTimer(key);
      needed.clear();
      // This tab's requests in flight still tell the other tabs how they end.
      tabs?.close();
      tabs = null;
    },
  };
}

// `scope` (fixed for the screen's life): the name under which the browser's
// tabs share this screen's requests; none, each tab asks for itself.
export function usePeriodFigures<K extends string, T>(
  key: K,
  load: (key: K) => Promise<T>,
  scope?: string,
): T | undefined {
  const [known, setKnown] = useState<ReadonlyMap<K, T>>(() => new Map());
  const current = useRef({ key, load });
  current.current = { key, load };
  const [flights] = useState(() => figureFlights<K, T>(() => current.current.load, setKnown, scope));

  useEffect(() => {
    flights.start();
    const stop = watchCompletedOrders(() => flights.refresh(current.current.key));
    return () => {
      flights.stop();
      stop();
    };
  }, [flights]);

  useEffect(() => {
    flights.refresh(key);
  }, [key, flights]);

  return known.get(key);
}
