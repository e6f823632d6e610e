// The floor plan: each area's photo with its tables coloured by their live
// state, the table suggested for an arriving party, and the actions of a
// table; administrators also draw the plan here in edit mode.
import { ReturnLink } from '../../../components/ReturnLink';
import { Camera, Eye, Pencil, Plus, Upload } from 'lucide-react';
import { useEffect, useMemo, useState, type ChangeEvent, type ReactNode } from 'react';
import { ToastBar } from '../../../components/ToastBar';
import { useToast } from '../../../components/useToast';
import { WindowButtons } from '../../../components/WindowButtons';
import { withHostFailure } from '../../../lib/failures';
import { navigate } from '../../../lib/router';
import { cartActions } from '../../../state/cart';
import type { FloorTablePin } from '../../../state/model';
import { canPayOrder } from '../../../state/orderStatus';
import { currentUser, useStore } from '../../../state/store';
import { useActiveOrders } from '../../../sync/activeOrders';
import { payOrder, setOrderStatus } from '../../../sync/orderCalls';
import {
  addFloorArea,
  addFloorPin,
  deleteFloorArea,
  deleteFloorPin,
  setFloorAreaImage,
  updateFloorArea,
  updateFloorPin,
  uploadFloorImage,
} from '../calls';
import {
  lastUseByTable,
  newTablePin,
  nextFreeTableNumber,
  ordersByTable,
  pinStates,
  suggestTable,
  tableLook,
  tableStates,
} from '../model';
import { shrinkPhoto, usePhotoCache } from '../photos';
import { AreaTabs } from '../views/AreaTabs';
import { FloorPlan, type PlanPosition } from '../views/FloorPlan';
import { PinEditor } from '../views/PinEditor';
import { TablePopup, type TableAction } from '../views/TablePopup';

function Header({ children }: { children?: ReactNode }) {
  return (
    <header className="mb-3 flex flex-wrap items-center gap-2" data-drag-region>
      <ReturnLink to="/">Retour</ReturnLink>
      <h1 className="native-page-title">Salle</h1>
      <div className="flex-1" />
      {children}
      <WindowButtons />
    </header>
  );
}

const roundButton = 'flex h-8 w-8 items-center justify-center rounded-full border border-black/10 bg-white text-lg';

function startSale(tableNumber: number): void {
  cartActions.setCartTableNumber(tableNumber);
  navigate('/');
}

