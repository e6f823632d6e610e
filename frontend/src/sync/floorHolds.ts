// Floor areas with a save on its way: loads keep this page's copy of them.
import type { FloorArea } from '../state/model';
import { createHolds, type LoadTicket } from './holds';

// Areas with a save scheduled or in flight, each counted once per save.
const holds = createHolds();

export function holdArea(id: string): void {
  holds.hold(id);
}

// A save answered: stored by the host, or not (the next load then shows the host's copy).
export function releaseArea(id: string, stored: boolean): void {
  holds.release(id, stored);
}

// A floor plan loaded by a load that began at `ticket`, with this page's copy of
// every held area: the host's copy predates the save, and taking it would lose
// the edits made since.
export function mergeLoadedAreas(loaded: FloorArea[], current: FloorArea[], ticket?: LoadTicket): FloorArea[] {
  const held = new Set(holds.kept(ticket));
  if (held.size === 0) return loaded;
  const local = new Map(current.map((a) => [a.id, a]));
  const out = loaded.map((area) => (held.has(area.id) && local.has(area.id) ? local.get(area.id)! : area));
  for (const area of current) {
    if (held.has(area.id) && !loaded.some((a) => a.id === area.id)) out.push(area);
  }
  return out;
}
