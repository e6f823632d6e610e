import { useSyncExternalStore } from 'react';
import {
  defaultPaymentSettings,
  defaultSettings,
  defaultUsers,
  demoProducts,
  type MerchantPaymentSettings,
  type Product,
  type SettingsDocument,
  type StoreUser,
} from '../data/defaults';
import type { CartLine } from '../orders/cart';

export type SyncStatus = 'connecting' | 'syncing' | 'online' | 'offline';

export interface PosServerStatus {
  status: string;
  port?: number | null;
  message?: string | null;
  local_url?: string | null;
  lan_url?: string | null;
}

export interface ModifierOption {
  id: string;
  name: string;
  price_delta: number;
}

export interface ModifierGroup {
  id: string;
  product_id: string;
  name: string;
  type: 'single' | 'multi' | string;
  required: boolean;
  options: ModifierOption[];
}

export interface CompletedOrder {
  id: string;
  datetime: string;
  user_id: string | null;
  table_number: number | null;
  items_json: string;
  subtotal: number;
  tax: number;
  total: number;
  payment_method: string;
  paid_at?: string | null;
}

export interface FloorTablePin {
  id: string;
  areaId: string;
  tableNumber: number;
  x: number;
  y: number;
  seatCapacity: number;
  zone: string;
  notes: string;
  smoking: boolean;
  vip: boolean;
  wheelchair: boolean;
  reserved: boolean;
}

export interface FloorArea {
  id: string;
  name: string;
  imageId: string | null;
  pins: FloorTablePin[];
}

export interface StoreState {
  products: Product[];
  modifierGroups: ModifierGroup[];
  cart: CartLine[];
  cartTableNumber: number | null;
  settings: SettingsDocument;
  merchantPaymentSettings: MerchantPaymentSettings;
  users: StoreUser[];
  orders: CompletedOrder[];
  currentUserId: string | null;
  dbReady: boolean;
  floorAreas: FloorArea[];
  serverOnline: boolean;
  syncStatus: SyncStatus;
  posServerStatus: PosServerStatus | null;
  hostError: string;
  lastHealthAt: string | null;
  writePending: boolean;
  revision: number;
  hasDefaultPins: boolean;
}

export function initialState(): StoreState {
  return {
    products: demoProducts(),
    modifierGroups: [],
    cart: [],
    cartTableNumber: null,
    settings: defaultSettings(),
    merchantPaymentSettings: defaultPaymentSettings(),
    users: defaultUsers(),
    orders: [],
    currentUserId: null,
    dbReady: false,
    floorAreas: [],
    serverOnline: false,
    syncStatus: 'connecting',
    posServerStatus: null,
    hostError: '',
    lastHealthAt: null,
    writePending: false,
    revision: 0,
    hasDefaultPins: false,
  };
}

let state: StoreState = initialState();
const listeners: Array<() => void> = [];

export function getState(): StoreState {
  return state;
}

export function subscribe(listener: () => void): () => void {
  listeners.push(listener);
  return () => {
    const at = listeners.indexOf(listener);
    if (at >= 0) listeners.splice(at, 1);
  };
}

function notify(): void {
  for (const listener of listeners.slice()) listener();
}

export function patchState(fields: Partial<StoreState>): void {
  state = { ...state, ...fields };
  notify();
}

export function setSyncStatus(status: SyncStatus): void {
  patchState({ syncStatus: status });
}

export function useStore<T>(selector: (s: StoreState) => T): T {
  return useSyncExternalStore(subscribe, () => selector(state), () => selector(state));
}

export function currentUser(s: StoreState = state): StoreUser | null {
  return s.users.find((u) => u.id === s.currentUserId) ?? null;
}

export function nextFreeTableNumber(areas: FloorArea[]): number {
  const used = new Set<number>();
  for (const area of areas) for (const pin of area.pins ?? []) used.add(pin.tableNumber);
  let n = 1;
  while (used.has(n)) n += 1;
  return n;
}

export function toStoreUser(raw: unknown): StoreUser {
  const u = (raw ?? {}) as Record<string, unknown>;
  return { id: String(u.id ?? ''), name: String(u.name ?? ''), role: String(u.role ?? ''), pin: '' };
}

const reservedGroup = /^(cafe|restaurant|fast-food)-/;

export function withoutReservedGroups(groups: unknown): ModifierGroup[] {
  if (!Array.isArray(groups)) return [];
  return groups.filter(
    (g): g is ModifierGroup =>
      typeof g === 'object' && g !== null && !reservedGroup.test(String((g as ModifierGroup).id)),
  );
}

// The session token lives in module memory only: never in browser storage, never logged.
let sessionToken: string | null = null;

export function getToken(): string | null {
  return sessionToken;
}

export function setToken(token: string | null): void {
  sessionToken = token;
}

let writesInFlight = 0;

export function beginWrite(): void {
  writesInFlight += 1;
  if (writesInFlight === 1) patchState({ writePending: true });
}

export function endWrite(): void {
  if (writesInFlight === 0) return;
  writesInFlight -= 1;
  if (writesInFlight === 0) patchState({ writePending: false });
}

// Test support: back to the page-load state.
export function resetStoreForTests(): void {
  state = initialState();
  sessionToken = null;
  writesInFlight = 0;
}
