// Test support: a fake host behind fetch, a fake WebSocket, and the reset of
// every shared module's state between tests.
import { afterEach, beforeEach, vi } from 'vitest';
import { resetApiForTests } from '../lib/api';
import type { DesktopBridge, WindowState } from '../lib/desktop';
import { setToken } from '../lib/token';
import type { PendingOrder } from '../state/model';
import type { OrderStatus } from '../state/orderStatus';
import { patchState, resetStoreForTests } from '../state/store';
import { resetActiveOrdersForTests } from '../sync/activeOrders';
import { clearHoldsForTests } from '../sync/holds';
import { resetLiveUpdatesForTests } from '../sync/live';
import { forgetFullSettings } from '../sync/loads';
import { resetMonitorForTests } from '../sync/monitor';
import { resetOrderCallsForTests } from '../sync/orderCalls';
import { resetSettingsPatchForTests } from '../sync/settingsPatch';

export interface Call {
  path: string;
  method: string;
  headers: Record<string, string>;
  body: unknown;
  init: RequestInit;
}

// A reply: its status and JSON, or a body of its own (a stream the test
// feeds, for a reply that arrives over time).
export type Reply = { status?: number; json?: unknown; body?: BodyInit } | 'network-error' | 'hang';

function answer(reply: Reply, init: RequestInit): Promise<Response> {
  if (reply === 'network-error') return Promise.reject(new TypeError('Failed to fetch'));
  if (reply === 'hang') {
    return new Promise<Response>((_, reject) => {
      init.signal?.addEventListener('abort', () => reject(new DOMException('aborted', 'AbortError')));
    });
  }
  return Promise.resolve(
    new Response(reply.body ?? JSON.stringify(reply.json ?? {}), {
      status: reply.status ?? 200,
      headers: { 'Content-Type': 'application/json' },
    }),
  );
}

// The uploads of apiUpload (XMLHttpRequest), answered by the same handler as
// fetch: the whole body leaves at once, then the reply comes; or, once the
// fake host's holdUploads() was called, each upload waits for the test to say
// how many bytes have left (progress) and when all have (sent).
class FakeUpload {
  onprogress: ((event: ProgressEvent) => void) | null = null;
  onload: (() => void) | null = null;
}

function fakeXhrClass(route: (call: Call) => Promise<Reply>, hold: { uploads: FakeXhr[] | null }) {
  return class extends FakeXhr {
    constructor() {
      super(route, hold);
    }
  };
}

export class FakeXhr {
  readonly upload = new FakeUpload();
  onload: (() => void) | null = null;
  onerror: (() => void) | null = null;
  status = 0;
  responseText = '';
  private method = 'GET';
  private url = '';
  private readonly headers: Record<string, string> = {};
  private aborted = false;
  body: Blob | null = null;

  constructor(
    private readonly route: (call: Call) => Promise<Reply>,
    private readonly hold: { uploads: FakeXhr[] | null },
  ) {}

  open(method: string, url: string): void {
    this.method = method;
    this.url = url;
  }

  setRequestHeader(name: string, value: string): void {
    this.headers[name] = value;
  }

  abort(): void {
    this.aborted = true;
  }

  send(body: Blob): void {
    this.body = body;
    if (this.hold.uploads) {
      this.hold.uploads.push(this);
      return;
    }
    this.progress(body.size);
    this.sent();
  }

  // The bytes that have left so far.
  progress(loaded: number): void {
    if (!this.aborted) this.upload.onprogress?.({ loaded, total: this.body!.size, lengthComputable: true } as ProgressEvent);
  }

  // The whole body has left: the host answers.
  sent(): void {
    if (this.aborted) return;
    this.upload.onload?.();
    this.answer();
  }

  // The host's answer; before sent(), an early one to a body still leaving.
  answer(): void {
    if (this.aborted) return;
    const init: RequestInit = { method: this.method, headers: this.headers, body: this.body };
    void this.route({ path: this.url, method: this.method, headers: { ...this.headers }, body: undefined, init }).then(async (reply) => {
      if (this.aborted || reply === 'hang') return;
      if (reply === 'network-error') {
        this.onerror?.();
        return;
      }
      this.status = reply.status ?? 200;
      this.responseText = JSON.stringify(reply.json ?? {});
      this.onload?.();
    });
  }
}

