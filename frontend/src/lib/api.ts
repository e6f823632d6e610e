// The API client: requests to the POS host, with time limits, the session's
// bearer header, and the host marked offline when it stops answering (no
// reply, a time-out, a 503); any other reply is that request's own answer,
// and one other than success fails with an `ApiError`. Also the host's
// address, which the desktop window learns from the host's start-up status.
import type { PosServerStatus } from '../state/model';
import { beginWrite, endWrite, getState, patchState } from '../state/store';
import { invokeCommand, isDesktop } from './desktop';
import { getToken } from './token';

let httpBase = '';
let wsBaseOverride: string | null = null;

function initialBases(): void {
  httpBase = isDesktop() ? 'http://127.0.0.1:7470' : '';
  wsBaseOverride = isDesktop() ? 'ws://127.0.0.1:7470' : null;
}

initialBases();

// Test support.
export const resetApiForTests = initialBases;

export function apiBase(): string {
  return httpBase;
}

export function wsBase(): string {
  if (wsBaseOverride !== null) return wsBaseOverride;
  return `ws://${window.location.host}`;
}

export function applyHostStatus(status: PosServerStatus): PosServerStatus {
  if (status && typeof status.local_url === 'string' && status.local_url !== '') {
    httpBase = status.local_url.endsWith('/') ? status.local_url.slice(0, -1) : status.local_url;
    wsBaseOverride = httpBase.replace(/^http:/, 'ws:').replace(/^https:/, 'wss:');
  }
  return status;
}

// The host's error as the screens show it: the text kept in the store, or
// the general one when there is none.
export function shownHostError(hostError: string): string {
  return hostError || 'POS host disconnected';
}

export function hostErrorText(status: PosServerStatus | null | undefined): string {
  if (!status) return 'POS host disconnected';
  const message = status.message ?? '';
  switch (status.status) {
    case 'port_in_use':
      return message || `Port ${status.port} is already in use.`;
    case 'port_blocked':
      return message || `The system blocked port ${status.port}.`;
    case 'db_error':
      return message ? `Database error: ${message}` : 'Database could not start.';
    case 'opening_database':
      return message || 'Opening POS database...';
    case 'building_routes':
      return 'Preparing POS host...';
    case 'binding_port':
      return message || `Starting POS host on port ${status.port}...`;
    case 'server_error':
      return message || 'POS host could not start.';
    case 'starting':
      return 'POS host is starting...';
    default:
      return 'POS host disconnected';
  }
}

// A request the host answered with a status other than success: the status,
// and the reply's body (its JSON when it is JSON, else its text; null when it
// could not be read).
export class ApiError extends Error {
  readonly path: string;
  readonly status: number;
  readonly body: unknown;

  constructor(path: string, status: number, body: unknown = null) {
    super(`API ${path} failed with ${status}`);
    this.name = 'ApiError';
    this.path = path;
    this.status = status;
    this.body = body;
  }
}

async function replyBody(response: Response): Promise<unknown> {
  let text: string;
  try {
    text = await response.text();
  } catch {
    return null;
  }
  try {
    return JSON.parse(text) as unknown;
  } catch {
    return text;
  }
}

const isSuccess = (status: number) => status >= 200 && status <= 299;

// Statuses that say the host is not there to answer. Any other reply, a 500
// included, answers that one request: a refused line, a printer that failed,
// an order another device removed.
const HOST_DOWN_STATUSES: readonly number[] = [0, 503];

// Whether a failed request was answered by the host itself, refused or failed
// there, rather than left without a reply, timed out or answered 503.
export function isHostAnswer(error: unknown): error is ApiError {
  return error instanceof ApiError && !HOST_DOWN_STATUSES.includes(error.status);
}

// The host's own text in a reply that refused or failed a request: the
// `error` of its JSON body, or '' when it sent none.
export function replyErrorText(error: unknown): string {
  if (!(error instanceof ApiError)) return '';
  const body = error.body as { error?: unknown } | null;
  return body && typeof body === 'object' && typeof body.error === 'string' ? body.error.trim() : '';
}

export interface ApiOptions extends RequestInit {
  allowOffline?: boolean;
  write?: boolean;
  timeoutMs?: number;
  // An outage (no reply, a time-out, a status of HOST_DOWN_STATUSES) marks
  // the host offline.
  markOffline?: boolean;
  // Statuses this route answers with itself, which never mark the host
  // offline (the Telegram link's 503 for a bot that is not set up).
  refusalStatuses?: readonly number[];
}

