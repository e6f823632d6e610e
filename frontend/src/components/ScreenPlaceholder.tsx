// Stands in for a screen that is not built yet, naming it. Its top bar offers
// the way back to the sell screen, or the logout on the sell screen itself.
import { navigate } from '../lib/router';
import { currentUser, useStore } from '../state/store';
import { logout } from '../sync/session';
import { useTitles } from './texts';
import { TopBar } from './TopBar';

export function ScreenPlaceholder({ name, title }: { name: string; title: string }) {
  const t = useTitles();
  const user = useStore((s) => currentUser(s));
  const atHome = name === 'Sell';
  return (
    <div className="native-page" data-screen={name}>
      <TopBar title={title} serif>
        <div className="flex items-center gap-2">
          {user && <span className="text-sm text-neutral-500">{user.name}</span>}
          {!atHome && user && (
            <button type="button" className="rounded-full border border-black/10 bg-white px-4 py-2 text-sm" onClick={() => navigate('/')}>
              {t.returnLabel}
            </button>
          )}
          {atHome && (
            <button type="button" className="rounded-full bg-[#111] px-4 py-2 text-sm text-white" onClick={() => logout()}>
              {t.logout}
            </button>
          )}
        </div>
      </TopBar>
      <div className="native-surface p-6 text-neutral-500">{title}</div>
    </div>
  );
}
