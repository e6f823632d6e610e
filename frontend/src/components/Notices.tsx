// The three status notices over every screen: the offline banner, the web-mode
// pill outside the desktop window, and the sync pill while live updates are not on.
import { isDesktop } from '../lib/desktop';
import { useStore } from '../state/store';

export function Notices() {
  const serverOnline = useStore((s) => s.serverOnline);
  const syncStatus = useStore((s) => s.syncStatus);
  const hostError = useStore((s) => s.hostError);
  return (
    <>
      {!serverOnline && (
        <div
          role="alert"
          data-testid="offline-banner"
          className="fixed inset-x-0 top-0 z-[100] bg-red-600 px-3 py-1 text-center text-[13px] text-white"
        >
          {`${hostError || 'POS host disconnected'}. Writes are disabled until the connection is restored.`}
        </div>
      )}
      {!isDesktop() && (
        <div className="fixed left-2 top-2 z-[90] hidden rounded-full bg-white px-3 py-1 text-[11px] text-black shadow-sm sm:block">
          Web mode · printing opens the browser dialog
        </div>
      )}
      {serverOnline && syncStatus !== 'online' && (
        <div className="fixed right-2 top-2 z-[90] rounded-full bg-black/70 px-3 py-1 text-[11px] text-white">
          {`Sync ${syncStatus}`}
        </div>
      )}
    </>
  );
}
