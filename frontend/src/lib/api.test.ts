import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { getState, patchState, subscribe } from '../state/store';
import { fakeHost, resetAll } from '../test/support';
import {
  ApiError,
  apiBase,
  apiGetJson,
  apiRequest,
  apiSend,
  applyHostStatus,
  ensureHostStarted,
  getHostStatus,
  hostErrorText,
  wsBase,
} from './api';
import { isDesktop, listPrinters } from './desktop';
import { setToken } from './token';

beforeEach(() => resetAll());
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe('apiRequest', () => {
  it('refuses a write while offline, before sending or counting', async () => {
    const host = fakeHost(() => ({ json: {} }));
    patchState({ serverOnline: false });
    const seen: boolean[] = [];
    const stop = subscribe(() => seen.push(getState().writePending));
    await expect(apiSend('/api/settings', 'PATCH', {})).rejects.toThrow('POS host is disconnected');
    stop();
    expect(host.calls).toEqual([]);
    expect(seen).not.toContain(true);
  });

  // Only a 503 says the host is down; any other status answers the request.
  it.each([
    [503, true, [], false, 'POS host error (503)'],
    [503, false, [], true, ''],
    [503, true, [503], true, ''],
    [500, true, [], true, ''],
    [502, true, [], true, ''],
    [409, true, [], true, ''],
    [404, true, [], true, ''],
    [401, true, [], true, ''],
    [429, true, [], true, ''],
  ])('status %d with markOffline %s and refusals %j leaves online=%s and hostError %j', async (status, markOffline, refusalStatuses, online, error) => {
    fakeHost(() => ({ status }));
    await expect(apiRequest('/api/health', { markOffline, refusalStatuses })).rejects.toThrow(
      `API /api/health failed with ${status}`,
    );
    expect(getState().serverOnline).toBe(online);
    expect(getState().hostError).toBe(error);
  });

  it.each([
    ['JSON', { status: 409, json: { error: 'Out of stock' } }, { error: 'Out of stock' }],
    ['text', { status: 400, text: 'bad body' }, 'bad body'],
    ['an empty body', { status: 404, text: '' }, ''],
  ])('a refusal with %s fails with an ApiError carrying its status and body', async (_, reply, body) => {
    vi.stubGlobal(
      'fetch',
      vi.fn(async () => new Response('text' in reply ? reply.text : JSON.stringify(reply.json), { status: reply.status })),
    );
    const error = await apiSend('/api/orders/submit', 'POST', {}).catch((e: unknown) => e);
    expect(error).toBeInstanceOf(ApiError);
    expect(error).toMatchObject({ path: '/api/orders/submit', status: reply.status, body });
    expect((error as Error).message).toBe(`API /api/orders/submit failed with ${reply.status}`);
  });

  it('a refusal whose body never ends still fails once the time limit is reached', async () => {
    vi.useFakeTimers();
    vi.stubGlobal(
      'fetch',
      vi.fn(async (_: string, init: RequestInit) => {
        const stream = new ReadableStream({
          start(controller) {
            init.signal?.addEventListener('abort', () => controller.error(new DOMException('aborted', 'AbortError')));
          },
        });
        return new Response(stream, { status: 409 });
      }),
    );
    const outcome = apiRequest('/api/x').catch((e: unknown) => e);
    await vi.advanceTimersByTimeAsync(3500);
    expect(await outcome).toMatchObject({ name: 'ApiError', status: 409, body: null });
  });

  it('a network failure marks the host offline with the host-status text', async () => {
    fakeHost(() => 'network-error');
    await expect(apiRequest('/api/state')).rejects.toThrow('Failed to fetch');
    expect(getState()).toMatchObject({ serverOnline: false, syncStatus: 'offline', hostError: 'POS host disconnected' });
  });

  it('a success clears the host error; relative paths and no-store', async () => {
    const host = fakeHost(() => ({ json: { ok: true } }));
    patchState({ serverOnline: false, hostError: 'x' });
    await expect(apiGetJson('/api/health', { allowOffline: true })).resolves.toEqual({ ok: true });
    expect(getState()).toMatchObject({ serverOnline: true, hostError: '' });
    expect(host.calls[0].path).toBe('/api/health');
    expect(host.calls[0].init.cache).toBe('no-store');
  });

  it.each([
    [true, undefined, 7000],
    [false, undefined, 3500],
    [false, 1500, 1500],
  ])('write=%s timeout=%s gives up after %d ms', async (write, timeoutMs, limit) => {
    vi.useFakeTimers();
    fakeHost(() => 'hang');
    const outcome = apiRequest('/api/x', { write, timeoutMs }).then(
      () => 'ok',
      (e: Error) => e.name,
    );
    await vi.advanceTimersByTimeAsync(limit - 1);
    expect(getState().serverOnline).toBe(true);
    await vi.advanceTimersByTimeAsync(1);
    expect(await outcome).toBe('AbortError');
    expect(getState().serverOnline).toBe(false);
  });

  it('counts writes in flight into writePending', async () => {
    const resolvers: Array<() => void> = [];
    vi.stubGlobal(
      'fetch',
      vi.fn(() => new Promise<Response>((resolve) => resolvers.push(() => resolve(new Response('{}'))))),
    );
    const a = apiSend('/api/a', 'POST', {});
    const b = apiSend('/api/b', 'POST', {}).catch(() => undefined);
    expect(getState().writePending).toBe(true);
    resolvers[0]();
    await a;
    expect(getState().writePending).toBe(true);
    resolvers[1]();
    await b;
    expect(getState().writePending).toBe(false);
  });

  it('apiSend sends JSON with the bearer header only when signed in', async () => {
    const host = fakeHost(() => ({ json: { success: true } }));
    await apiSend('/api/a', 'POST', { x: 1 });
    setToken('tok');
    await apiSend('/api/b', 'DELETE');
    expect(host.calls[0].headers).toEqual({ 'Content-Type': 'application/json' });
    expect(host.calls[0].body).toEqual({ x: 1 });
    expect(host.calls[1].headers.Authorization).toBe('Bearer tok');
    expect(host.calls[1].init.body).toBeUndefined();
  });
});

