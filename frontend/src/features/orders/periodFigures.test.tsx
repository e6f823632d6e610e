// usePeriodFigures against a host slower than the live updates: one figures
// read per key in flight, one more after it for any updates meanwhile, and
// every reply shown unless a newer one of its key already is.
import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { queueRefresh } from '../../sync/live';
import { type FigureRead, fakeFigureReads } from '../../test/figureReads';
import { useScreen } from '../../test/screen';
import { settle } from '../../test/support';
import { NOT_LOADED, usePeriodFigures } from './periodFigures';

const view = useScreen();
beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

type Key = 'today' | 'week';

type Read = FigureRead<Key>;
const fakeReads = (started?: (read: Read) => void) => fakeFigureReads<Key>(started);

function Figures({ period, load }: { period: Key; load: (key: Key) => Promise<number> }) {
  const value = usePeriodFigures(period, load);
  return <output>{value ?? NOT_LOADED}</output>;
}

const shown = () => view.container.querySelector('output')?.textContent;
const answer = (read: Read, value: number) =>
  act(async () => {
    read.answer(value);
    await settle();
  });
const sale = () =>
  act(async () => {
    queueRefresh(['completed_orders']);
    await vi.advanceTimersByTimeAsync(150);
  });

describe('figures under a rush of sales', () => {
  it('with a sale every 300 ms and reads of 1 s, the figures shown change at least every 2 s', async () => {
    let sales = 0;
    const host = fakeReads((read) => {
      const counted = sales;
      setTimeout(() => read.answer(counted), 1000);
    });
    view.render(<Figures period="today" load={host.load} />);
    const changes: { at: number; value: string }[] = [];
    for (let t = 0; t < 10_000; t += 100) {
      await act(async () => {
        if (t % 300 === 0) {
          sales += 1;
          queueRefresh(['completed_orders']);
        }
        await vi.advanceTimersByTimeAsync(100);
      });
      if (shown() !== (changes.at(-1)?.value ?? NOT_LOADED)) changes.push({ at: t + 100, value: shown()! });
    }
    const times = [0, ...changes.map((c) => c.at), 10_000];
    expect(Math.max(...times.slice(1).map((at, i) => at - times[i]))).toBeLessThanOrEqual(2000);
    const values = changes.map((c) => Number(c.value));
    expect(values).toEqual([...values].sort((a, b) => a - b));
    expect(host.most()).toBe(1);
    // Back to back, never one per sale.
    expect(host.reads.length).toBeLessThanOrEqual(11);
  });

  it('with the period switched to and fro during the rush, each period has at most one read in flight', async () => {
    let issued = 0;
    const host = fakeReads((read) => {
      issued += 1;
      const value = issued;
      setTimeout(() => read.answer(value), read.key === 'today' ? 1300 : 400);
    });
    let period: Key = 'today';
    const seen: Record<Key, number[]> = { today: [], week: [] };
    for (let t = 0; t < 10_000; t += 100) {
      if (t % 700 === 0) {
        period = period === 'today' ? 'week' : 'today';
        view.render(<Figures period={period} load={host.load} />);
      }
      await act(async () => {
        if (t % 300 === 0) queueRefresh(['completed_orders']);
        await vi.advanceTimersByTimeAsync(100);
      });
      if (shown() !== NOT_LOADED) seen[period].push(Number(shown()));
    }
    expect(host.most()).toBe(1);
    for (const key of ['today', 'week'] as const) {
      expect(seen[key].length).toBeGreaterThan(0);
      expect(seen[key]).toEqual([...seen[key]].sort((a, b) => a - b));
    }
  });
});

describe('one read per period in flight', () => {
  it('updates during a read ask once more when it ends, however many came', async () => {
    const host = fakeReads();
    view.render(<Figures period="today" load={host.load} />);
    for (let i = 0; i < 5; i += 1) await sale();
    expect(host.keys()).toEqual(['today']);
    await answer(host.reads[0], 10);
    expect(shown()).toBe('10');
    expect(host.keys()).toEqual(['today', 'today']);
    await answer(host.reads[1], 15);
    expect(shown()).toBe('15');
    expect(host.keys()).toHaveLength(2);
  });

  it('after a failed read the figures shown before stay, and the pending read still goes', async () => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    const host = fakeReads();
    view.render(<Figures period="today" load={host.load} />);
    await answer(host.reads[0], 10);
    await sale();
    await sale();
    await act(async () => {
      host.reads[1].fail();
      await settle();
    });
    expect(errors).toHaveBeenCalledWith('[POS] order figures failed:', expect.any(Error));
    expect(shown()).toBe('10');
    expect(host.keys()).toEqual(['today', 'today', 'today']);
    await answer(host.reads[2], 12);
    expect(shown()).toBe('12');
  });

  it.each([
    ['today', 'week'],
    ['week', 'today'],
  ] as const)(
    'a period left and returned to while its read runs: answered %s first, each reply is kept under its own period',
    async (first, second) => {
      const host = fakeReads();
      const values = { today: 10, week: 20 };
      view.render(<Figures period="today" load={host.load} />);
      view.render(<Figures period="week" load={host.load} />);
      view.render(<Figures period="today" load={host.load} />);
      await sale();
      // The return and the sale wait for today's read.
      expect(host.keys()).toEqual(['today', 'week']);

      await answer(host.reads.find((r) => r.key === first)!, values[first]);
      await answer(host.reads.find((r) => r.key === second && !r.done)!, values[second]);
      expect(shown()).toBe('10');
      expect(host.keys()).toEqual(['today', 'week', 'today']);

      view.render(<Figures period="week" load={host.load} />);
      expect(shown()).toBe('20');
      await answer(host.reads[3], 21);
      await answer(host.reads[2], 11);
      expect(shown()).toBe('21');
      view.render(<Figures period="today" load={host.load} />);
      expect(shown()).toBe('11');
      expect(host.most()).toBe(1);
    },
  );

  it('a screen closed with a read in flight and an update pending shows nothing more and reads no more', async () => {
    const errors = vi.spyOn(console, 'error');
    const host = fakeReads();
    view.render(<Figures period="today" load={host.load} />);
    await sale();
    view.render(null);
    await answer(host.reads[0], 10);
    await sale();
    expect(host.keys()).toEqual(['today']);
    expect(errors).not.toHaveBeenCalled();
  });
});
