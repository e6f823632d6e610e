// The page's one store: the host's data as last loaded, the cart, the signed-in
// user and the state of the link to the host. Screens read it through useStore.
import { createStore } from '../lib/store';
import {
  defaultPaymentSettings,
  defaultSettings,
  defaultUsers,
  demoProducts,
  type MerchantPaymentSettings,
  type Product,
  type SettingsDocument,
  type StoreUser,
} from './defaults';
import type {
  CartLine,
  CompletedOrder,
  FloorArea,
  ModifierGroup,
  PosServerStatus,
  SyncStatus,
} from './model';

export interface StoreState {
  // The built-in sample products until a load gives the host's catalogue.
  products: Product[];
  catalogueLoaded: boolean;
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
  // The host no longer knows this page's session (it restarted): sign in again.
  sessionExpired: boolean;
}

export function initialState(): StoreState {
  return {
    products: demoProducts(),
    catalogueLoaded: false,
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
    sessionExpired: false,
  };
}

const store = createStore(initialState);

export const getState = store.get;
export const subscribe = store.subscribe;
export const patchState = store.patch;

export function useStore<T>(selector: (s: StoreState) => T): T {
  return store.use(selector);
}

export function setSyncStatus(status: SyncStatus): void {
  patchState({ syncStatus: status });
}

export function currentUser(s: StoreState = getState()): StoreUser | null {
  return s.users.find((u) => u.id === s.currentUserId) ?? null;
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
  store.reset();
  writesInFlight = 0;
}
