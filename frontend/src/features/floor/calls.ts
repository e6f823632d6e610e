// The floor plan's calls. Changes show at once; an area's changes are saved
// whole 250 ms after the last one, and loads keep this page's copy until then.
// A save the host refuses lets go of that copy, so the sync after it shows the
// host's plan. A save or deletion the host did not store is told by the
// page-wide notice: it may fail after the person left the screen.
import { apiRequest, apiSend, authHeaders } from '../../lib/api';
import { tellNotSaved } from '../../lib/notice';
import type { FloorArea, FloorTablePin } from '../../state/model';
import { getState, patchState } from '../../state/store';
import { holdArea, releaseArea } from '../../sync/floorHolds';
import { syncFullState } from '../../sync/loads';
import type { NewTablePin } from './model';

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

// Sends a held area, then loads the full state. The hold ends before that load
// when the host refused the area, so the load puts the host's copy back; after
// a stored save it ends once the load has landed.
async function saveArea(area: FloorArea): Promise<void> {
  let held = true;
  try {
    await putFloorArea(area);
  } catch (error) {
    console.error('[POS] floor save failed:', error);
    tellNotSaved(error);
    releaseArea(area.id, false);
    held = false;
  }
  try {
    await syncFullState();
  } finally {
    if (held) releaseArea(area.id, true);
  }
}

function scheduleAreaSave(area: FloorArea): void {
  if (!getState().serverOnline) return;
  const existing = scheduledSaves.get(area.id);
  if (existing) clearTimeout(existing.timer);
  else holdArea(area.id);
  const timer = setTimeout(() => {
    scheduledSaves.delete(area.id);
    void saveArea(area);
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

// Shows a new area at once and saves it straight away; the id, or "" offline.
export function addFloorArea(name: string): string {
  if (!getState().serverOnline) return '';
  const area: FloorArea = { id: `area-${Date.now()}`, name: name.trim() || 'Area', imageId: null, pins: [] };
  patchState({ floorAreas: [...getState().floorAreas, area] });
  holdArea(area.id);
  void saveArea(area);
  return area.id;
}

export function updateFloorArea(id: string, patch: Partial<FloorArea>): void {
  if (!getState().serverOnline) return;
  changeArea(id, (area) => ({ ...area, ...patch, id }));
}

export async function deleteFloorArea(id: string): Promise<void> {
  if (!getState().serverOnline) return;
  // A save still waiting for its timer would put the deleted area back.
  const scheduled = scheduledSaves.get(id);
  if (scheduled) {
    clearTimeout(scheduled.timer);
    scheduledSaves.delete(id);
    releaseArea(id, false);
  }
  const kept = getState().floorAreas;
  patchState({ floorAreas: kept.filter((a) => a.id !== id) });
  try {
    await apiSend(`/api/floor/areas/${encodeURIComponent(id)}`, 'DELETE');
    await syncFullState();
  } catch (error) {
    console.error('[POS] floor area delete failed:', error);
    tellNotSaved(error);
    patchState({ floorAreas: kept });
    if (scheduled) scheduleAreaSave(scheduled.area);
  }
}

export function setFloorAreaImage(id: string, imageId: string | null): void {
  if (!getState().serverOnline) return;
  changeArea(id, (area) => ({ ...area, imageId }));
}

export function addFloorPin(areaId: string, pin: NewTablePin): string | null {
  if (!getState().serverOnline) return null;
  if (!getState().floorAreas.some((a) => a.id === areaId)) return null;
  const id = `pin-${Date.now()}-${Math.random().toString(36).slice(2, 5)}`;
  changeArea(areaId, (area) => ({ ...area, pins: [...area.pins, { ...pin, id, areaId } as FloorTablePin] }));
  return id;
}

export function updateFloorPin(areaId: string, pinId: string, patch: Partial<FloorTablePin>): void {
  if (!getState().serverOnline) return;
  changeArea(areaId, (area) => ({
    ...area,
    pins: area.pins.map((p) => (p.id === pinId ? { ...p, ...patch } : p)),
  }));
}

export function deleteFloorPin(areaId: string, pinId: string): void {
  if (!getState().serverOnline) return;
  changeArea(areaId, (area) => ({ ...area, pins: area.pins.filter((p) => p.id !== pinId) }));
}

// An area photo: the picture sent as it is, answered by its new id.
export async function uploadFloorImage(areaId: string, photo: Blob): Promise<string> {
  const response = await apiRequest('/api/floor/images', {
    method: 'POST',
    write: true,
    headers: authHeaders({ 'Content-Type': photo.type || 'image/jpeg', 'x-area-id': areaId }),
    body: photo,
  });
  const reply = (await response.json()) as { imageId?: unknown };
  if (typeof reply.imageId !== 'string' || reply.imageId === '') throw new Error('Image upload response missing imageId');
  return reply.imageId;
}

// A stored area photo. A failure does not mark the host offline.
export async function loadFloorImage(imageId: string): Promise<Blob> {
  const response = await apiRequest(`/api/floor/images/${encodeURIComponent(imageId)}`, {
    headers: authHeaders(),
    markOffline: false,
  });
  return response.blob();
}

// Test support.
export function resetFloorSavesForTests(): void {
  for (const save of scheduledSaves.values()) clearTimeout(save.timer);
  scheduledSaves.clear();
}