export async function apiRequest(path: string, options: ApiOptions = {}): Promise<Response> {
  const { allowOffline = false, write = false, timeoutMs, markOffline = true, refusalStatuses = [], ...init } = options;
  if (write && !allowOffline && !getState().serverOnline) {
    throw new Error('POS host is disconnected');
  }
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(), timeoutMs ?? (write ? 7000 : 3500));
  if (write) beginWrite();
  let response: Response;
  let failedBody: unknown = null;
  try {
    response = await fetch(httpBase + path, { cache: 'no-store', ...init, signal: init.signal ?? controller.signal });
    // Read within the time limit: a body that never ends counts as unreadable.
    if (!isSuccess(response.status)) failedBody = await replyBody(response);
  } catch (error) {
    if (markOffline) {
      patchState({
        serverOnline: false,
        syncStatus: 'offline',
        hostError: hostErrorText(getState().posServerStatus),
      });
    }
    throw error;
  } finally {
    clearTimeout(timer);
    if (write) endWrite();
  }
  if (!isSuccess(response.status)) {
    if (markOffline && HOST_DOWN_STATUSES.includes(response.status) && !refusalStatuses.includes(response.status)) {
      patchState({ serverOnline: false, syncStatus: 'offline', hostError: `POS host error (${response.status})` });
    }
    throw new ApiError(path, response.status, failedBody);
  }
  const s = getState();
  if (!s.serverOnline || s.hostError !== '') patchState({ serverOnline: true, hostError: '' });
  return response;
}

export async function apiGetJson<T = unknown>(path: string, options: ApiOptions = {}): Promise<T> {
  const response = await apiRequest(path, options);
  return (await response.json()) as T;
}

export function authHeaders(extra: Record<string, string> = {}): Record<string, string> {
  const token = getToken();
  return token ? { ...extra, Authorization: `Bearer ${token}` } : { ...extra };
}

// Browsers let a request outlive its page (`keepalive`) only with a body of
// at most 64 KiB.
const KEEPALIVE_MAX_BYTES = 64 * 1024;

// A JSON write. With `keepalive` the request outlives the page when its body
// fits the browser's limit; a larger one goes as an ordinary request.
export async function apiSend<T = unknown>(
  path: string,
  method: string,
  body?: unknown,
  options: ApiOptions = {},
): Promise<T> {
  const { keepalive = false, ...rest } = options;
  const text = body === undefined ? undefined : JSON.stringify(body);
  const outlives = keepalive && new TextEncoder().encode(text ?? '').length <= KEEPALIVE_MAX_BYTES;
  const response = await apiRequest(path, {
    ...rest,
    ...(outlives ? { keepalive: true } : {}),
    method,
    write: true,
    headers: authHeaders({ 'Content-Type': 'application/json' }),
    body: text,
  });
  return (await response.json()) as T;
}

// A write whose body is a file of any size, sent with its progress. It has
// no overall time limit: it fails when no byte has left for `stallMs`, and
// once the whole body has left the host has `answerMs` to answer. It never
// marks the host offline: a long transfer's failure says nothing of the host.
export interface UploadOptions {
  contentType: string;
  stallMs: number;
  answerMs: number;
  // Bytes sent, of all; then, once all have left, the wait for the answer.
  onProgress?: (sent: number, total: number) => void;
  onSent?: () => void;
}

function readBody(text: string): unknown {
  try {
    return JSON.parse(text) as unknown;
  } catch {
    return text;
  }
}

export function apiUpload<T = unknown>(path: string, body: Blob, options: UploadOptions): Promise<T> {
  if (!getState().serverOnline) return Promise.reject(new Error('POS host is disconnected'));
  const request = new XMLHttpRequest();
  return new Promise<T>((resolve, reject) => {
    let timer: ReturnType<typeof setTimeout> | undefined;
    let finished = false;
    const end = (settle: () => void) => {
      if (finished) return;
      finished = true;
      clearTimeout(timer);
      endWrite();
      settle();
    };
    const limit = (ms: number) => {
      if (finished) return;
      clearTimeout(timer);
      timer = setTimeout(() => {
        end(() => reject(new DOMException('The transfer stopped', 'TimeoutError')));
        request.abort();
      }, ms);
    };
    request.open('POST', httpBase + path);
    for (const [name, value] of Object.entries(authHeaders({ 'Content-Type': options.contentType }))) {
      request.setRequestHeader(name, value);
    }
    // The last bytes have left: an engine may tell it by the upload's end
    // or by its last progress only.
    let sent = false;
    const allSent = () => {
      if (sent) return;
      sent = true;
      limit(options.answerMs);
      options.onSent?.();
    };
    request.upload.onprogress = (event) => {
      if (sent) return;
      const total = event.lengthComputable ? event.total : body.size;
      options.onProgress?.(event.loaded, total);
      if (event.loaded >= total) allSent();
      else limit(options.stallMs);
    };
    request.upload.onload = allSent;
    request.onload = () =>
      end(() => {
        if (!isSuccess(request.status)) {
          reject(new ApiError(path, request.status, readBody(request.responseText)));
          return;
        }
        try {
          resolve(JSON.parse(request.responseText) as T);
        } catch (error) {
          reject(error);
        }
      });
    request.onerror = () => end(() => reject(new TypeError('Failed to send')));
    beginWrite();
    limit(options.stallMs);
    request.send(body);
  });
}

async function hostStatusCommand(name: string): Promise<PosServerStatus | null> {
  if (!isDesktop()) return null;
  try {
    const status = await invokeCommand<PosServerStatus>(name);
    return applyHostStatus(status);
  } catch (error) {
    console.error(`[native] ${name} failed:`, error);
    return null;
  }
}

export function ensureHostStarted(): Promise<PosServerStatus | null> {
  return hostStatusCommand('ensure_pos_server_started');
}

export function getHostStatus(): Promise<PosServerStatus | null> {
  return hostStatusCommand('get_pos_server_status');
}
