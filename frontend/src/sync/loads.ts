// Loads of the host's state into the store: the public load (before sign-in),
// the full load of a signed-in user, and the partial reloads of live updates.
// Each keeps this page's copy of the settings and floor areas it is changing
// (holds.ts), given the ticket taken as its request left.
// Both loads ask the lean form: a product picture stored in the database comes
// as its address (/api/products/<id>/image/<version>), which the picture on
// screen fetches once and the browser keeps, so a reload after a sale carries
// no picture again.
import { ApiError, apiGetJson, authHeaders } from '../lib/api';
import { getToken } from '../lib/token';
import { defaultPaymentSettings, productsOrFallback } from '../state/defaults';
import type { CompletedOrder, FloorArea } from '../state/model';
import { toStoreUser, withoutReservedGroups } from '../state/rows';
import { normalizeSettings } from '../state/settings';
import { getState, patchState, setSyncStatus } from '../state/store';
import { mergeLoadedAreas } from './floorHolds';
import { asLoad, type LoadTicket } from './holds';
import { keepHeldSettings } from './settingsHolds';

// Set by a full load, cleared by a public load and by logout: only a full load
// carries the stored secrets of the notification settings.
let fullSettingsLoaded = false;

export function hasFullSettings(): boolean {
  return fullSettingsLoaded;
}

export function forgetFullSettings(): void {
  fullSettingsLoaded = false;
}

const TABLE_DATA_PATH = '/api/table-data?images=url';
const STATE_PATH = '/api/state?images=url';

export function applyBootstrap(reply: Record<string, unknown>, ticket?: LoadTicket): void {
  const s = getState();
  const loaded = normalizeSettings({
    ...s.settings,
    ...(reply.settings && typeof reply.settings === 'object' ? (reply.settings as object) : {}),
    ...(typeof reply.business_name === 'string' ? { businessName: reply.business_name } : {}),
  });
  const settings = keepHeldSettings(loaded, s.settings, ticket);
  fullSettingsLoaded = false;
  patchState({
    settings,
    users: Array.isArray(reply.users) ? reply.users.map(toStoreUser) : [],
    ...(typeof reply.revision === 'number' ? { revision: reply.revision } : {}),
    dbReady: true,
    serverOnline: true,
    hostError: '',
    hasDefaultPins: reply.has_default_pins === true,
  });
}

export function applyTableData(reply: Record<string, unknown>, ticket?: LoadTicket): void {
  const s = getState();
  const settings = normalizeSettings({
    ...s.settings,
    ...(reply.settings && typeof reply.settings === 'object' ? (reply.settings as object) : {}),
  });
  patchState({
    products: productsOrFallback(reply.products, s.products),
    catalogueLoaded: true,
    settings: keepHeldSettings(settings, s.settings, ticket),
    modifierGroups: Array.isArray(reply.modifier_groups)
      ? withoutReservedGroups(reply.modifier_groups)
      : s.modifierGroups,
  });
}

export function applyStateSnapshot(reply: Record<string, unknown>, ticket?: LoadTicket): void {
  const s = getState();
  const paymentSettings =
    reply.payment_settings && typeof reply.payment_settings === 'object' ? reply.payment_settings : {};
  fullSettingsLoaded = true;
  patchState({
    settings: keepHeldSettings(normalizeSettings(reply.settings), s.settings, ticket),
    merchantPaymentSettings: { ...defaultPaymentSettings(), ...paymentSettings },
    products: productsOrFallback(reply.products, s.products),
    catalogueLoaded: true,
    modifierGroups: withoutReservedGroups(reply.modifier_groups),
    users: Array.isArray(reply.users) ? reply.users.map(toStoreUser) : [],
    orders: Array.isArray(reply.orders) ? (reply.orders as CompletedOrder[]) : [],
    floorAreas: mergeLoadedAreas(
      Array.isArray(reply.floor_areas) ? (reply.floor_areas as FloorArea[]) : [],
      s.floorAreas,
      ticket,
    ),
    ...(typeof reply.revision === 'number' ? { revision: reply.revision } : {}),
    dbReady: true,
    serverOnline: true,
    hostError: '',
    sessionExpired: false,
  });
}

export function syncPublic(): Promise<void> {
  return asLoad((ticket) => loadPublic(ticket));
}

async function loadPublic(ticket: LoadTicket): Promise<void> {
  const tableData = apiGetJson<Record<string, unknown>>(TABLE_DATA_PATH, { allowOffline: true }).catch(() => null);
  let bootstrap: Record<string, unknown>;
  try {
    bootstrap = await apiGetJson<Record<string, unknown>>('/api/bootstrap', { allowOffline: true });
  } catch (error) {
    console.error('[POS] bootstrap failed:', error);
    await tableData;
    patchState({ dbReady: true, serverOnline: false, syncStatus: 'offline' });
    return;
  }
  applyBootstrap(bootstrap, ticket);
  const table = await tableData;
  if (table) applyTableData(table, ticket);
}

export async function syncFullState(): Promise<void> {
  if (!getToken()) {
    await syncPublic();
    return;
  }
  setSyncStatus('syncing');
  try {
    await asLoad(async (ticket) => {
      const reply = await apiGetJson<Record<string, unknown>>(STATE_PATH, {
        allowOffline: true,
        headers: authHeaders(),
      });
      applyStateSnapshot(reply, ticket);
    });
    if (getState().serverOnline) setSyncStatus('online');
  } catch (error) {
    console.error('[POS] state sync failed:', error);
    // Sessions live in the host's memory: after its restart the token is
    // refused, and nothing would ever update again without a new sign-in.
    if (error instanceof ApiError && error.status === 401) patchState({ sessionExpired: true });
    setSyncStatus(getState().serverOnline ? 'online' : 'offline');
  }
}

export async function refreshFloor(): Promise<void> {
  if (!getToken()) return;
  await asLoad(async (ticket) => {
    const reply = await apiGetJson<{ areas?: FloorArea[] }>('/api/floor', { allowOffline: true, headers: authHeaders() });
    patchState({
      floorAreas: mergeLoadedAreas(Array.isArray(reply.areas) ? reply.areas : [], getState().floorAreas, ticket),
      dbReady: true,
      serverOnline: true,
      hostError: '',
    });
  });
}

export async function refreshOrderHistory(): Promise<void> {
  if (!getToken()) return;
  const reply = await apiGetJson<{ orders?: CompletedOrder[] }>('/api/orders/list', {
    allowOffline: true,
    headers: authHeaders(),
  });
  patchState({
    orders: Array.isArray(reply.orders) ? reply.orders : [],
    dbReady: true,
    serverOnline: true,
    hostError: '',
  });
}
