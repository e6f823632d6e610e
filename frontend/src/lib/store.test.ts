import { describe, expect, it, vi } from 'vitest';
import { createStore } from './store';

describe('createStore', () => {
  it('replaces the state on a patch and tells every listener, even one that unsubscribes another', () => {
    const store = createStore(() => ({ a: 1, b: 'x' }));
    const before = store.get();
    const second = vi.fn();
    let stopSecond = () => {};
    const first = vi.fn(() => stopSecond());
    store.subscribe(first);
    stopSecond = store.subscribe(second);
    store.patch({ a: 2 });
    expect(store.get()).toEqual({ a: 2, b: 'x' });
    expect(before).toEqual({ a: 1, b: 'x' });
    expect([first.mock.calls.length, second.mock.calls.length]).toEqual([1, 1]);
    store.patch({ b: 'y' });
    expect([first.mock.calls.length, second.mock.calls.length]).toEqual([2, 1]);
  });

  it('resets to a fresh starting state without telling listeners', () => {
    const store = createStore(() => ({ list: [] as number[] }));
    const listener = vi.fn();
    store.subscribe(listener);
    store.patch({ list: [1] });
    store.reset();
    expect(store.get().list).toEqual([]);
    expect(listener).toHaveBeenCalledTimes(1);
  });
});
