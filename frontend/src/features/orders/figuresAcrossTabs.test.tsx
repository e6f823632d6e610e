// usePeriodFigures in several tabs of one browser, sharing their figures
// reads over a (fake) BroadcastChannel: one read per period in flight in the
// whole browser, every tab shown its answer, one more read for the updates
// that came after it was sent, and no tab held up for good by one that went
// quiet.
import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { queueRefresh } from '../../sync/live';
import { type FigureRead, fakeFigureReads } from '../../test/figureReads';
import { useScreen } from '../../test/screen';
import { settle } from '../../test/support';
import { fakeBroadcastChannels } from '../../test/tabs';
import { STALE_MS } from './figuresAcrossTabs';
import { ASK_AFTER_MS, ASK_SPREAD_MS, NOT_LOADED, usePeriodFigures } from './periodFigures';

const view = useScreen();
let channels: { open: () => number };
beforeEach(() => {
  vi.useFakeTimers();
  channels = fakeBroadcastChannels();
  // The same random delays on every run.
  let seed = 7;
  vi.spyOn(Math, 'random').mockImplementation(() => {
    seed = (seed * 16807) % 2147483647;
    return seed / 2147483647;
  });
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

type Key = 'today' | 'week';

// The longest a tab waits before it asks after another tab's read.
const ASK_DELAY = ASK_AFTER_MS + ASK_SPREAD_MS;

type Read = FigureRead<Key>;
const fakeReads = (started?: (read: Read) => void) => fakeFigureReads<Key>(started);

type Host = ReturnType<typeof fakeReads>;

function Tab({ period, load, scope }: { period: Key; load: (key: Key) => Promise<number>; scope: string }) {
  const value = usePeriodFigures(period, load, scope);
  return <output>{value ?? NOT_LOADED}</output>;
}

// Tab i on periods[i]; null: that tab is not open.
function tabs(host: Host, periods: (Key | null)[], scopes: string[] = periods.map(() => 'analytics')) {
  view.render(
    <>
      {periods.map(
        (period, i) =>
          period && (
            <div key={i} data-tab={i}>
              <Tab period={period} load={host.loadFor(i)} scope={scopes[i]} />
            </div>
          ),
      )}
    </>,
  );
}

const shown = (tab: number) => view.container.querySelector(`[data-tab="${tab}"] output`)?.textContent;
const advance = (ms: number) =>
  act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
const answer = (read: Read, value: number) =>
  act(async () => {
    read.answer(value);
    await settle(30);
  });
const sale = () =>
  act(async () => {
    queueRefresh(['completed_orders']);
    await vi.advanceTimersByTimeAsync(150);
  });

describe('a rush of sales watched from many tabs', () => {
  it('15 tabs, a sale every 500 ms and reads of 1 s: one read in flight, and each tab shows new figures at least every 2 s', async () => {
    let sales = 0;
    const host = fakeReads((read) => {
      const counted = sales;
      setTimeout(() => read.answer(counted), 1000);
    });
    const periods = Array<Key>(15).fill('today');
    tabs(host, periods);
    const changes = periods.map(() => [] as { at: number; value: string }[]);
    for (let t = 0; t < 10_000; t += 100) {
      await act(async () => {
        if (t % 500 === 0) {
          sales += 1;
          queueRefresh(['completed_orders']);
        }
        await vi.advanceTimersByTimeAsync(100);
      });
      changes.forEach((seen, i) => {
        if (shown(i) !== (seen.at(-1)?.value ?? NOT_LOADED)) seen.push({ at: t + 100, value: shown(i)! });
      });
    }
    expect(host.most()).toBe(1);
    for (const seen of changes) {
      const times = [0, ...seen.map((c) => c.at), 10_000];
      expect(Math.max(...times.slice(1).map((at, i) => at - times[i]))).toBeLessThanOrEqual(2000);
      const values = seen.map((c) => Number(c.value));
      expect(values).toEqual([...values].sort((a, b) => a - b));
    }
    // Back to back for the whole browser, never one per tab.
    expect(host.reads.length).toBeLessThanOrEqual(11);
  });
});

describe('one read per period in flight across the tabs', () => {
  it.each(['opens on the period', 'switches to the period', 'has a live update'] as const)(
    'a tab that %s after the read in flight was sent shows its answer, then that of one read sent after',
    async (reason) => {
      const host = fakeReads();
      const before: Key | null = reason === 'opens on the period' ? null : reason === 'switches to the period' ? 'week' : 'today';
      tabs(host, ['today', before]);
      await advance(ASK_DELAY);
      for (const read of host.reads) await answer(read, read.key === 'today' ? 1 : 50);
      await sale();
      await advance(ASK_DELAY);
      for (const read of host.of('week').filter((r) => !r.done)) await answer(read, 51);
      const [inFlight] = host.of('today').filter((r) => !r.done);
      expect(host.flying('today')).toBe(1);

      await advance(1000);
      const since = Date.now();
      if (reason === 'has a live update') await sale();
      else tabs(host, ['today', 'today']);
      await advance(ASK_DELAY);
      // Waits for the read in flight rather than asking too.
      expect(host.flying('today')).toBe(1);

      await answer(inFlight, 2);
      expect([shown(0), shown(1)]).toEqual(['2', '2']);
      await advance(ASK_DELAY);
      const after = host.of('today').filter((r) => !r.done);
      expect(after).toHaveLength(1);
      expect(after[0].at).toBeGreaterThanOrEqual(since);
      await answer(after[0], 3);
      expect([shown(0), shown(1)]).toEqual(['3', '3']);
      await advance(1000);
      expect(host.reads.filter((r) => !r.done)).toEqual([]);
      expect(host.most()).toBe(1);
    },
  );

  it("a failed read is logged by its own tab; the other tabs keep their figures and ask again only on a later update", async () => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    const host = fakeReads();
    tabs(host, ['today', 'today']);
    await advance(ASK_DELAY);
    await answer(host.reads[0], 10);
    await sale();
    await advance(ASK_DELAY);
    await act(async () => {
      host.reads[1].fail();
      await settle(30);
    });
    expect(errors).toHaveBeenCalledTimes(1);
    expect(errors).toHaveBeenCalledWith('[POS] order figures failed:', expect.any(Error));
    expect([shown(0), shown(1)]).toEqual(['10', '10']);
    await advance(1000);
    expect(host.reads).toHaveLength(2);

    await sale();
    await advance(ASK_DELAY);
    expect(host.reads).toHaveLength(3);
    await answer(host.reads[2], 11);
    expect([shown(0), shown(1)]).toEqual(['11', '11']);
  });
});

describe('a tab that went quiet', () => {
  it.each([
    ['hangs', STALE_MS],
    ['was closed', STALE_MS],
    ['went away with its page', 0],
  ] as const)(
    'a tab whose read %s holds the others up for %i ms at most, and its late answer sets no tab back',
    async (what, bound) => {
      const host = fakeReads();
      tabs(host, ['today']);
      await advance(ASK_DELAY);
      const [stuck] = host.reads;
      await advance(1000);
      tabs(host, [what === 'was closed' ? null : 'today', 'today']);
      await advance(ASK_DELAY);
      if (what === 'went away with its page') {
        await act(async () => {
          window.dispatchEvent(new Event('pagehide'));
          await settle(30);
        });
      }
      const quiet = Date.now();
      // Not before the announcement is stale, and soon after.
      await advance(Math.max(0, stuck.at + bound - quiet - 1));
      expect(host.reads).toHaveLength(1);
      await advance(ASK_DELAY + 1);
      expect(host.reads).toHaveLength(2);
      expect(host.reads[1].tab).toBe(1);

      await answer(host.reads[1], 20);
      await answer(stuck, 10);
      expect(shown(1)).toBe('20');
      if (what !== 'was closed') expect(shown(0)).toBe('20');
    },
  );

  it('a screen closed with its read in flight still gives the other tabs its answer, then closes its channel', async () => {
    const host = fakeReads();
    tabs(host, ['today', 'today']);
    await advance(ASK_DELAY);
    const [read] = host.reads;
    const closing = read.tab;
    tabs(host, closing === 0 ? [null, 'today'] : ['today', null]);
    const other = 1 - closing;
    await sale();
    await advance(ASK_DELAY);
    expect(host.reads).toHaveLength(1);

    await answer(read, 10);
    expect(shown(other)).toBe('10');
    expect(channels.open()).toBe(1);
    // The sale came after the read was sent: the open tab asks once more.
    await advance(ASK_DELAY);
    expect(host.reads.map((r) => r.tab)).toEqual([closing, other]);
    await answer(host.reads[1], 11);
    expect(shown(other)).toBe('11');

    view.render(null);
    expect(channels.open()).toBe(0);
  });
});

describe('tabs that do not share', () => {
  it.each([
    ['screens of other scopes', true],
    ['a browser without BroadcastChannel', false],
  ] as const)('%s: each tab reads for itself', async (_, shared) => {
    if (!shared) vi.stubGlobal('BroadcastChannel', undefined);
    const host = fakeReads();
    tabs(host, ['today', 'today'], shared ? ['analytics', 'orders-cards'] : ['analytics', 'analytics']);
    // Without a channel a tab asks at once, as it always did.
    if (!shared) expect(host.reads).toHaveLength(2);
    await advance(ASK_DELAY);
    expect(host.reads.map((r) => r.tab)).toEqual(shared ? expect.arrayContaining([0, 1]) : [0, 1]);
    expect(host.reads).toHaveLength(2);
    await answer(host.reads.find((r) => r.tab === 0)!, 1);
    await answer(host.reads.find((r) => r.tab === 1)!, 2);
    expect([shown(0), shown(1)]).toEqual(['1', '2']);
  });
});
