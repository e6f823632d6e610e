// The admin guard: an administrator sees the screen, anyone else a page that
// says the screen is for administrators, with a way back to the settings.
import type { ReactNode } from 'react';
import { navigate } from '../lib/router';
import { currentUser, useStore } from '../state/store';
import { useTexts } from '../state/texts';
import { adminOnlyTexts, useCommonText } from './texts';
import { TopBar } from './TopBar';

export function AdminOnly({ children }: { children: ReactNode }) {
  const role = useStore((s) => currentUser(s)?.role);
  const text = useTexts(adminOnlyTexts);
  const common = useCommonText();
  if (role === 'admin') return <>{children}</>;
  return (
    <div className="native-page">
      <TopBar title={text.title}>
        <a
          href="/settings"
          className="rounded-full border border-black/10 bg-white px-4 py-2 text-sm"
          onClick={(e) => {
            e.preventDefault();
            navigate('/settings');
          }}
        >
          {common.returnLabel}
        </a>
      </TopBar>
      <p className="mt-16 text-center text-neutral-500">{text.message}</p>
    </div>
  );
}
