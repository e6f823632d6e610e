import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { patchState } from '../state/store';
import { fakeHost, resetAll } from '../test/support';
import { DAILY_REPORT_KEY, useDailyReportTimer } from './dailyReport';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

function Trigger() {
  useDailyReportTimer();
  return null;
}

let root: Root;
let container: HTMLElement;
let reports: () => number;

// The test zone is UTC+1: these are local times of 14 March 2026.
const local = (hhmm: string) => new Date(`2026-03-14T${hhmm}:00+01:00`);

function open(at: string, stored: string | null) {
  vi.setSystemTime(local(at));
  if (stored) localStorage.setItem(DAILY_REPORT_KEY, stored);
  act(() => root.render(<Trigger />));
}

beforeEach(() => {
  resetAll(false);
  vi.useFakeTimers();
  localStorage.clear();
  const host = fakeHost(() => ({ json: { ok: true } }));
  reports = () => host.calls.filter((c) => c.method === 'POST' && c.path === '/api/telegram/daily-report').length;
  container = document.createElement('div');
  root = createRoot(container);
});
afterEach(() => {
  act(() => root.unmount());
  vi.useRealTimers();
  vi.unstubAllGlobals();
  localStorage.clear();
});

describe('daily report trigger', () => {
  it('a page opened at 22:50 triggers at 23:05, once', async () => {
    open('22:50', null);
    expect(reports()).toBe(0);
    await act(() => vi.advanceTimersByTimeAsync(15 * 60_000));
    expect(reports()).toBe(1);
    expect(localStorage.getItem(DAILY_REPORT_KEY)).toBe('2026-03-14');
    await act(() => vi.advanceTimersByTimeAsync(15 * 60_000));
    expect(reports()).toBe(1);
  });

  it('at 23:10 with yesterday stored it triggers once, even before the host check, and not at 23:25', async () => {
    patchState({ serverOnline: false });
    open('23:10', '2026-03-13');
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(reports()).toBe(1);
    expect(localStorage.getItem(DAILY_REPORT_KEY)).toBe('2026-03-14');
    await act(() => vi.advanceTimersByTimeAsync(15 * 60_000));
    expect(reports()).toBe(1);
  });

  it('a day already stored triggers nothing', async () => {
    open('23:40', '2026-03-14');
    await act(() => vi.advanceTimersByTimeAsync(30 * 60_000));
    expect(reports()).toBe(0);
  });
});
