// The status notices over every screen: the offline banner, the web-mode pill
// outside the desktop window, the sync pill while live updates are not on, the
// notice of a session the host no longer knows, and the page-wide notice of a
// change the host did not store, in the page's language (one line for each
// different failure of one press).
import { useEffect } from 'react';
import { shownHostError } from '../lib/api';
import { isDesktop } from '../lib/desktop';
import { notSavedText } from '../lib/failures';
import { onNotice } from '../lib/notice';
import { getState, useStore } from '../state/store';
import { signInAgain } from '../sync/session';
import { noticeTexts } from './texts';
import { ToastBar } from './ToastBar';
import { useToast } from './useToast';

export function Notices() {
  const serverOnline = useStore((s) => s.serverOnline);
  const syncStatus = useStore((s) => s.syncStatus);
  const hostError = useStore((s) => s.hostError);
  const expired = useStore((s) => s.sessionExpired && s.currentUserId !== null);
  const notice = useToast();
  const showNotice = notice.show;
  useEffect(
    () =>
      onNotice((failures) => {
        const words = noticeTexts.for(getState().settings.language);
        const lines = failures.flatMap((failure) => notSavedText(failure, words) ?? []);
        if (lines.length > 0) showNotice(lines.join('\n'), false);
      }),
    [showNotice],
  );
  return (
    <>
      {!serverOnline && (
        <div
          role="alert"
          data-testid="offline-banner"
          dir="auto"
          className="fixed inset-x-0 top-0 z-[100] bg-red-600 px-3 py-1 text-center text-[13px] text-white"
        >
          {`${shownHostError(hostError)}. Writes are disabled until the connection is restored.`}
        </div>
      )}
      {!isDesktop() && (
        <div className="fixed left-2 top-2 z-[90] hidden rounded-full bg-white px-3 py-1 text-[11px] leading-4 text-black shadow-sm sm:block">
          Web mode · printing opens the browser dialog
        </div>
      )}
      {expired && (
        <div
          role="alert"
          data-testid="session-expired"
          className="fixed inset-x-0 top-0 z-[95] flex items-center justify-center gap-3 bg-amber-100 px-3 py-2 text-[14px] text-amber-900"
        >
          <span>Session expired - sign in again</span>
          <button type="button" className="rounded-full bg-[#111] px-4 py-1 text-white" onClick={signInAgain}>
            Sign in
          </button>
        </div>
      )}
      {serverOnline && syncStatus !== 'online' && (
        <div className="fixed right-2 top-2 z-[90] rounded-full bg-black/70 px-3 py-1 text-[11px] text-white">
          {`Sync ${syncStatus}`}
        </div>
      )}
      <ToastBar status={notice.status} page />
    </>
  );
}
