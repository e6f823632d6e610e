// The modifier picker: a product's option groups, required ones always open,
// optional ones folded; confirming hands the chosen options to the caller.
import { useState } from 'react';
import { Amount } from './Amount';
import { Dialog } from './Dialog';
import type { ModifierGroup, SelectedModifier } from '../state/model';
import { canConfirm, chooseOption, deltaTotal, initialSelection, selectedModifiers } from './modifierSelection';

export interface PickerProduct {
  id: string;
  name: string;
  price: number;
}

function signedDelta(delta: number): string {
  return delta > 0 ? `+${delta.toFixed(2)}` : delta.toFixed(2);
}

export function ModifierPicker({
  product,
  groups,
  currency,
  onClose,
  onAdd,
  sand = false,
}: {
  product: PickerProduct;
  groups: ModifierGroup[];
  currency: string;
  onClose: () => void;
  onAdd: (modifiers: SelectedModifier[]) => void;
  // The customer page's sand background instead of white.
  sand?: boolean;
}) {
  const [selection, setSelection] = useState(() => initialSelection(groups));
  const [openGroups, setOpenGroups] = useState<Record<string, boolean>>({});
  const extra = deltaTotal(groups, selection);
  const price = product.price + extra;
  const ready = canConfirm(groups, selection);

  return (
    <Dialog
      onClose={onClose}
      backdropClassName="z-[70] flex items-end justify-center sm:items-center"
      backdropTestId="modifier-picker"
      aria-label={product.name}
      className={`flex max-h-[88vh] w-full animate-sheet-up flex-col rounded-t-3xl shadow-xl sm:max-w-[28rem] sm:animate-fade-in sm:rounded-3xl ${
        sand ? 'bg-[#f2ebd8]' : 'bg-white'
      }`}
    >
      <div className="flex items-start justify-between gap-3 border-b border-black/10 p-5">
        <div className="min-w-0">
          <div className="truncate text-[18px] font-semibold">
            <bdi>{product.name}</bdi>
          </div>
          <div className="text-[14px] text-neutral-600">
            <Amount value={price} currency={currency} />
            {extra > 0 && (
              <span className="ms-1 text-neutral-400">
                <bdi>{`(+${extra.toFixed(2)})`}</bdi>
              </span>
            )}
          </div>
        </div>
        <button
          type="button"
          aria-label="Close"
          className="flex h-9 w-9 shrink-0 items-center justify-center rounded-full bg-black/5 text-[18px]"
          onClick={onClose}
        >
          ×
        </button>
      </div>
      <div className="flex-1 overflow-y-auto p-4">
        {groups.map((group) => {
          const open = group.required || openGroups[group.id] === true;
          const single = group.type === 'single';
          const chosen = selection[group.id] ?? [];
          return (
            <section key={group.id} className="mb-3">
              <button
                type="button"
                className="flex w-full items-center justify-between gap-2 py-2 text-start"
                disabled={group.required}
                onClick={() => setOpenGroups((o) => ({ ...o, [group.id]: !open }))}
              >
                <span className="font-semibold">{group.name}</span>
                {group.required ? (
                  <span className="rounded-full bg-[#111] px-2 py-0.5 text-[11px] font-semibold text-white">
                    Obligatoire
                  </span>
                ) : (
                  <span className="text-[12px] text-neutral-500">{open ? 'Fermer' : 'Options'}</span>
                )}
              </button>
              {open && (
                <div className="flex flex-col gap-1.5">
                  {group.options.map((option) => {
                    const isChosen = chosen.includes(option.id);
                    const delta = Number(option.price_delta) || 0;
                    return (
                      <button
                        key={option.id}
                        type="button"
                        aria-pressed={isChosen}
                        className={`flex items-center gap-3 rounded-xl border px-3 py-2.5 text-start transition ${
                          isChosen ? 'border-[#111] bg-[#111] text-white' : 'border-black/10 bg-white'
                        }`}
                        onClick={() => setSelection((s) => chooseOption(s, group, option.id))}
                      >
                        <span
                          className={`flex h-5 w-5 shrink-0 items-center justify-center border text-[12px] ${
                            single ? 'rounded-full' : 'rounded-md'
                          } ${isChosen ? 'border-white' : 'border-black/30'}`}
                        >
                          {isChosen && (single ? <span className="h-2.5 w-2.5 rounded-full bg-white" /> : '✓')}
                        </span>
                        <span className="flex-1">{option.name}</span>
                        {delta !== 0 && (
                          <span className="text-[13px]">
                            <bdi>{signedDelta(delta)}</bdi>
                          </span>
                        )}
                      </button>
                    );
                  })}
                </div>
              )}
            </section>
          );
        })}
      </div>
      <div className="safe-bottom border-t border-black/10 p-4">
        <button
          type="button"
          disabled={!ready}
          className="h-12 w-full whitespace-pre rounded-full bg-[#111] font-semibold text-white disabled:opacity-40"
          onClick={() => onAdd(selectedModifiers(groups, selection))}
        >
          {'Ajouter  '}
          <Amount value={price} currency={currency} />
        </button>
      </div>
    </Dialog>
  );
}
