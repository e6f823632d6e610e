// Changes of this page on their way to the host, by key (a settings key, a
// floor area's id): waiting to be sent, or sent and not yet answered. A load
// that lands meanwhile keeps this page's copy of what they hold. A load that
// began before a change was stored may carry the host's state from before it,
// so it keeps this page's copy of that change too; a load that began after
// the answer, or after a refusal, takes the host's copy.

// A load's place among the answers: how many changes were answered when it began.
export type LoadTicket = number;

let answers = 0;
// Tickets of the loads in progress, each counted once per load.
const loading = new Map<LoadTicket, number>();

export interface Holds {
  hold(key: string): void;
  // One change of `key` answered: stored by the host, or not.
  release(key: string, stored: boolean): void;
  // The keys whose copy a load that began at `ticket` keeps (a load applied
  // now by default).
  kept(ticket?: LoadTicket): string[];
}

interface KeyHolds extends Holds {
  // Stored changes that no load in progress began before.
  prune(oldest: LoadTicket): void;
  clear(): void;
}

const everyHolds: KeyHolds[] = [];

export function createHolds(): Holds {
  // Per key, the changes held (scheduled or in flight).
  const counts = new Map<string, number>();
  // Per key, the answer that stored its latest change, while a load in
  // progress began before it.
  const storedAt = new Map<string, number>();
  const holds: KeyHolds = {
    hold(key) {
      counts.set(key, (counts.get(key) ?? 0) + 1);
    },
    release(key, stored) {
      const n = (counts.get(key) ?? 0) - 1;
      if (n > 0) counts.set(key, n);
      else counts.delete(key);
      answers += 1;
      if (stored && loading.size > 0) storedAt.set(key, answers);
      else storedAt.delete(key);
    },
    kept(ticket = answers) {
      const keys = [...counts.keys()];
      for (const [key, at] of storedAt) if (at > ticket && !counts.has(key)) keys.push(key);
      return keys;
    },
    prune(oldest) {
      for (const [key, at] of storedAt) if (at <= oldest) storedAt.delete(key);
    },
    clear() {
      counts.clear();
      storedAt.clear();
    },
  };
  everyHolds.push(holds);
  return holds;
}

// Called as a load's request leaves; endLoad once its reply was applied (or failed).
export function beginLoad(): LoadTicket {
  loading.set(answers, (loading.get(answers) ?? 0) + 1);
  return answers;
}

export function endLoad(ticket: LoadTicket): void {
  const n = (loading.get(ticket) ?? 0) - 1;
  if (n > 0) loading.set(ticket, n);
  else loading.delete(ticket);
  const oldest = loading.size > 0 ? Math.min(...loading.keys()) : Infinity;
  for (const holds of everyHolds) holds.prune(oldest);
}

// A load from its request to its applied reply, under one ticket.
export async function asLoad<T>(run: (ticket: LoadTicket) => Promise<T>): Promise<T> {
  const ticket = beginLoad();
  try {
    return await run(ticket);
  } finally {
    endLoad(ticket);
  }
}

export function clearHoldsForTests(): void {
  for (const holds of everyHolds) holds.clear();
  loading.clear();
  answers = 0;
}
