// The products screen: the catalogue as tiles under a category filter, with
// the product editor, the delete confirmation and the category manager. Saved
// changes show once the host's live update has refreshed the store.
import { Tag, Trash } from 'lucide-react';
import { useEffect, useState } from 'react';
import { ProductImage } from '../../../components/ProductImage';
import { ReturnLink } from '../../../components/ReturnLink';
import { StockBadge } from '../../../components/StockBadge';
import { categoryLabel, useTitles } from '../../../components/texts';
import { useToast } from '../../../components/useToast';
import { withHostFailure } from '../../../lib/failures';
import type { Product } from '../../../state/defaults';
import { useStore } from '../../../state/store';
import { useTexts } from '../../../state/texts';
import { deleteProduct } from '../calls';
import { productsTexts } from '../texts';
import { CategoryManager } from './CategoryManager';
import { ProductEditor } from './ProductEditor';

const all = '__all__';

export default function Products() {
  const titles = useTitles();
  const t = useTexts(productsTexts);
  const products = useStore((s) => s.products);
  const categories = useStore((s) => s.settings.categories);
  const language = useStore((s) => s.settings.language);
  const [filter, setFilter] = useState(all);
  // undefined: closed; null: a new product.
  const [editing, setEditing] = useState<Product | null | undefined>(undefined);
  const [managing, setManaging] = useState(false);
  const [confirmingId, setConfirmingId] = useState<string | null>(null);
  const { status, show } = useToast();

  useEffect(() => {
    if (filter !== all && !categories.includes(filter)) setFilter(all);
  }, [categories, filter]);

  const shown = filter === all ? products : products.filter((p) => p.category === filter);

  const remove = (product: Product) => {
    deleteProduct(product.id).catch((error) => show(withHostFailure(t.deleteFailed, error), false));
    setConfirmingId(null);
    show(t.deleted(product.name));
  };

  const filterButton = (value: string, label: string) => (
    <button
      key={value}
      type="button"
      aria-pressed={filter === value}
      onClick={() => setFilter(value)}
      className={`shrink-0 rounded-full px-3 py-1.5 text-sm ${filter === value ? 'bg-white font-bold shadow-sm' : 'text-neutral-600'}`}
    >
      {label}
    </button>
  );

  return (
    <div className="native-page" data-screen="Products">
      <header className="native-topbar flex-wrap">
        <h1 className="native-page-title">{titles.products}</h1>
        <div className="no-scrollbar flex min-w-0 flex-1 gap-1 overflow-x-auto">
          {filterButton(all, t.all)}
          {categories.map((c) => filterButton(c, categoryLabel(c, language)))}
        </div>
        <button
          type="button"
          onClick={() => setManaging(true)}
          className="flex items-center gap-1.5 rounded-full border border-black/10 bg-white px-3 py-2 text-sm"
        >
          <Tag size={16} aria-hidden />
          {t.categories}
        </button>
        {status && (
          <span role="status" className={`text-[13px] ${status.ok ? 'text-neutral-500' : 'text-red-600'}`}>
            {status.msg}
          </span>
        )}
        <ReturnLink to="/settings">{titles.returnLabel}</ReturnLink>
      </header>

      <div className="grid grid-cols-2 gap-3 sm:grid-cols-3 md:grid-cols-4 lg:grid-cols-5 xl:grid-cols-6">
        <button
          type="button"
          onClick={() => setEditing(null)}
          className="flex aspect-square flex-col items-center justify-center rounded-2xl border-2 border-dashed border-black/15 text-neutral-500"
        >
          <span className="text-[32px] leading-none">+</span>
          <span className="text-sm">{t.addProduct}</span>
        </button>
        {shown.map((product) =>
          confirmingId === product.id ? (
            <div
              key={product.id}
              data-product={product.id}
              className="flex aspect-square flex-col items-center justify-center gap-3 rounded-2xl border border-red-200 bg-red-50 p-3 text-center"
            >
              <p className="text-sm">{t.deleteConfirm(product.name)}</p>
              <div className="flex gap-2">
                <button type="button" onClick={() => remove(product)} className="rounded-full bg-red-600 px-3 py-1.5 text-sm text-white">
                  {t.delete}
                </button>
                <button
                  type="button"
                  onClick={() => setConfirmingId(null)}
                  className="rounded-full border border-black/10 bg-white px-3 py-1.5 text-sm"
                >
                  {t.cancel}
                </button>
              </div>
            </div>
          ) : (
            <div
              key={product.id}
              data-product={product.id}
              role="button"
              tabIndex={0}
              onClick={() => setEditing(product)}
              onKeyDown={(e) => {
                if (e.key === 'Enter') setEditing(product);
              }}
              className="relative cursor-pointer rounded-2xl border border-black/10 bg-white p-2"
            >
              <div className="relative aspect-square">
                <ProductImage src={product.image} name={product.name} className="h-full w-full" />
                <StockBadge product={product} className="absolute bottom-1 start-1" />
              </div>
              <p className="mt-1 truncate text-[14px] font-medium">
                <bdi>{product.name}</bdi>
              </p>
              <p className="text-[13px] text-neutral-500">{Number(product.price).toFixed(2)}</p>
              <button
                type="button"
                aria-label={`${t.delete} ${product.name}`}
                onClick={(e) => {
                  e.stopPropagation();
                  setConfirmingId(product.id);
                }}
                className="absolute end-2 top-2 flex h-8 w-8 items-center justify-center rounded-full bg-white/90 text-neutral-500 shadow"
              >
                <Trash size={15} aria-hidden />
              </button>
            </div>
          ),
        )}
      </div>

      {editing !== undefined && (
        <ProductEditor product={editing} texts={t} onClose={() => setEditing(undefined)} onMessage={show} />
      )}
      {managing && <CategoryManager texts={t} onClose={() => setManaging(false)} onMessage={show} />}
    </div>
  );
}
