// The bar at the top of a screen: its title, and the screen's buttons on the other side.
import type { ReactNode } from 'react';

export function TopBar({ title, serif = false, children }: { title: string; serif?: boolean; children?: ReactNode }) {
  return (
    <header className="native-topbar">
      <h1 className={serif ? 'native-page-title font-serif' : 'native-page-title'}>{title}</h1>
      {children}
    </header>
  );
}
