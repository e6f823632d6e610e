import { defaultPaymentSettings, demoProducts, type Product } from '../data/defaults';
import { cartActions } from '../orders/cart';
import type { ModifierGroup, FloorArea, FloorTablePin } from './store';
import { apiGetJson, apiRequest, apiSend, authHeaders } from './api';
import { holdArea, releaseArea } from './floorHolds';
import { normalizeSettings } from './settings';
import { getState, getToken, patchState, setToken, toStoreUser } from './store';
import { forgetFullSettings, hasFullSettings, syncFullState, syncPublic } from './sync';
import type { SettingsDocument } from '../data/defaults';

// ---- settings ----

let pendingPatch: Record<string, unknown> = {};
let patchTimer: ReturnType<typeof setTimeout> | null = null;

function queueSettingsPatch(patch: Record<string, unknown>): void {
  if (!getState().serverOnline) return;
  pendingPatch = { ...pendingPatch, ...patch };
  if (patchTimer !== null) clearTimeout(patchTimer);
  patchTimer = setTimeout(() => {
    patchTimer = null;
    const settings = pendingPatch;
    pendingPatch = {};
    apiSend('/api/settings', 'PATCH', { settings }).catch((error) => {
      console.error('[POS] settings patch failed (best-effort):', error);
      syncFullState().catch((e) => console.error('[POS] state sync failed:', e));
    });
  }, 1200);
}

function applyLocalSettings(patch: Record<string, unknown>): void {
  patchState({ settings: normalizeSettings({ ...getState().settings, ...patch }) });
}

function updateSettings(patch: Partial<SettingsDocument>): void {
  applyLocalSettings(patch);
  queueSettingsPatch(patch);
}

// ---- floor ----

interface ScheduledSave {
  area: FloorArea;
  timer: ReturnType<typeof setTimeout>;
}

const scheduledSaves = new Map<string, ScheduledSave>();

function putFloorArea(area: FloorArea): Promise<unknown> {
  return apiSend(`/api/floor/areas/${encodeURIComponent(area.id)}`, 'PUT', {
    id: area.id,
    name: area.name,
    imageId: area.imageId,
    pins: area.pins,
  });
}

function scheduleAreaSave(area: FloorArea): void {
  if (!getState().serverOnline) return;
  const existing = scheduledSaves.get(area.id);
  if (existing) clearTimeout(existing.timer);
  else holdArea(area.id);
  const timer = setTimeout(async () => {
    scheduledSaves.delete(area.id);
    try {
      await putFloorArea(area);
    } catch (error) {
      console.error('[POS] floor save failed:', error);
    }
    try {
      await syncFullState();
    } finally {
      releaseArea(area.id);
    }
  }, 250);
  scheduledSaves.set(area.id, { area, timer });
}

function changeArea(id: string, change: (area: FloorArea) => FloorArea): void {
  const areas = getState().floorAreas;
  const area = areas.find((a) => a.id === id);
  if (!area) return;
  const next = change(area);
  patchState({ floorAreas: areas.map((a) => (a.id === id ? next : a)) });
  scheduleAreaSave(next);
}

// ---- catalogue ----

async function saveProductFull(product: Partial<Product> & { id: string }, groups: ModifierGroup[]): Promise<void> {
  await apiSend('/api/products/full', 'POST', {
    product: {
      id: product.id,
      name: product.name,
      price: product.price,
      category: product.category,
      image: product.image,
      trackStock: product.trackStock ?? false,
      stockQty: product.stockQty ?? 0,
      lowStockAt: product.lowStockAt ?? 0,
    },
    modifier_groups: groups.map((g) => ({ ...g, product_id: product.id })),
  });
}