describe('hostErrorText', () => {
  it.each([
    [null, 'POS host disconnected'],
    [{ status: 'port_in_use', port: 7470 }, 'Port 7470 is already in use.'],
    [{ status: 'port_in_use', port: 7470, message: 'busy' }, 'busy'],
    [{ status: 'port_blocked', port: 7470 }, 'The system blocked port 7470.'],
    [{ status: 'db_error', message: '' }, 'Database could not start.'],
    [{ status: 'db_error', message: 'locked' }, 'Database error: locked'],
    [{ status: 'opening_database' }, 'Opening POS database...'],
    [{ status: 'building_routes', message: 'ignored' }, 'Preparing POS host...'],
    [{ status: 'binding_port', port: 7471 }, 'Starting POS host on port 7471...'],
    [{ status: 'server_error' }, 'POS host could not start.'],
    [{ status: 'starting', message: 'x' }, 'POS host is starting...'],
    [{ status: 'listening' }, 'POS host disconnected'],
  ])('%j reads %s', (status, text) => {
    expect(hostErrorText(status)).toBe(text);
  });
});

describe('host address', () => {
  it('in a browser: relative requests, the socket on the page host, no desktop calls', async () => {
    const host = fakeHost(() => ({ json: {} }));
    expect(isDesktop()).toBe(false);
    expect(apiBase()).toBe('');
    expect(wsBase()).toBe(`ws://${window.location.host}`);
    expect(await ensureHostStarted()).toBeNull();
    expect(await getHostStatus()).toBeNull();
    expect(await listPrinters()).toEqual([]);
    expect(host.calls).toEqual([]);
  });

  it.each([
    [{ status: 'listening', local_url: 'http://127.0.0.1:7471/' }, 'http://127.0.0.1:7471', 'ws://127.0.0.1:7471'],
    [{ status: 'listening', local_url: 'https://pos.local' }, 'https://pos.local', 'wss://pos.local'],
    [{ status: 'listening', local_url: '' }, '', null],
    [{ status: 'starting' }, '', null],
  ])('applyHostStatus(%j) sets %s and %s', async (status, http, ws) => {
    const host = fakeHost(() => ({ json: {} }));
    expect(applyHostStatus(status)).toBe(status);
    expect(apiBase()).toBe(http);
    expect(wsBase()).toBe(ws ?? `ws://${window.location.host}`);
    await apiRequest('/api/health');
    expect(host.calls[0].path).toBe(`${http}/api/health`);
  });
});
