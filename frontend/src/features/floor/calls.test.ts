import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setToken } from '../../lib/token';
import type { FloorArea } from '../../state/model';
import { getState, patchState } from '../../state/store';
import { refreshFloor, syncFullState } from '../../sync/loads';
import { fakeShopHost, resetAll, type Call, type Reply } from '../../test/support';
import {
  addFloorArea,
  addFloorPin,
  deleteFloorArea,
  resetFloorSavesForTests,
  updateFloorArea,
  updateFloorPin,
} from './calls';
import { newTablePin } from './model';

const pin = (id: string, tableNumber: number) => ({ ...newTablePin(tableNumber, 0, 0), id, areaId: 'a1', seatCapacity: 2 });

const hostArea: FloorArea = { id: 'a1', name: 'Host copy', imageId: null, pins: [] };

const host = (extra?: (call: Call) => Reply | undefined) => fakeShopHost({ floor_areas: [hostArea] }, extra);

beforeEach(() => {
  resetAll();
  resetFloorSavesForTests();
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe('floor saves', () => {
  beforeEach(() => {
    setToken('tok');
    patchState({ floorAreas: [{ ...hostArea, name: 'Terrace', pins: [pin('t1', 1)] }] });
  });

  it('deleting an area whose save waits sends no PUT after the DELETE', async () => {
    const h = host();
    updateFloorPin('a1', 't1', { x: 10 });
    await deleteFloorArea('a1');
    await vi.advanceTimersByTimeAsync(1000);
    expect(h.paths()).toEqual(['DELETE /api/floor/areas/a1', 'GET /api/state?images=url']);
  });

  it('three quick pin changes send one PUT with all of them, 250 ms after the last', async () => {
    const h = host();
    updateFloorPin('a1', 't1', { x: 10 });
    await vi.advanceTimersByTimeAsync(200);
    updateFloorPin('a1', 't1', { y: 20 });
    updateFloorPin('a1', 't1', { seatCapacity: 6 });
    await vi.advanceTimersByTimeAsync(249);
    expect(h.calls).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(h.paths()).toEqual(['PUT /api/floor/areas/a1', 'GET /api/state?images=url']);
    expect((h.calls[0].body as FloorArea).pins[0]).toMatchObject({ x: 10, y: 20, seatCapacity: 6 });
  });

  it('a held area keeps this page copy through loads until its save and sync end', async () => {
    let releasePut: () => void = () => {};
    const h = host();
    const answer = h.fetchMock.getMockImplementation()!;
    h.fetchMock.mockImplementation((url: string, init: RequestInit = {}) =>
      init.method === 'PUT'
        ? new Promise<Response>((resolve) => (releasePut = () => resolve(new Response('{}'))))
        : answer(url, init),
    );
    updateFloorArea('a1', { name: 'Patio' });
    await syncFullState();
    expect(getState().floorAreas[0].name).toBe('Patio');
    await vi.advanceTimersByTimeAsync(250);
    await syncFullState();
    expect(getState().floorAreas[0].name).toBe('Patio');
    releasePut();
    await vi.advanceTimersByTimeAsync(10);
    await syncFullState();
    expect(getState().floorAreas[0].name).toBe('Host copy');
  });

  it.each([
    ['a full load', syncFullState],
    ['a floor reload', refreshFloor],
  ])('%s landing while a dragged pin waits, while its PUT is in flight, or after the answer it left before, leaves the pin where dragged', async (_, load) => {
    // Each request waits for the test to let the host answer it.
    type Held = { method: string; path: string; body: unknown; answer: () => void };
    const waiting: Held[] = [];
    const sent: Held[] = [];
    const h = host((c) => (c.path === '/api/floor' ? { json: { areas: [hostArea] } } : undefined));
    const answer = h.fetchMock.getMockImplementation()!;
    h.fetchMock.mockImplementation(
      (url: string, init: RequestInit = {}) =>
        new Promise<Response>((resolve) => {
          const body = typeof init.body === 'string' ? JSON.parse(init.body) : undefined;
          const held = { method: init.method ?? 'GET', path: url, body, answer: () => resolve(answer(url, init)) };
          waiting.push(held);
          sent.push(held);
        }),
    );
    const release = (which: (held: Held) => boolean) => {
      for (const held of waiting.filter(which)) {
        waiting.splice(waiting.indexOf(held), 1);
        held.answer();
      }
    };
    const landed = async (loading: Promise<void>) => {
      await vi.advanceTimersByTimeAsync(0);
      release((c) => c.method === 'GET');
      await loading;
    };
    const pinX = () => getState().floorAreas[0].pins[0].x;

    for (const x of [10, 20, 30]) {
      updateFloorPin('a1', 't1', { x });
      await landed(load());
      expect(pinX()).toBe(x);
      await vi.advanceTimersByTimeAsync(100);
    }
    await vi.advanceTimersByTimeAsync(150);
    const puts = sent.filter((c) => c.method === 'PUT');
    expect(puts).toHaveLength(1);
    expect((puts[0].body as FloorArea).pins[0].x).toBe(30);
    await landed(load());
    expect(pinX()).toBe(30);

    // This load reads the host before the PUT is stored, and lands after the
    // save's own sync; a load after that shows the host's copy again.
    const early = load();
    await vi.advanceTimersByTimeAsync(0);
    const earlyCall = sent.at(-1);
    release((c) => c.method === 'PUT');
    await vi.advanceTimersByTimeAsync(0);
    expect(sent.at(-1)?.path).toBe('/api/state?images=url');
    release((c) => c !== earlyCall);
    await vi.advanceTimersByTimeAsync(0);
    release(() => true);
    await early;
    expect(pinX()).toBe(30);
    await landed(load());
    expect(getState().floorAreas).toEqual([hostArea]);
  });

  it('a refused save or area creation gives way to the host copy at the sync after it', async () => {
    const h = host((c) => (c.method === 'PUT' ? { status: 403, json: { error: 'Admin required' } } : undefined));
    vi.spyOn(console, 'error').mockImplementation(() => {});
    updateFloorPin('a1', 't1', { x: 0.5 });
    const created = addFloorArea('Patio');
    await vi.advanceTimersByTimeAsync(250);
    expect(h.paths().filter((p) => p.startsWith('PUT'))).toHaveLength(2);
    expect(getState().floorAreas).toEqual([hostArea]);
    expect(created).not.toBe('');
  });

  it('while offline nothing changes or is sent', async () => {
    const h = host();
    patchState({ serverOnline: false });
    expect(await addFloorArea('  ')).toBe('');
    expect(addFloorPin('a1', pin('x', 2))).toBeNull();
    updateFloorPin('a1', 't1', { x: 99 });
    expect(getState().floorAreas[0].pins[0].x).toBe(0);
    expect(h.calls).toEqual([]);
  });

  it('a new area of blank name is named Area; a failed delete puts the list back', async () => {
    host((c) => (c.method === 'DELETE' ? { status: 500 } : undefined));
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const created = addFloorArea('   ');
    expect(getState().floorAreas.at(-1)?.name).toBe('Area');
    await created;
    patchState({ serverOnline: true, floorAreas: [hostArea] });
    await deleteFloorArea('a1');
    expect(getState().floorAreas).toEqual([hostArea]);
  });
});
