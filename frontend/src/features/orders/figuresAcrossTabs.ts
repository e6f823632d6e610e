// Figures requests shared by the tabs of one browser, on a BroadcastChannel
// per screen (its scope): a tab announces each request it sends (its key and
// when it was sent, Date.now()), then posts its answer, or that it failed,
// or, when the page goes away first, that it was dropped. A tab that opens
// asks who is asking, and the tabs with a request in flight announce it
// again. Other tabs wait for an announced request rather than send one of
// their own, and take its answer. An announcement older than STALE_MS is
// ignored, so a tab that closed or hung blocks the others for that long at
// most. Where BroadcastChannel is missing there is no channel: each tab
// asks for itself.
import { SUMMARY_TIMEOUT_MS } from '../../sync/orderHistory';

// A figures request ends within its own time limit; an announcement older
// than that and a margin belongs to a tab that will never answer.
export const STALE_MS = SUMMARY_TIMEOUT_MS + 5000;

type Message =
  | { type: 'who' }
  | { type: 'asking' | 'failed' | 'dropped'; tab: string; key: string; sent: number }
  | { type: 'answer'; tab: string; key: string; sent: number; value: unknown };

// What a tab hears of the others' requests.
export interface OtherTabs<K extends string, T> {
  // Another tab is asking for `key`.
  asking(key: K): void;
  // The answer of another tab's request of `key` sent at `sent` (a plain
  // value, cloned by the channel).
  answered(key: K, sent: number, value: T): void;
  // Another tab's request ended: `reached` when the host answered or it
  // failed, not when its tab went away first.
  ended(key: K, sent: number, reached: boolean): void;
}

export interface FiguresAcrossTabs<K extends string, T> {
  // This tab's request of `key`, sent at `sent`; then one of its two ends.
  asking(key: K, sent: number): void;
  answered(key: K, sent: number, value: T): void;
  failed(key: K, sent: number): void;
  // 0 when no other tab has a request of `key` in flight; else the ms until
  // the soonest of them is stale.
  waitFor(key: K): number;
  // Hears no more; this tab's requests in flight are still announced to
  // tabs that open, and the channel closes once they end.
  close(): void;
}

export function figuresAcrossTabs<K extends string, T>(
  scope: string,
  hear: OtherTabs<K, T>,
): FiguresAcrossTabs<K, T> | null {
  const Channel = globalThis.BroadcastChannel as typeof BroadcastChannel | undefined;
  if (typeof Channel !== 'function') return null;
  const channel = new Channel(`pos-figures:${scope}`);
  const tab = Math.random().toString(36).slice(2);
  // Requests in flight, by tab, key and time sent: this tab's and the others'.
  const mine = new Map<string, { key: K; sent: number }>();
  const others = new Map<string, { key: K; sent: number }>();
  const id = (from: string, key: string, sent: number) => `${from} ${key} ${sent}`;
  let hearing = true;

  const post = (message: Message) => channel.postMessage(message);
  const end = (key: K, sent: number, message: Message) => {
    mine.delete(id(tab, key, sent));
    post(message);
    if (!hearing && mine.size === 0) shut();
  };
  const dropAll = () => {
    for (const { key, sent } of mine.values()) post({ type: 'dropped', tab, key, sent });
  };
  const shut = () => {
    window.removeEventListener('pagehide', dropAll);
    channel.close();
  };

  channel.onmessage = (event: MessageEvent<Message>) => {
    const message = event.data;
    if (message.type === 'who') {
      for (const { key, sent } of mine.values()) post({ type: 'asking', tab, key, sent });
      return;
    }
    if (!hearing) return;
    const key = message.key as K;
    const flight = id(message.tab, key, message.sent);
    if (message.type === 'asking') {
      others.set(flight, { key, sent: message.sent });
      hear.asking(key);
      return;
    }
    others.delete(flight);
    if (message.type === 'answer') hear.answered(key, message.sent, message.value as T);
    hear.ended(key, message.sent, message.type !== 'dropped');
  };
  window.addEventListener('pagehide', dropAll);
  post({ type: 'who' });

  return {
    asking: (key, sent) => {
      mine.set(id(tab, key, sent), { key, sent });
      post({ type: 'asking', tab, key, sent });
    },
    answered: (key, sent, value) => end(key, sent, { type: 'answer', tab, key, sent, value }),
    failed: (key, sent) => end(key, sent, { type: 'failed', tab, key, sent }),
    waitFor: (key) => {
      const now = Date.now();
      let soonest = 0;
      for (const [flight, other] of others) {
        if (other.key !== key) continue;
        const left = other.sent + STALE_MS - now;
        if (left <= 0) others.delete(flight);
        else if (soonest === 0 || left < soonest) soonest = left;
      }
      return soonest;
    },
    close: () => {
      hearing = false;
      others.clear();
      if (mine.size === 0) shut();
    },
  };
}