export const actions = {
  ...cartActions,

  updateSettings,

  updateLocalSettings(patch: Partial<SettingsDocument>): void {
    applyLocalSettings(patch);
  },

  updateTelegramSettings(patch: Record<string, unknown>): void {
    updateSettings({ telegram: { ...getState().settings.telegram, ...patch } });
  },

  // The public load strips the WhatsApp secrets and the host replaces nested
  // objects whole, so a patch built on public settings would erase them.
  updateWhatsAppSettings(patch: Record<string, unknown>): boolean {
    if (!hasFullSettings()) return false;
    updateSettings({ whatsapp: { ...getState().settings.whatsapp, ...patch } });
    return true;
  },

  addCategory(name: string): void {
    const trimmed = name.trim();
    const categories = getState().settings.categories;
    if (!trimmed || categories.includes(trimmed)) return;
    updateSettings({ categories: [...categories, trimmed] });
  },

  removeCategory(name: string): void {
    updateSettings({ categories: getState().settings.categories.filter((c) => c !== name) });
  },

  async login(userId: string, pin: string): Promise<boolean> {
    try {
      const response = await apiRequest('/api/auth', {
        method: 'POST',
        allowOffline: true,
        headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify({ user_id: userId, pin }),
      });
      const reply = (await response.json()) as { token?: string; user?: { id: string } };
      if (!reply.token || !reply.user) return false;
      setToken(reply.token);
      const user = toStoreUser(reply.user);
      const users = getState().users;
      patchState({
        currentUserId: user.id,
        users: users.some((u) => u.id === user.id) ? users.map((u) => (u.id === user.id ? user : u)) : [...users, user],
        serverOnline: true,
        hostError: '',
      });
      await syncFullState();
      return true;
    } catch {
      return false;
    }
  },

  logout(): void {
    setToken(null);
    forgetFullSettings();
    patchState({
      currentUserId: null,
      cart: [],
      cartTableNumber: null,
      products: demoProducts(),
      modifierGroups: [],
      orders: [],
      floorAreas: [],
    });
    syncPublic().catch((error) => console.error('[POS] bootstrap failed:', error));
  },

  async addUser(user: { name: string; pin?: string; role: string }): Promise<void> {
    await apiSend('/api/users', 'POST', { name: user.name, pin: user.pin ?? '', role: user.role });
  },

  async updateUser(id: string, patch: { name?: string; pin?: string; role?: string }): Promise<void> {
    await apiSend(`/api/users/${encodeURIComponent(id)}`, 'PATCH', patch);
  },

  async deleteUser(id: string): Promise<void> {
    await apiSend(`/api/users/${encodeURIComponent(id)}`, 'DELETE');
    if (id === getState().currentUserId) setToken(null);
    await syncFullState();
  },

  saveProductFull,

  addProduct(product: Product): Promise<void> {
    return saveProductFull(product, []);
  },

  async updateProduct(id: string, patch: Partial<Product>): Promise<void> {
    const s = getState();
    const product = s.products.find((p) => p.id === id);
    if (!product) return;
    await saveProductFull({ ...product, ...patch, id }, s.modifierGroups.filter((g) => g.product_id === id));
  },

  async deleteProduct(id: string): Promise<void> {
    await apiSend(`/api/products/${encodeURIComponent(id)}`, 'DELETE');
    patchState({ cart: getState().cart.filter((line) => line.productId !== id) });
  },

  async saveModifierGroups(productId: string, groups: ModifierGroup[]): Promise<void> {
    const product = getState().products.find((p) => p.id === productId);
    if (!product) return;
    await saveProductFull(product, groups);
  },

  async addFloorArea(name: string): Promise<string> {
    if (!getState().serverOnline) return '';
    const area: FloorArea = { id: `area-${Date.now()}`, name: name.trim() || 'Area', imageId: null, pins: [] };
    patchState({ floorAreas: [...getState().floorAreas, area] });
    holdArea(area.id);
    try {
      try {
        await putFloorArea(area);
      } catch (error) {
        console.error('[POS] floor save failed:', error);
      }
      await syncFullState();
    } finally {
      releaseArea(area.id);
    }
    return area.id;
  },

  updateFloorArea(id: string, patch: Partial<FloorArea>): void {
    if (!getState().serverOnline) return;
    changeArea(id, (area) => ({ ...area, ...patch, id }));
  },

  async deleteFloorArea(id: string): Promise<void> {
    if (!getState().serverOnline) return;
    const kept = getState().floorAreas;
    patchState({ floorAreas: kept.filter((a) => a.id !== id) });
    try {
      await apiSend(`/api/floor/areas/${encodeURIComponent(id)}`, 'DELETE');
      await syncFullState();
    } catch (error) {
      console.error('[POS] floor area delete failed:', error);
      patchState({ floorAreas: kept });
    }
  },

  setFloorAreaImage(id: string, imageId: string | null): void {
    if (!getState().serverOnline) return;
    changeArea(id, (area) => ({ ...area, imageId }));
  },

  addFloorPin(areaId: string, pin: Omit<FloorTablePin, 'id' | 'areaId'>): string | null {
    if (!getState().serverOnline) return null;
    if (!getState().floorAreas.some((a) => a.id === areaId)) return null;
    const id = `pin-${Date.now()}-${Math.random().toString(36).slice(2, 5)}`;
    changeArea(areaId, (area) => ({ ...area, pins: [...area.pins, { ...pin, id, areaId } as FloorTablePin] }));
    return id;
  },

  updateFloorPin(areaId: string, pinId: string, patch: Partial<FloorTablePin>): void {
    if (!getState().serverOnline) return;
    changeArea(areaId, (area) => ({
      ...area,
      pins: area.pins.map((p) => (p.id === pinId ? { ...p, ...patch } : p)),
    }));
  },

  deleteFloorPin(areaId: string, pinId: string): void {
    if (!getState().serverOnline) return;
    changeArea(areaId, (area) => ({ ...area, pins: area.pins.filter((p) => p.id !== pinId) }));
  },

  async completeOnboarding(settings: Record<string, unknown>, adminPin: string): Promise<void> {
    const body: Record<string, unknown> = { settings };
    if (adminPin) body.admin_pin = adminPin;
    const reply = await apiSend<{ settings?: Record<string, unknown>; revision?: number }>(
      '/api/onboarding/complete',
      'POST',
      body,
    );
    patchState({
      settings: normalizeSettings({ ...getState().settings, ...(reply.settings ?? settings) }),
      ...(typeof reply.revision === 'number' ? { revision: reply.revision } : {}),
    });
  },

  async savePaymentSettings(body: Record<string, unknown>): Promise<void> {
    await apiSend('/api/payment-settings', 'PUT', body);
    await actions.refreshPaymentSettings();
  },

  async refreshPaymentSettings(): Promise<void> {
    if (!getToken()) return;
    const reply = await apiGetJson<{ payment_settings?: object }>('/api/payment-settings', { headers: authHeaders() });
    patchState({ merchantPaymentSettings: { ...defaultPaymentSettings(), ...(reply.payment_settings ?? {}) } });
  },

  async recordOrder(body: Record<string, unknown>): Promise<void> {
    await apiSend('/api/orders/record', 'POST', body);
    await syncFullState();
  },

  fetchTelegramLinkStatus(): Promise<Record<string, unknown>> {
    return apiGetJson('/api/telegram/link/status', { headers: authHeaders() });
  },

  // Backups carry floor photos and run to megabytes: longer limits, and a slow
  // transfer does not mark a working host offline.
  async fetchBackupText(): Promise<string> {
    const reply = await apiGetJson('/api/backup/export', {
      headers: authHeaders(),
      timeoutMs: 60000,
      markOffline: false,
    });
    return JSON.stringify(reply, null, 2);
  },

  async restoreBackup(text: string): Promise<boolean> {
    try {
      const body = JSON.parse(text);
      await apiSend('/api/backup/import', 'POST', body, { timeoutMs: 120000, markOffline: false });
      await syncFullState();
      return true;
    } catch {
      return false;
    }
  },

  async resetShopData(): Promise<boolean> {
    try {
      await apiSend('/api/reset', 'POST', {});
      patchState({ cart: [], cartTableNumber: null });
      await syncFullState();
      return true;
    } catch {
      return false;
    }
  },
};

// Test support.
export function resetActionsForTests(): void {
  pendingPatch = {};
  if (patchTimer !== null) clearTimeout(patchTimer);
  patchTimer = null;
  for (const save of scheduledSaves.values()) clearTimeout(save.timer);
  scheduledSaves.clear();
}

export type Actions = typeof actions;
