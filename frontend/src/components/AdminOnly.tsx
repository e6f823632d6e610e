// The admin guard: an administrator sees the screen, anyone else a page that
// says the screen is for administrators, with a way back to the settings.
import { ReturnLink } from '../components/ReturnLink';
import type { ReactNode } from 'react';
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
        <ReturnLink to="/settings">{common.returnLabel}</ReturnLink>
      </TopBar>
      <p className="mt-16 text-center text-neutral-500">{text.message}</p>
    </div>
  );
}
