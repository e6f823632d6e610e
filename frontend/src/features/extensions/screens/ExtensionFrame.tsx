// The page of one extension: its title, the way back to the extensions list,
// and the content in a centred column.
import type { ReactNode } from 'react';
import { ReturnLink } from '../../../components/ReturnLink';
import { TopBar } from '../../../components/TopBar';

export function ExtensionFrame({ name, title, children }: { name: string; title: string; children: ReactNode }) {
  return (
    <div className="native-page" data-screen={name}>
      <TopBar title={title}>
        <ReturnLink to="/extensions">← Back</ReturnLink>
      </TopBar>
      <div className="mx-auto w-full max-w-[36rem]">{children}</div>
    </div>
  );
}

// A line under a screen's buttons: grey for a confirmation, red for a failure.
export function StatusLine({ status }: { status: { msg: string; ok: boolean } | null }) {
  if (!status) return null;
  return (
    <p role="status" className={`mt-3 text-[13px] ${status.ok ? 'text-neutral-500' : 'text-red-600'}`}>
      {status.msg}
    </p>
  );
}
