// The desktop window's minimise, maximise or restore, and close buttons, drawn
// by the page since the window has no frame; close first sends a pending
// settings change. Renders nothing in a browser.
import { useEffect, useState } from 'react';
import { isDesktop } from '../lib/desktop';
import { sendSettingsBeforeClose } from '../sync/settingsPatch';

type WindowModule = typeof import('../lib/desktopWindow');

function run(action: (win: WindowModule) => Promise<unknown>): void {
  import('../lib/desktopWindow')
    .then(action)
    .catch((error: unknown) => console.error('[native] window operation failed:', error));
}

const buttonClass =
  'flex h-8 w-8 items-center justify-center rounded-full text-[#111] transition-colors hover:bg-black/10';

export function WindowButtons() {
  if (!isDesktop()) return null;
  return <DesktopWindowButtons />;
}

function DesktopWindowButtons() {
  const [maximized, setMaximized] = useState(false);

  useEffect(() => {
    let active = true;
    let stop = () => {};
    import('../lib/desktopWindow')
      .then(async (win) => {
        if (!active) return;
        stop = win.onWindowState((state) => {
          if (active) setMaximized(state.maximized);
        });
        const now = await win.isMaximized();
        if (active) setMaximized(now);
      })
      .catch((error: unknown) => console.error('[native] window state failed:', error));
    return () => {
      active = false;
      stop();
    };
  }, []);

  return (
    <div
      data-no-drag
      className="flex items-center gap-1 rounded-full border border-black/10 bg-white/70 p-1 shadow-[0_4px_14px_rgba(17,17,17,0.08)]"
    >
      <button type="button" aria-label="Minimize" className={buttonClass} onClick={() => run((win) => win.minimize())}>
        <svg width="11" height="11" viewBox="0 0 11 11" aria-hidden="true">
          <path d="M1 5.5h9" stroke="currentColor" strokeWidth="1.2" strokeLinecap="round" />
        </svg>
      </button>
      <button
        type="button"
        aria-label={maximized ? 'Restore' : 'Maximize'}
        className={buttonClass}
        onClick={() => run((win) => (maximized ? win.unmaximize() : win.maximize()))}
      >
        <svg width="11" height="11" viewBox="0 0 11 11" aria-hidden="true" fill="none" stroke="currentColor" strokeWidth="1.2">
          {maximized ? (
            <>
              <rect x="1" y="3" width="7" height="7" rx="1" />
              <path d="M3 3V1.8A.8.8 0 0 1 3.8 1h5.4a.8.8 0 0 1 .8.8v5.4a.8.8 0 0 1-.8.8H8" />
            </>
          ) : (
            <rect x="1.5" y="1.5" width="8" height="8" rx="1" />
          )}
        </svg>
      </button>
      <button
        type="button"
        aria-label="Close"
        className="flex h-8 w-8 items-center justify-center rounded-full text-[#111] transition-colors hover:bg-[#e5484d] hover:text-white"
        onClick={() =>
          run(async (win) => {
            await sendSettingsBeforeClose();
            await win.close();
          })
        }
      >
        <svg width="11" height="11" viewBox="0 0 11 11" aria-hidden="true">
          <path d="M2 2l7 7M9 2l-7 7" stroke="currentColor" strokeWidth="1.2" strokeLinecap="round" />
        </svg>
      </button>
    </div>
  );
}
