import { vi } from 'vitest';
import { resetActionsForTests } from '../core/actions';
import { resetApiForTests } from '../core/api';
import { clearHoldsForTests } from '../core/floorHolds';
import { patchState, resetStoreForTests } from '../core/store';
import { resetSyncForTests } from '../core/sync';

export interface Call {
  path: string;
  method: string;
  headers: Record<string, string>;
  body: unknown;
  init: RequestInit;
}

export type Reply = { status?: number; json?: unknown } | 'network-error' | 'hang';

// Routes fetch calls to `handler` by "METHOD /path"; records every call.
export function fakeHost(handler: (call: Call) => Reply | undefined) {
  const calls: Call[] = [];
  const fetchMock = vi.fn((url: string, init: RequestInit = {}) => {
    const call: Call = {
      path: String(url),
      method: init.method ?? 'GET',
      headers: { ...((init.headers as Record<string, string>) ?? {}) },
      body: typeof init.body === 'string' ? JSON.parse(init.body) : undefined,
      init,
    };
    calls.push(call);
    const reply = handler(call) ?? { status: 404, json: { error: 'Not found' } };
    if (reply === 'network-error') return Promise.reject(new TypeError('Failed to fetch'));
    if (reply === 'hang') {
      return new Promise<Response>((_, reject) => {
        init.signal?.addEventListener('abort', () => reject(new DOMException('aborted', 'AbortError')));
      });
    }
    return Promise.resolve(
      new Response(JSON.stringify(reply.json ?? {}), {
        status: reply.status ?? 200,
        headers: { 'Content-Type': 'application/json' },
      }),
    );
  });
  vi.stubGlobal('fetch', fetchMock);
  return { calls, fetchMock, paths: () => calls.map((c) => `${c.method} ${c.path}`) };
}

export class FakeSocket {
  static CONNECTING = 0;
  static OPEN = 1;
  static CLOSING = 2;
  static CLOSED = 3;
  static all: FakeSocket[] = [];
  readyState = FakeSocket.CONNECTING;
  onopen: (() => void) | null = null;
  onmessage: ((event: { data: unknown }) => void) | null = null;
  onerror: (() => void) | null = null;
  onclose: (() => void) | null = null;
  constructor(public url: string) {
    FakeSocket.all.push(this);
  }
  open(): void {
    this.readyState = FakeSocket.OPEN;
    this.onopen?.();
  }
  receive(data: unknown): void {
    this.onmessage?.({ data: typeof data === 'string' ? data : JSON.stringify(data) });
  }
  close(): void {
    if (this.readyState === FakeSocket.CLOSED) return;
    this.readyState = FakeSocket.CLOSED;
    this.onclose?.();
  }
  send(): void {
    throw new Error('the page never sends on the socket');
  }
}

export function resetAll(online = true): void {
  resetActionsForTests();
  resetSyncForTests();
  resetStoreForTests();
  resetApiForTests();
  clearHoldsForTests();
  FakeSocket.all = [];
  vi.stubGlobal('WebSocket', FakeSocket);
  if (online) patchState({ serverOnline: true, dbReady: true });
}

// Lets pending promise callbacks run.
export async function settle(rounds = 10): Promise<void> {
  for (let i = 0; i < rounds; i += 1) await Promise.resolve();
}
