// The tabs of one browser in a test: a fake BroadcastChannel installed as
// the global (until the test's globals are unstubbed). Each channel hears
// what the others of its name post, as a structured clone, in a later
// microtask; a channel never hears itself, and a closed one neither posts
// nor hears.
import { vi } from 'vitest';

export function fakeBroadcastChannels(): { open: () => number } {
  const open = new Set<FakeChannel>();

  class FakeChannel {
    onmessage: ((event: MessageEvent) => void) | null = null;

    constructor(readonly name: string) {
      open.add(this);
    }

    postMessage(data: unknown): void {
      if (!open.has(this)) throw new DOMException('BroadcastChannel is closed', 'InvalidStateError');
      for (const other of open) {
        if (other === this || other.name !== this.name) continue;
        const copy = structuredClone(data);
        queueMicrotask(() => {
          if (open.has(other)) other.onmessage?.(new MessageEvent('message', { data: copy }));
        });
      }
    }

    close(): void {
      open.delete(this);
    }
  }

  vi.stubGlobal('BroadcastChannel', FakeChannel);
  return { open: () => open.size };
}
