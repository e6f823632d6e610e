// The product editor: a working copy of one product with its modifier groups,
// taken when the editor opens and saved whole. Later store updates leave the
// copy alone, except the stock quantity: unless it was edited here, the
// store's current quantity is sent, so sales made meanwhile are kept. A
// picture left as it was goes back as the address the host gave it, which the
// host turns back into the stored picture.
import { Plus, X } from 'lucide-react';
import { useMemo, useRef, useState } from 'react';
import { Dialog } from '../../../components/Dialog';
import { NumberField } from '../../../components/NumberField';
import { pictureSource } from '../../../components/ProductImage';
import { categoryLabel } from '../../../components/texts';
import { withHostFailure } from '../../../lib/failures';
import type { Product } from '../../../state/defaults';
import type { ModifierGroup, ModifierOption } from '../../../state/model';
import { getState, useStore } from '../../../state/store';
import { saveProductFull } from '../calls';
import { shrinkPicture } from '../picture';
import type { ProductsTexts } from '../texts';

type DraftGroup = Omit<ModifierGroup, 'product_id'>;

interface Draft {
  id: string;
  name: string;
  // null while the price field is empty.
  price: number | null;
  category: string;
  image: string | null;
  trackStock: boolean;
  stockQty: number;
  lowStockAt: number;
  groups: DraftGroup[];
}

function draftOf(product: Product | null, groups: ModifierGroup[]): Draft {
  const id = product?.id ?? `p${Date.now()}`;
  return {
    id,
    name: product?.name ?? '',
    price: product ? product.price : null,
    category: product?.category ?? '',
    image: product?.image || null,
    trackStock: product?.trackStock ?? false,
    stockQty: product?.stockQty ?? 0,
    lowStockAt: product?.lowStockAt ?? 0,
    groups: groups
      .filter((g) => g.product_id === id)
      .map((g) => ({
        id: g.id,
        name: g.name,
        type: g.type,
        required: g.required,
        options: g.options.map((o) => ({ id: o.id, name: o.name, price_delta: o.price_delta })),
      })),
  };
}

// Option names already used anywhere in the catalogue, first seen first.
function optionNameSuggestions(groups: ModifierGroup[]): string[] {
  const names: string[] = [];
  for (const group of groups) {
    for (const option of group.options ?? []) {
      if (option.name && !names.includes(option.name)) names.push(option.name);
    }
  }
  return names;
}

// A stock count: a number of at least 0, an empty entry counting as 0. A
// fraction is kept as typed: the host, which counts whole units, refuses it.
function StockField({ label, value, onChange }: { label: string; value: number; onChange: (value: number) => void }) {
  return (
    <label className="flex items-center gap-1 text-sm">
      {label}
      <NumberField
        inputMode="numeric"
        aria-label={label}
        value={value}
        empty={0}
        onChange={(typed) => onChange(Math.max(0, typed))}
        className="w-20 rounded-lg border border-black/10 px-2 py-1"
      />
    </label>
  );
}

