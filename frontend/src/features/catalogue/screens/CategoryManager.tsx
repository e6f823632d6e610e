// The category manager: the shop's category list, with a confirmed removal
// and an input that refuses a name already listed in any letter case (said
// inside the dialog, which covers the screen's status line).
import { Plus, Trash, X } from 'lucide-react';
import { useState } from 'react';
import { Dialog } from '../../../components/Dialog';
import { categoryLabel } from '../../../components/texts';
import { useToast } from '../../../components/useToast';
import { useStore } from '../../../state/store';
import { addCategory, removeCategory } from '../calls';
import type { ProductsTexts } from '../texts';

export function CategoryManager({
  texts: t,
  onClose,
  onMessage,
}: {
  texts: ProductsTexts;
  onClose: () => void;
  onMessage: (message: string, ok: boolean) => void;
}) {
  const categories = useStore((s) => s.settings.categories);
  const language = useStore((s) => s.settings.language);
  const [confirming, setConfirming] = useState<string | null>(null);
  const [name, setName] = useState('');
  const refusal = useToast();

  const add = () => {
    const trimmed = name.trim();
    if (!trimmed) return;
    if (categories.some((c) => c.toLowerCase() === trimmed.toLowerCase())) {
      refusal.show(t.categoryExists, false);
      return;
    }
    refusal.clear();
    addCategory(trimmed);
    onMessage(t.categoryAdded(trimmed), true);
    setName('');
  };

  return (
    <Dialog
      onClose={onClose}
      closeOnBackdrop={false}
      backdropClassName="z-50 flex items-center justify-center p-4"
      aria-label={t.categories}
      className="w-full max-w-sm rounded-2xl bg-[#fffdf8] p-5 shadow-xl"
    >
      <div className="mb-3 flex items-center justify-between">
        <h2 className="text-[17px] font-semibold">{t.categories}</h2>
        <button type="button" aria-label="Close" onClick={onClose} className="text-neutral-400">
          <X size={20} aria-hidden />
        </button>
      </div>
      {categories.length === 0 && <p className="py-2 text-sm text-neutral-500">No categories yet</p>}
      <ul className="divide-y divide-black/5">
        {categories.map((category) => (
          <li key={category} className="flex items-center justify-between gap-2 py-2">
            <span>{categoryLabel(category, language)}</span>
            {confirming === category ? (
              <span className="flex gap-1">
                <button
                  type="button"
                  onClick={() => {
                    removeCategory(category);
                    setConfirming(null);
                    onMessage(t.categoryRemoved(category), true);
                  }}
                  className="rounded-full bg-red-600 px-3 py-1 text-sm text-white"
                >
                  {t.delete}
                </button>
                <button
                  type="button"
                  onClick={() => setConfirming(null)}
                  className="rounded-full border border-black/10 px-3 py-1 text-sm"
                >
                  {t.cancel}
                </button>
              </span>
            ) : (
              <button
                type="button"
                aria-label={`Remove ${category}`}
                onClick={() => setConfirming(category)}
                className="text-neutral-400"
              >
                <Trash size={16} aria-hidden />
              </button>
            )}
          </li>
        ))}
      </ul>
      <div className="mt-3 flex gap-2">
        <input
          value={name}
          placeholder="New category…"
          onChange={(e) => setName(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === 'Enter') add();
          }}
          className="min-w-0 flex-1 rounded-full border border-black/10 bg-white px-4 py-2 text-sm"
        />
        <button
          type="button"
          aria-label="Add category"
          disabled={!name.trim()}
          onClick={add}
          className="flex h-9 w-9 items-center justify-center rounded-full bg-[#111] text-white disabled:opacity-40"
        >
          <Plus size={18} aria-hidden />
        </button>
      </div>
      {refusal.status && (
        <p role="alert" className="mt-2 text-[13px] text-red-600">
          {refusal.status.msg}
        </p>
      )}
    </Dialog>
  );
}
