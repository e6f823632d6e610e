// The frame of a back-office screen: its title, the way back to the settings
// menu, and the screen's content.
import type { ReactNode } from 'react';
import { ReturnLink } from './ReturnLink';
import { useCommonText } from './texts';
import { TopBar } from './TopBar';

export function SettingsPage({
  name,
  title,
  returnLabel,
  children,
}: {
  name: string;
  title: string;
  // The link's text, when the screen does not use the settings screens' word.
  returnLabel?: string;
  children: ReactNode;
}) {
  const common = useCommonText();
  return (
    <div className="native-page" data-screen={name}>
      <TopBar title={title}>
        <ReturnLink to="/settings">{returnLabel ?? common.returnLabel}</ReturnLink>
      </TopBar>
      {children}
    </div>
  );
}

// One labelled row of a settings form: the label on the left, the control on the right.
export function SettingsRow({ label, children }: { label: ReactNode; children: ReactNode }) {
  return (
    <div className="flex flex-col gap-2 border-b border-black/5 py-3 sm:flex-row sm:items-center sm:justify-between">
      <span className="text-[14px] text-neutral-700">{label}</span>
      <div className="flex flex-wrap items-center gap-2 sm:justify-end">{children}</div>
    </div>
  );
}
