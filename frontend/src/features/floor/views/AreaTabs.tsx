// The area tabs. In edit mode a double-click renames an area, the selected tab
// can be deleted when there are others, and a last button adds an area.
import { Plus, X } from 'lucide-react';
import { useState } from 'react';
import type { FloorArea } from '../../../state/model';

interface Props {
  areas: FloorArea[];
  selectedId: string | null;
  editMode: boolean;
  onSelect: (id: string) => void;
  onRename: (id: string, name: string) => void;
  onDelete: (id: string) => void;
  onAdd: () => void;
}

export function AreaTabs({ areas, selectedId, editMode, onSelect, onRename, onDelete, onAdd }: Props) {
  const [renaming, setRenaming] = useState<{ id: string; text: string } | null>(null);

  const finish = () => {
    if (renaming && renaming.text.trim() !== '') onRename(renaming.id, renaming.text.trim());
    setRenaming(null);
  };

  return (
    <div className="no-scrollbar flex items-center gap-2 overflow-x-auto py-1" data-testid="area-tabs">
      {areas.map((area) => {
        const selected = area.id === selectedId;
        if (editMode && renaming?.id === area.id) {
          return (
            <input
              key={area.id}
              autoFocus
              aria-label="Area name"
              className="w-28 shrink-0 rounded-full border border-black/20 bg-white px-3 py-1.5 text-sm"
              value={renaming.text}
              onChange={(e) => setRenaming({ id: area.id, text: e.target.value })}
              onBlur={finish}
              onKeyDown={(e) => {
                if (e.key === 'Enter') finish();
                if (e.key === 'Escape') setRenaming(null);
              }}
            />
          );
        }
        return (
          <div
            key={area.id}
            className={`flex shrink-0 items-center rounded-full text-sm font-semibold ${selected ? 'bg-[#111] text-white' : 'border border-black/10 bg-white'}`}
          >
            <button
              type="button"
              aria-pressed={selected}
              className="px-4 py-1.5"
              onClick={() => onSelect(area.id)}
              onDoubleClick={() => editMode && setRenaming({ id: area.id, text: area.name })}
            >
              <bdi>{area.name}</bdi>
            </button>
            {editMode && selected && areas.length > 1 && (
              <button
                type="button"
                title="Delete area"
                aria-label="Delete area"
                className="mr-1.5 rounded-full p-1 hover:bg-white/20"
                onClick={() => {
                  if (window.confirm('Delete this area and all its tables?')) onDelete(area.id);
                }}
              >
                <X size={14} />
              </button>
            )}
          </div>
        );
      })}
      {editMode && (
        <button
          type="button"
          className="flex shrink-0 items-center gap-1 rounded-full border border-dashed border-black/30 px-3 py-1.5 text-sm"
          onClick={onAdd}
        >
          <Plus size={14} />
          Area
        </button>
      )}
    </div>
  );
}