// Routes fetch calls and uploads to `handler` by "METHOD /path"; records
// every call. A reply given as a promise arrives when the test settles it.
// `holdUploads()` keeps the uploads that follow from leaving by themselves.
export function fakeHost(handler: (call: Call) => Reply | Promise<Reply> | undefined) {
  const calls: Call[] = [];
  const hold: { uploads: FakeXhr[] | null } = { uploads: null };
  const route = (call: Call): Promise<Reply> => {
    calls.push(call);
    return Promise.resolve(handler(call) ?? { status: 404, json: { error: 'Not found' } });
  };
  vi.stubGlobal('XMLHttpRequest', fakeXhrClass(route, hold));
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
    return reply instanceof Promise ? reply.then((later) => answer(later, init)) : answer(reply, init);
  });
  vi.stubGlobal('fetch', fetchMock);
  return {
    calls,
    fetchMock,
    paths: () => calls.map((c) => `${c.method} ${c.path}`),
    holdUploads: (): FakeXhr[] => (hold.uploads = []),
  };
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

// A feature's own module state is reset by its tests.
export function resetAll(online = true): void {
  resetSettingsPatchForTests();
  resetActiveOrdersForTests();
  resetLiveUpdatesForTests();
  resetMonitorForTests();
  resetOrderCallsForTests();
  forgetFullSettings();
  resetStoreForTests();
  setToken(null);
  resetApiForTests();
  clearHoldsForTests();
  FakeSocket.all = [];
  vi.stubGlobal('WebSocket', FakeSocket);
  // A browser page under jsdom has none; Node's would join the screens of a
  // test file across tests. Tests of the tabs of one browser bring their own.
  vi.stubGlobal('BroadcastChannel', undefined);
  if (online) patchState({ serverOnline: true, dbReady: true });
}

// A fresh store and fake host for each test of the file, on fake timers.
export function useFakeShop(): void {
  beforeEach(() => {
    resetAll();
    vi.useFakeTimers();
  });
  afterEach(() => {
    vi.useRealTimers();
    vi.unstubAllGlobals();
  });
}

// Lets pending promise callbacks run.
export async function settle(rounds = 10): Promise<void> {
  for (let i = 0; i < rounds; i += 1) await Promise.resolve();
}

// A host that answers the loads, with `state` as its full state, and takes
// every write; `extra` answers first where it gives a reply (a promise: when
// the test settles it).
export function fakeShopHost(state: object, extra: (call: Call) => Reply | Promise<Reply> | undefined = () => undefined) {
  return fakeHost((call) => {
    const own = extra(call);
    if (own) return own;
    if (call.path === '/api/state?images=url') return { json: state };
    if (call.path === '/api/bootstrap') return { json: { users: [], settings: {} } };
    if (call.path === '/api/table-data?images=url') return { json: {} };
    return { json: { success: true } };
  });
}

export const pendingOrder = (id: string, datetime: string, status: OrderStatus = 'new'): PendingOrder => ({
  id,
  datetime,
  status,
  table_number: 1,
  items_json: '[]',
  subtotal: 0,
  tax: 0,
  total: 0,
});

// A host in service: three active orders (one of them paid), a full state, and
// public data whose modifier groups include one of the reserved template groups.
export function fakeHostInService(extra: (call: Call) => Reply | undefined = () => undefined) {
  return fakeHost((call) => {
    const own = extra(call);
    if (own) return own;
    switch (`${call.method} ${call.path}`) {
      case 'GET /api/orders/active':
        return {
          json: {
            orders: [
              pendingOrder('po2', '2026-01-01T10:02'),
              pendingOrder('po1', '2026-01-01T10:01'),
              pendingOrder('po3', '2026-01-01T10:03', 'paid'),
            ],
          },
        };
      case 'GET /api/state?images=url':
        return { json: { settings: { language: 'English' }, users: [{ id: 'u1', name: 'Admin', role: 'admin' }], revision: 9 } };
      case 'GET /api/bootstrap':
        return { json: { business_name: 'Cafe', users: [], settings: {}, revision: 3, has_default_pins: true } };
      case 'GET /api/table-data?images=url':
        return { json: { products: [], settings: {}, modifier_groups: [{ id: 'cafe-x' }, { id: 'cafeteria' }] } };
      case 'GET /api/floor':
        return { json: { areas: [] } };
      case 'GET /api/orders/list':
        return { json: { orders: [] } };
      default:
        return { json: { success: true } };
    }
  });
}

