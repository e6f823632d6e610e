import { afterEach, describe, expect, it } from 'vitest';
import type { FloorArea } from '../state/model';
import { holdArea, mergeLoadedAreas, releaseArea } from './floorHolds';
import { clearHoldsForTests } from './holds';

const area = (id: string, name: string): FloorArea => ({ id, name, imageId: null, pins: [] });

afterEach(clearHoldsForTests);

describe('a load merged with areas whose save is pending', () => {
  const loaded = [area('a', 'host a'), area('b', 'host b')];
  const current = [area('a', 'local a'), area('b', 'local b'), area('new', 'local new')];

  it.each([
    { held: [], names: ['host a', 'host b'] },
    { held: ['a'], names: ['local a', 'host b'] },
    { held: ['a', 'b'], names: ['local a', 'local b'] },
    { held: ['new'], names: ['host a', 'host b', 'local new'] },
    { held: ['gone'], names: ['host a', 'host b'] },
  ])('held $held', ({ held, names }) => {
    for (const id of held) holdArea(id);
    expect(mergeLoadedAreas(loaded, current).map((a) => a.name)).toEqual(names);
  });

  it('an area held twice stays held until both saves let go', () => {
    holdArea('a');
    holdArea('a');
    releaseArea('a', true);
    expect(mergeLoadedAreas(loaded, current)[0].name).toBe('local a');
    releaseArea('a', true);
    expect(mergeLoadedAreas(loaded, current)[0].name).toBe('host a');
  });
});