export default function Floor() {
  const areas = useStore((s) => s.floorAreas);
  const completed = useStore((s) => s.orders);
  const serverOnline = useStore((s) => s.serverOnline);
  const user = useStore((s) => currentUser(s));
  const isAdmin = user?.role === 'admin';
  const active = useActiveOrders();
  const toast = useToast();

  const [selectedAreaId, setSelectedAreaId] = useState<string | null>(null);
  const [editMode, setEditMode] = useState(false);
  const [selectedPinId, setSelectedPinId] = useState<string | null>(null);
  const [popupPinId, setPopupPinId] = useState<string | null>(null);
  const [partySize, setPartySize] = useState(2);
  const [uploading, setUploading] = useState(false);
  const [, setMinute] = useState(() => Math.floor(Date.now() / 60000));

  // Ages are drawn afresh once a minute.
  useEffect(() => {
    const timer = setInterval(() => setMinute(Math.floor(Date.now() / 60000)), 60000);
    return () => clearInterval(timer);
  }, []);

  const area = areas.find((a) => a.id === selectedAreaId) ?? areas[0] ?? null;
  useEffect(() => {
    if ((area?.id ?? null) !== selectedAreaId) {
      setSelectedAreaId(area?.id ?? null);
      setSelectedPinId(null);
    }
  }, [area?.id, selectedAreaId]);

  const { oldest, newest } = useMemo(() => ordersByTable(active), [active]);
  const states = useMemo(() => pinStates(areas, oldest), [areas, oldest]);
  const lastUse = useMemo(() => lastUseByTable(completed), [completed]);
  const suggestion = useMemo(() => suggestTable(areas, states, lastUse, partySize), [areas, states, lastUse, partySize]);
  const photos = usePhotoCache(area?.imageId ?? null, areas);

  const selectArea = (id: string) => {
    setSelectedAreaId(id);
    setSelectedPinId(null);
  };

  const createArea = () => {
    const id = addFloorArea('Floor');
    if (id === '') return;
    selectArea(id);
    setEditMode(true);
  };

  const onPinClick = (pin: FloorTablePin) => {
    if (editMode) {
      setSelectedPinId((id) => (id === pin.id ? null : pin.id));
      return;
    }
    if (states.get(pin.id) === 'free') startSale(pin.tableNumber);
    else setPopupPinId(pin.id);
  };

  const onPlace = (at: PlanPosition) => {
    if (!area) return;
    const id = addFloorPin(area.id, newTablePin(nextFreeTableNumber(areas), at.x, at.y));
    if (id) setSelectedPinId(id);
  };

  const onMove = (pin: FloorTablePin, at: PlanPosition) => {
    if (area) updateFloorPin(area.id, pin.id, at);
  };

  const popupPin = area?.pins.find((p) => p.id === popupPinId) ?? null;

  const onTableAction = async (pin: FloorTablePin, action: TableAction) => {
    setPopupPinId(null);
    const order = newest.get(pin.tableNumber);
    if (action === 'add' || action === 'cash') {
      startSale(pin.tableNumber);
    } else if (action === 'bill') {
      const sent = order ? await setOrderStatus(order.id, 'need_payment') : null;
      if (!sent?.result) toast.show(withHostFailure('Echec', sent?.failure), false);
    } else if (action === 'card') {
      // Only an order the sell screen could pay: the newest order of the table
      // may still be cooking while an older one asks for the bill.
      const paid = order && canPayOrder(order.status) ? await payOrder(order.id, 'card', user?.id ?? null) : null;
      if (!paid?.result) toast.show(withHostFailure('Echec paiement', paid?.failure), false);
    }
  };

  const onPhoto = async (e: ChangeEvent<HTMLInputElement>) => {
    const file = e.target.files?.[0];
    e.target.value = '';
    if (!file || !area) return;
    setUploading(true);
    try {
      const photo = await shrinkPhoto(file);
      const imageId = await uploadFloorImage(area.id, photo);
      if (area.imageId) photos.drop(area.imageId);
      photos.put(imageId, photo);
      setFloorAreaImage(area.id, imageId);
      toast.show('Photo saved');
    } catch (error) {
      console.error('[floor] photo upload failed:', error);
      toast.show(withHostFailure('Failed to save photo', error), false);
    } finally {
      setUploading(false);
    }
  };

  const modeButton = isAdmin && (
    <button
      type="button"
      disabled={!serverOnline}
      className={`flex items-center gap-1.5 rounded-full px-4 py-2 text-sm disabled:opacity-50 ${editMode ? 'bg-[#111] text-white' : 'border border-black/10 bg-white'}`}
      onClick={() => {
        setEditMode((on) => !on);
        setSelectedPinId(null);
        setPopupPinId(null);
      }}
    >
      {editMode ? <Eye size={16} /> : <Pencil size={16} />}
      {editMode ? 'Live' : 'Edit'}
    </button>
  );

  const statusBar = <ToastBar status={toast.status} />;

  if (areas.length === 0 || !area) {
    return (
      <div className="native-page" data-screen="Floor">
        <Header />
        <div className="mt-24 flex flex-col items-center gap-4 text-neutral-500">
          <p>Aucune salle.</p>
          {isAdmin && (
            <button
              type="button"
              disabled={!serverOnline}
              className="flex items-center gap-2 rounded-full bg-[#111] px-5 py-2.5 text-white disabled:opacity-50"
              onClick={createArea}
            >
              <Plus size={16} />
              Creer la salle
            </button>
          )}
        </div>
        {statusBar}
      </div>
    );
  }

  const selectedPin = editMode ? (area.pins.find((p) => p.id === selectedPinId) ?? null) : null;
  const photoUrl = photos.url(area.imageId);
  const photoInputs = uploading || !serverOnline;

  return (
    <div className="native-page pb-16" data-screen="Floor">
      <Header>
        {!editMode && (
          <div className="flex items-center gap-2 text-sm">
            <span className="text-neutral-500">
              <bdi>Pers.</bdi>
            </span>
            <button type="button" aria-label="Pers. -" className={roundButton} onPointerDown={() => setPartySize((n) => Math.max(1, n - 1))}>
              −
            </button>
            <span className="w-6 text-center font-bold" data-testid="party-size">
              {partySize}
            </span>
            <button type="button" aria-label="Pers. +" className={roundButton} onPointerDown={() => setPartySize((n) => Math.min(20, n + 1))}>
              +
            </button>
            {suggestion && (
              <span className="rounded-full bg-white px-3 py-1 shadow-sm" data-testid="suggestion">
                <bdi>
                  Table <b>{suggestion.tableNumber}</b>
                </bdi>
              </span>
            )}
          </div>
        )}
        {modeButton}
        <ReturnLink to="/settings">Reglages</ReturnLink>
      </Header>
      <AreaTabs
        areas={areas}
        selectedId={area.id}
        editMode={editMode}
        onSelect={selectArea}
        onRename={(id, name) => updateFloorArea(id, { name })}
        onDelete={(id) => void deleteFloorArea(id)}
        onAdd={createArea}
      />
      {editMode && (
        <div className="my-2 flex flex-wrap items-center gap-2 text-sm">
          <label className={`flex cursor-pointer items-center gap-1.5 rounded-full border border-black/10 bg-white px-4 py-2 ${photoInputs ? 'pointer-events-none opacity-50' : ''}`}>
            <Upload size={16} />
            {uploading ? 'Uploading…' : 'Upload photo'}
            <input type="file" accept="image/*" className="hidden" disabled={photoInputs} onChange={(e) => void onPhoto(e)} />
          </label>
          <label className={`flex cursor-pointer items-center gap-1.5 rounded-full border border-black/10 bg-white px-4 py-2 ${photoInputs ? 'pointer-events-none opacity-50' : ''}`}>
            <Camera size={16} />
            Take photo
            <input type="file" accept="image/*" capture="environment" className="hidden" disabled={photoInputs} onChange={(e) => void onPhoto(e)} />
          </label>
          <span className="text-neutral-500">{area.imageId ? 'Click image to add tables · drag to move' : 'Upload a photo first'}</span>
        </div>
      )}
      <div className="mt-2">
        <FloorPlan
          area={area}
          photoUrl={photoUrl}
          editMode={editMode}
          states={states}
          tableOrders={newest}
          suggestedPinId={suggestion?.pinId ?? null}
          selectedPinId={selectedPinId}
          onPinClick={onPinClick}
          onPlace={onPlace}
          onMove={onMove}
        />
      </div>
      {selectedPin && (
        <PinEditor
          pin={selectedPin}
          onChange={(patch) => updateFloorPin(area.id, selectedPin.id, patch)}
          onDelete={() => {
            deleteFloorPin(area.id, selectedPin.id);
            setSelectedPinId(null);
          }}
          onClose={() => setSelectedPinId(null)}
        />
      )}
      {!editMode && area.pins.length > 0 && (
        <div className="mt-3 flex flex-wrap gap-4 text-sm" data-testid="legend">
          {tableStates.map((state) => (
            <span key={state} className="flex items-center gap-1.5">
              <span className="h-3 w-3 rounded-full" style={{ background: tableLook[state].colour }} />
              {tableLook[state].label}
            </span>
          ))}
        </div>
      )}
      {editMode && !area.imageId && (
        <p className="mt-3 text-sm text-neutral-500">
          Upload a restaurant photo above, then click anywhere on the image to place a table pin.
        </p>
      )}
      {!editMode && popupPin && (
        <TablePopup
          pin={popupPin}
          state={states.get(popupPin.id) ?? 'free'}
          order={newest.get(popupPin.tableNumber)}
          onAction={(action) => void onTableAction(popupPin, action)}
          onClose={() => setPopupPinId(null)}
        />
      )}
      {statusBar}
    </div>
  );
}
