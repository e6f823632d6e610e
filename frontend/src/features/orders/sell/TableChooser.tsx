// The cart's table: "Comptoir" for a counter sale, or a table typed on a keypad.
import { Armchair } from 'lucide-react';
import { useState } from 'react';
import { Dialog } from '../../../components/Dialog';
import { NumericKeypad } from '../../../components/NumericKeypad';

// The typed digits as a table: a whole number above 0, else the counter.
export function typedTable(digits: string): number | null {
  const n = Number.parseInt(digits, 10);
  return Number.isFinite(n) && n > 0 ? n : null;
}

export function TableChooser({ table, onChange }: { table: number | null; onChange: (table: number | null) => void }) {
  const [open, setOpen] = useState(false);
  const [digits, setDigits] = useState('');
  const choose = (next: number | null) => {
    onChange(next);
    setOpen(false);
  };
  return (
    <>
      <button
        type="button"
        data-testid="table-chooser"
        className="flex items-center gap-2 rounded-full border border-black/10 bg-white px-4 py-2 text-[14px] font-semibold"
        onClick={() => {
          setDigits(table === null ? '' : String(table));
          setOpen(true);
        }}
      >
        <Armchair size={16} aria-hidden="true" />
        {table === null ? 'Comptoir' : `Table ${table}`}
      </button>
      {open && (
        <Dialog
          onClose={() => setOpen(false)}
          closeOnBackdrop="pointerdown"
          backdropClassName="z-[75] flex items-center justify-center p-4"
          aria-label="Table"
          className="w-full max-w-xs rounded-3xl bg-white p-5 shadow-xl"
        >
          <div className="text-center text-[14px] font-semibold text-neutral-500">Table</div>
          <div className="my-3 text-center font-serif text-[40px] font-semibold" data-testid="table-digits">
            {digits || '-'}
          </div>
          <NumericKeypad value={digits} onChange={setDigits} />
          <div className="mt-4 grid grid-cols-2 gap-2">
            <button
              type="button"
              className="h-12 rounded-full border border-black/10 bg-white font-semibold"
              onPointerDown={(e) => {
                e.preventDefault();
                choose(null);
              }}
            >
              Comptoir
            </button>
            <button
              type="button"
              disabled={digits === ''}
              className="h-12 rounded-full bg-[#111] font-semibold text-white disabled:opacity-40"
              onPointerDown={(e) => {
                e.preventDefault();
                if (digits !== '') choose(typedTable(digits));
              }}
            >
              OK
            </button>
          </div>
        </Dialog>
      )}
    </>
  );
}
