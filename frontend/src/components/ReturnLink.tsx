// A link in a screen's top bar that moves to another screen without a reload.
import type { ReactNode } from 'react';
import { ScreenLink } from './ScreenLink';

export function ReturnLink({ to, children }: { to: string; children: ReactNode }) {
  return (
    <ScreenLink to={to} className="shrink-0 rounded-full border border-black/10 bg-white px-4 py-2 text-sm">
      {children}
    </ScreenLink>
  );
}
