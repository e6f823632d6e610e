// Floor areas with a save on its way: loads keep this page's copy of them.
import type { FloorArea } from '../state/model';

// Areas with a save scheduled or in flight, each counted once per save.
const holds = new Map<string, number>();

export function holdArea(id: string): void {
  holds.set(id, (holds.get(id) ?? 0) + 1);
}

export function releaseArea(id: string): void {
  const n = (holds.get(id) ?? 0) - 1;
  if (n > 0) holds.set(id, n);
  else holds.delete(id);
}

export function isAreaHeld(id: string): boolean {
  return holds.has(id);
}

// A loaded floor plan, with this page's copy of every held area: the host's copy
// predates the save, and taking it would lose the edits made since.
export function mergeLoadedAreas(loaded: FloorArea[], current: FloorArea[]): FloorArea[] {
  if (holds.size === 0) return loaded;
  const local = new Map(current.map((a) => [a.id, a]));
  const out = loaded.map((area) => (holds.has(area.id) && local.has(area.id) ? local.get(area.id)! : area));
  for (const area of current) {
    if (holds.has(area.id) && !loaded.some((a) => a.id === area.id)) out.push(area);
  }
  return out;
}

export function clearHoldsForTests(): void {
  holds.clear();
}
