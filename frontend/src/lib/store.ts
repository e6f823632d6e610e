// A small observable store: one state object replaced on every patch, a React
// hook that re-renders on change, and a way back to the starting state.
import { useSyncExternalStore } from 'react';

export interface Store<T extends object> {
  get(): T;
  patch(fields: Partial<T>): void;
  subscribe(listener: () => void): () => void;
  use<S>(selector: (state: T) => S): S;
  // Back to the starting state, without telling listeners (test support).
  reset(): void;
}

export function createStore<T extends object>(initial: () => T): Store<T> {
  let state = initial();
  const listeners: Array<() => void> = [];
  const get = () => state;
  const subscribe = (listener: () => void) => {
    listeners.push(listener);
    return () => {
      const at = listeners.indexOf(listener);
      if (at >= 0) listeners.splice(at, 1);
    };
  };
  return {
    get,
    subscribe,
    patch(fields) {
      state = { ...state, ...fields };
      for (const listener of listeners.slice()) listener();
    },
    use(selector) {
      return useSyncExternalStore(subscribe, () => selector(state), () => selector(state));
    },
    reset() {
      state = initial();
    },
  };
}
