// The settings menu: the hub of the back office, with the signed-in user, the
// logout button and one entry per screen the user's role may open.
import {
  ChartColumn,
  ChefHat,
  ClipboardList,
  CreditCard,
  DatabaseBackup,
  Landmark,
  Languages,
  Map as MapIcon,
  Monitor,
  Package,
  Puzzle,
  QrCode,
  Receipt,
  ShoppingCart,
  Smartphone,
  Store,
  Users,
  type LucideIcon,
} from 'lucide-react';
import { ReturnLink } from '../../../components/ReturnLink';
import { useTitles } from '../../../components/texts';
import { WindowButtons } from '../../../components/WindowButtons';
import { navigate } from '../../../lib/router';
import { currentUser, useStore } from '../../../state/store';
import { useTexts } from '../../../state/texts';
import { logout } from '../../../sync/session';
import { menuFor, type MenuKey } from '../menu';
import { menuTexts } from '../texts';

const icons: Record<MenuKey, LucideIcon> = {
  sell: ShoppingCart,
  products: Package,
  orders: ClipboardList,
  analytics: ChartColumn,
  business: Store,
  checkout: CreditCard,
  bank: Landmark,
  receipt: Receipt,
  users: Users,
  backup: DatabaseBackup,
  extensions: Puzzle,
  qrTables: QrCode,
  display: Monitor,
  kitchen: ChefHat,
  waiter: Smartphone,
  floor: MapIcon,
  language: Languages,
};

const capitalised = (word: string) => word.charAt(0).toUpperCase() + word.slice(1);

export default function Settings() {
  const t = useTitles();
  const labels = useTexts(menuTexts);
  const user = useStore((s) => currentUser(s));
  return (
    <div className="native-page" data-screen="Settings">
      <header className="native-topbar" data-drag-region>
        <h1 className="native-page-title">{t.settings}</h1>
        <div className="flex items-center gap-2">
          {user && (
            <span className="hidden text-sm text-neutral-500 sm:inline">
              <bdi>{`${user.name} · ${capitalised(user.role)}`}</bdi>
            </span>
          )}
          <button
            type="button"
            onClick={() => logout()}
            className="rounded-full bg-[#111] px-4 py-2 text-sm text-white"
          >
            {t.logout}
          </button>
          <ReturnLink to="/">{t.returnLabel}</ReturnLink>
          <WindowButtons />
        </div>
      </header>
      <nav className="mx-auto grid max-w-[48rem] grid-cols-1 sm:grid-cols-2 sm:gap-x-6">
        {menuFor(user?.role).map(({ key, to }) => {
          const Icon = icons[key];
          return (
            <a
              key={key}
              href={to}
              data-menu={key}
              onClick={(e) => {
                e.preventDefault();
                navigate(to);
              }}
              className="flex items-center gap-3 border-b border-black/5 px-2 py-3.5 text-[15px] hover:bg-white/60"
            >
              <Icon size={18} className="text-neutral-500" aria-hidden />
              {labels[key]}
            </a>
          );
        })}
      </nav>
    </div>
  );
}