// The desktop window's bridge for a test: commands answered by `invoke`,
// shell operations by `shell` (both recorded), window states sent to the
// page's listeners with `sendWindowState`, and the page's before-close
// listeners run, as the window does when it is about to close, by
// `beforeClose`. Removed by `delete globalThis.__BRASVEL_BRIDGE__`.
export function fakeDesktopBridge(
  answers: {
    invoke?: (command: string, args: Record<string, unknown>) => Promise<unknown>;
    shell?: (operation: string, args: Record<string, unknown>) => Promise<unknown>;
  } = {},
) {
  const listeners = new Set<(state: WindowState) => void>();
  const closeListeners = new Set<() => Promise<void>>();
  const invoke = vi.fn(async (command: string, args: Record<string, unknown> = {}) =>
    answers.invoke ? answers.invoke(command, args) : null,
  );
  const shell = vi.fn(async (operation: string, args: Record<string, unknown> = {}) =>
    answers.shell ? answers.shell(operation, args) : null,
  );
  const bridge: DesktopBridge = {
    invoke,
    shell,
    autostart: { isEnabled: async () => true, enable: async () => {} },
    onWindowState(listener) {
      listeners.add(listener);
      return () => {
        listeners.delete(listener);
      };
    },
    onBeforeClose(listener) {
      closeListeners.add(listener);
      return () => {
        closeListeners.delete(listener);
      };
    },
  };
  globalThis.__BRASVEL_BRIDGE__ = bridge;
  return {
    bridge,
    invoke,
    shell,
    listeners,
    closeListeners,
    sendWindowState: (state: WindowState) => listeners.forEach((listener) => listener(state)),
    beforeClose: async () => {
      await Promise.allSettled([...closeListeners].map((listener) => listener()));
    },
  };
}

// A piece of a file as the page sent or asked for it.
export interface FilePieceCall {
  operation: 'fs.readTextFile' | 'fs.writeTextFile';
  path: string;
  offset: number;
  // Bytes asked for (read), or sent (write).
  length: number;
  done?: boolean;
}

// The desktop window's dialogs and files as its shell keeps them: dialogs
// answer with `chosen()`, files are read and written in pieces of base64
// bytes (a write is in place once its piece with `done` is), every piece is
// recorded, and `gate`, when set, holds each piece until it resolves. A read
// of no bytes asks the size alone: its path is recorded in `sizes`.
export function fakeDesktopFiles(chosen: () => unknown, files = new Map<string, Uint8Array>()) {
  const pieces: FilePieceCall[] = [];
  const sizes: string[] = [];
  const unfinished = new Map<string, Uint8Array[]>();
  const state: { gate: (() => Promise<void>) | null } = { gate: null };
  const fake = fakeDesktopBridge({
    shell: async (operation, args) => {
      if (operation === 'dialog.open' || operation === 'dialog.save') return chosen();
      const path = String(args.path);
      const offset = Number(args.offset);
      if (operation === 'fs.readTextFile') {
        const length = Number(args.length);
        if (length === 0) sizes.push(path);
        else {
          pieces.push({ operation, path, offset, length });
          await state.gate?.();
        }
        const file = files.get(path);
        if (!file) throw new Error(`fs.readTextFile: ${path}: No such file or directory`);
        if (offset > file.length) throw new Error(`fs.readTextFile: ${path}: offset ${offset} is past the end of the file`);
        const data = Buffer.from(file.subarray(offset, offset + length)).toString('base64');
        return { data, size: file.length };
      }
      if (operation === 'fs.writeTextFile') {
        const bytes = new Uint8Array(Buffer.from(String(args.data), 'base64'));
        pieces.push({ operation, path, offset, length: bytes.length, done: args.done === true });
        await state.gate?.();
        if (offset === 0) unfinished.set(path, []);
        const parts = unfinished.get(path);
        const written = parts?.reduce((sum, part) => sum + part.length, 0);
        if (!parts || written !== offset) throw new Error(`fs.writeTextFile: ${path}: offset ${offset} is out of place`);
        parts.push(bytes);
        if (args.done === true) {
          files.set(path, new Uint8Array(Buffer.concat(parts)));
          unfinished.delete(path);
        }
        return null;
      }
      throw new Error(`operation ${operation} is not allowed`);
    },
  });
  return { ...fake, files, pieces, sizes, state };
}
