import { actions } from '../core/actions';
import { useText } from '../core/i18n';
import { navigate } from '../core/router';
import { currentUser, useStore } from '../core/store';

// Stands in for a screen that is not built yet, naming it.
export default function ScreenPlaceholder({ name, title }: { name: string; title: string }) {
  const t = useText();
  const user = useStore((s) => currentUser(s));
  const atHome = name === 'Sell';
  return (
    <div className="native-page" data-screen={name}>
      <header className="native-topbar">
        <h1 className="native-page-title font-serif">{title}</h1>
        <div className="flex items-center gap-2">
          {user && <span className="text-sm text-neutral-500">{user.name}</span>}
          {!atHome && user && (
            <button type="button" className="rounded-full border border-black/10 bg-white px-4 py-2 text-sm" onClick={() => navigate('/')}>
              {t.returnLabel}
            </button>
          )}
          {atHome && (
            <button type="button" className="rounded-full bg-[#111] px-4 py-2 text-sm text-white" onClick={() => actions.logout()}>
              {t.logout}
            </button>
          )}
        </div>
      </header>
      <div className="native-surface p-6 text-neutral-500">{title}</div>
    </div>
  );
}
