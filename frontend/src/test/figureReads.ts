// A host's figures reads in a test, each held until the test (or `started`)
// answers or fails it: which tab asked, for which period and when, and the
// most reads of one period that were in flight at once.
export interface FigureRead<Key extends string> {
  tab: number;
  key: Key;
  at: number;
  done: boolean;
  answer(value: number): void;
  fail(): void;
}

export function fakeFigureReads<Key extends string>(started: (read: FigureRead<Key>) => void = () => {}) {
  const reads: FigureRead<Key>[] = [];
  const flying = new Map<Key, number>();
  let most = 0;
  const loadFor = (tab: number) => (key: Key) =>
    new Promise<number>((resolve, reject) => {
      const now = (flying.get(key) ?? 0) + 1;
      flying.set(key, now);
      most = Math.max(most, now);
      const end = () => {
        if (read.done) throw new Error('a read answered twice');
        read.done = true;
        flying.set(key, flying.get(key)! - 1);
      };
      const read: FigureRead<Key> = {
        tab,
        key,
        at: Date.now(),
        done: false,
        answer: (value) => {
          end();
          resolve(value);
        },
        fail: () => {
          end();
          reject(new Error('disk I/O error'));
        },
      };
      reads.push(read);
      started(read);
    });
  return {
    loadFor,
    // One tab's reads.
    load: loadFor(0),
    reads,
    keys: () => reads.map((r) => r.key),
    of: (key: Key) => reads.filter((r) => r.key === key),
    flying: (key: Key) => flying.get(key) ?? 0,
    most: () => most,
  };
}
