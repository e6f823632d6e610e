// Table numbers on the floor plan.
import type { FloorArea } from '../../state/model';

// The smallest table number no pin of any area uses yet.
export function nextFreeTableNumber(areas: FloorArea[]): number {
  const used = new Set<number>();
  for (const area of areas) for (const pin of area.pins ?? []) used.add(pin.tableNumber);
  let n = 1;
  while (used.has(n)) n += 1;
  return n;
}