export function ProductEditor({
  product,
  texts: t,
  onClose,
  onMessage,
}: {
  product: Product | null;
  texts: ProductsTexts;
  onClose: () => void;
  onMessage: (message: string, ok: boolean) => void;
}) {
  const categories = useStore((s) => s.settings.categories);
  const language = useStore((s) => s.settings.language);
  const online = useStore((s) => s.serverOnline);
  const storeGroups = useStore((s) => s.modifierGroups);
  const [draft, setDraft] = useState<Draft>(() => draftOf(product, getState().modifierGroups));
  const [stockTouched, setStockTouched] = useState(false);
  const [saving, setSaving] = useState(false);
  const fileInput = useRef<HTMLInputElement>(null);
  const suggestions = useMemo(() => optionNameSuggestions(storeGroups).slice(0, 8), [storeGroups]);

  const editing = product !== null;
  const blocked = !draft.name.trim() || draft.price === null || !draft.category || saving || !online;
  const change = (patch: Partial<Draft>) => setDraft((d) => ({ ...d, ...patch }));
  const changeGroup = (index: number, patch: Partial<DraftGroup>) =>
    setDraft((d) => ({ ...d, groups: d.groups.map((g, i) => (i === index ? { ...g, ...patch } : g)) }));
  const changeOption = (groupIndex: number, optionIndex: number, patch: Partial<ModifierOption>) =>
    setDraft((d) => ({
      ...d,
      groups: d.groups.map((g, i) =>
        i === groupIndex ? { ...g, options: g.options.map((o, j) => (j === optionIndex ? { ...o, ...patch } : o)) } : g,
      ),
    }));

  const save = async () => {
    if (blocked || draft.price === null) return;
    const current = getState().products.find((p) => p.id === draft.id);
    const productOut: Product = {
      id: draft.id,
      name: draft.name.trim(),
      price: draft.price,
      category: draft.category,
      image: draft.image ?? '',
      trackStock: draft.trackStock,
      stockQty: stockTouched || !current ? draft.stockQty : current.stockQty,
      lowStockAt: draft.lowStockAt,
    };
    setSaving(true);
    try {
      await saveProductFull(
        productOut,
        draft.groups.map((g) => ({ ...g, product_id: draft.id })),
      );
      onMessage(editing ? t.updated : t.added, true);
      onClose();
    } catch (error) {
      onMessage(withHostFailure(t.saveFailed, error), false);
    } finally {
      setSaving(false);
    }
  };

  const choosePicture = async (file: File | undefined) => {
    if (!file) return;
    try {
      change({ image: await shrinkPicture(file) });
    } catch {
      // A file that cannot even be read changes nothing.
    }
  };

  const input = 'w-full rounded-xl border border-black/10 bg-white px-3 py-2 text-[15px]';
  return (
    <Dialog
      onClose={onClose}
      closeOnBackdrop={false}
      backdropClassName="z-50 flex items-center justify-center p-4"
      aria-label={editing ? t.editProduct : t.newProduct}
      className="flex w-full max-w-[820px] justify-center"
    >
      <div className="max-h-[90vh] w-full max-w-[820px] overflow-y-auto rounded-2xl bg-[#fffdf8] p-5 shadow-xl">
        <div className="mb-4 flex items-center justify-between">
          <h2 className="text-[18px] font-semibold">{editing ? t.editProduct : t.newProduct}</h2>
          <button type="button" aria-label="Close" onClick={onClose} className="text-neutral-400">
            <X size={20} aria-hidden />
          </button>
        </div>
        <div className="flex flex-col gap-5 sm:flex-row">
          <button
            type="button"
            data-testid="picture"
            onClick={() => fileInput.current?.click()}
            className="flex h-44 w-44 shrink-0 flex-col items-center justify-center overflow-hidden rounded-2xl border-2 border-dashed border-black/15 bg-white text-neutral-500"
          >
            {draft.image ? (
              <img src={pictureSource(draft.image)} alt={draft.name} className="h-full w-full object-contain" />
            ) : (
              <>
                <Plus size={28} aria-hidden />
                <span className="text-[13px]">{t.image}</span>
              </>
            )}
          </button>
          <input
            ref={fileInput}
            type="file"
            accept="image/*"
            className="hidden"
            onChange={(e) => {
              void choosePicture(e.target.files?.[0]);
              e.target.value = '';
            }}
          />
          <div className="min-w-0 flex-1 space-y-3">
            <input className={input} placeholder={t.name} value={draft.name} onChange={(e) => change({ name: e.target.value })} />
            <NumberField
              className={input}
              placeholder={t.price}
              value={draft.price}
              empty={null}
              onChange={(price) => change({ price })}
            />
            <select className={input} value={draft.category} onChange={(e) => change({ category: e.target.value })}>
              <option value="">{t.selectCategory}</option>
              {categories.map((c) => (
                <option key={c} value={c}>
                  {categoryLabel(c, language)}
                </option>
              ))}
            </select>
            <div className="flex flex-wrap items-center gap-2">
              <span className="text-[14px] text-neutral-600">{t.stock}</span>
              {[false, true].map((on) => (
                <button
                  key={String(on)}
                  type="button"
                  aria-pressed={draft.trackStock === on}
                  onClick={() => change({ trackStock: on })}
                  className={`rounded-full px-3 py-1 text-sm ${draft.trackStock === on ? 'bg-[#111] text-white' : 'border border-black/10 bg-white'}`}
                >
                  {on ? t.on : t.off}
                </button>
              ))}
              {draft.trackStock && (
                <>
                  <StockField
                    label={t.qty}
                    value={draft.stockQty}
                    onChange={(stockQty) => {
                      setStockTouched(true);
                      change({ stockQty });
                    }}
                  />
                  <StockField label={t.lowAt} value={draft.lowStockAt} onChange={(lowStockAt) => change({ lowStockAt })} />
                </>
              )}
            </div>

            <div className="border-t border-black/10 pt-3">
              <div className="mb-2 flex items-center justify-between">
                <h3 className="font-semibold">{t.modifiers}</h3>
                <button
                  type="button"
                  onClick={() =>
                    change({
                      groups: [...draft.groups, { id: `mg${Date.now()}`, name: '', type: 'single', required: false, options: [] }],
                    })
                  }
                  className="rounded-full border border-black/10 bg-white px-3 py-1 text-sm"
                >
                  {`+ ${t.addGroup}`}
                </button>
              </div>
              {draft.groups.length === 0 && <p className="text-sm text-neutral-500">{t.noModifiers}</p>}
              {draft.groups.map((group, gi) => (
                <div key={group.id} className="mb-3 space-y-2 rounded-xl border border-black/10 bg-white p-3">
                  <div className="flex items-center gap-2">
                    <input
                      className="min-w-0 flex-1 rounded-lg border border-black/10 px-2 py-1.5 text-sm"
                      placeholder={t.groupName}
                      value={group.name}
                      onChange={(e) => changeGroup(gi, { name: e.target.value })}
                    />
                    <button
                      type="button"
                      onClick={() => changeGroup(gi, { type: group.type === 'single' ? 'multi' : 'single' })}
                      className="h-8 w-8 rounded-lg border border-black/10 text-sm"
                    >
                      {group.type === 'single' ? '1' : '✓'}
                    </button>
                    <button
                      type="button"
                      title={t.required}
                      aria-pressed={group.required}
                      onClick={() => changeGroup(gi, { required: !group.required })}
                      className={`rounded-lg px-2 py-1.5 text-sm ${group.required ? 'bg-[#111] text-white' : 'border border-black/10'}`}
                    >
                      {t.required}
                    </button>
                    <button
                      type="button"
                      aria-label={`${t.delete} ${group.name}`}
                      onClick={() => change({ groups: draft.groups.filter((_, i) => i !== gi) })}
                      className="text-neutral-400"
                    >
                      <X size={18} aria-hidden />
                    </button>
                  </div>
                  {group.options.map((option, oi) => (
                    <div key={option.id}>
                      <div className="flex items-center gap-2">
                        <input
                          className="min-w-0 flex-1 rounded-lg border border-black/10 px-2 py-1.5 text-sm"
                          placeholder={t.optionName}
                          value={option.name}
                          onChange={(e) => changeOption(gi, oi, { name: e.target.value })}
                        />
                        <span className="text-sm text-neutral-500">+</span>
                        <NumberField
                          placeholder="0"
                          value={option.price_delta}
                          empty={0}
                          onChange={(price_delta) => changeOption(gi, oi, { price_delta })}
                          className="w-20 rounded-lg border border-black/10 px-2 py-1.5 text-sm"
                        />
                        <button
                          type="button"
                          aria-label={`${t.delete} ${option.name}`}
                          onClick={() => changeGroup(gi, { options: group.options.filter((_, j) => j !== oi) })}
                          className="text-neutral-400"
                        >
                          <X size={16} aria-hidden />
                        </button>
                      </div>
                      {option.name === '' && suggestions.length > 0 && (
                        <div className="mt-1 flex flex-wrap gap-1">
                          {suggestions.map((name) => (
                            <button
                              key={name}
                              type="button"
                              onClick={() => changeOption(gi, oi, { name })}
                              className="rounded-full bg-neutral-100 px-2 py-0.5 text-[12px]"
                            >
                              {name}
                            </button>
                          ))}
                        </div>
                      )}
                    </div>
                  ))}
                  <button
                    type="button"
                    onClick={() =>
                      changeGroup(gi, { options: [...group.options, { id: `mo${Date.now()}`, name: '', price_delta: 0 }] })
                    }
                    className="text-sm text-neutral-600"
                  >
                    {`+ ${t.addOption}`}
                  </button>
                </div>
              ))}
            </div>

            <div className="flex justify-end gap-2 pt-2">
              <button type="button" onClick={onClose} className="rounded-full border border-black/10 bg-white px-4 py-2 text-sm">
                {t.cancel}
              </button>
              <button
                type="button"
                disabled={blocked}
                onClick={() => void save()}
                className="rounded-full bg-[#111] px-5 py-2 text-sm text-white disabled:opacity-50"
              >
                {saving ? t.saving : !online ? t.disconnected : editing ? t.saveChanges : t.addProduct}
              </button>
            </div>
          </div>
        </div>
      </div>
    </Dialog>
  );
}
