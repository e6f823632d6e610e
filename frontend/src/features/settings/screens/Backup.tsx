// The shop's whole data: a backup file saved from the host, a backup file
// restored to it, and the reset to the first-start state. One action at a
// time: a second press while one runs does nothing.
import { LoaderCircle } from 'lucide-react';
import { useRef, useState } from 'react';
import { SettingsPage } from '../../../components/SettingsPage';
import { pickTextFile, saveTextFile, type FileFilter } from '../../../lib/desktop';
import { withHostFailure } from '../../../lib/failures';
import { utcDateKey } from '../../../lib/format';
import { useStore } from '../../../state/store';
import { fetchBackupText, resetShopData, restoreBackup } from '../calls';
import { useSettingsText } from '../texts';

const filters: FileFilter[] = [{ name: 'JSON', extensions: ['json'] }];

type Action = 'export' | 'import' | 'reset';

export default function Backup() {
  const t = useSettingsText();
  const online = useStore((s) => s.serverOnline);
  const [status, setStatus] = useState('');
  const [busy, setBusy] = useState<Action | null>(null);
  // Set at once, before the re-render that disables the buttons.
  const running = useRef(false);

  const run = async (action: Action, work: () => Promise<void>) => {
    if (running.current) return;
    running.current = true;
    setBusy(action);
    try {
      await work();
    } finally {
      running.current = false;
      setBusy(null);
    }
  };

  const exportBackup = () =>
    run('export', async () => {
      try {
        const text = await fetchBackupText();
        if (await saveTextFile(text, `velmor-backup-${utcDateKey()}.json`, filters)) setStatus(t.backup.downloaded);
      } catch {
        setStatus(t.backup.exportFailed);
      }
    });

  // The choice itself is not an action: a browser that never reports a
  // cancelled file chooser must not leave the buttons disabled.
  const importBackup = async () => {
    if (running.current) return;
    let text: string | null;
    try {
      text = await pickTextFile(filters);
    } catch {
      setStatus(t.backup.invalid);
      return;
    }
    if (text === null) return;
    const chosen = text;
    await run('import', async () => {
      const restored = await restoreBackup(chosen);
      setStatus(restored.result ? t.backup.restored : withHostFailure(t.backup.invalid, restored.failure));
    });
  };

  const reset = () =>
    run('reset', async () => {
      if (!window.confirm(t.backup.confirmReset)) return;
      const cleared = await resetShopData();
      setStatus(cleared.result ? t.backup.resetDone : withHostFailure(t.backup.resetFailed, cleared.failure));
    });

  const button = (action: Action, label: string, onClick: () => void, className = '') => (
    <button
      type="button"
      disabled={!online || busy !== null}
      aria-busy={busy === action}
      onClick={onClick}
      className={`flex w-full items-center justify-center gap-2 rounded-full border border-black/10 bg-white px-4 py-3 text-[15px] disabled:opacity-50 ${className}`}
    >
      {busy === action && <LoaderCircle size={16} className="animate-spin" aria-hidden />}
      {label}
    </button>
  );

  return (
    <SettingsPage name="Backup" title={t.backup.title}>
      <div className="mx-auto max-w-sm space-y-3">
        {button('export', t.backup.export, () => void exportBackup())}
        {button('import', t.backup.importing, () => void importBackup())}
        {button('reset', t.backup.reset, () => void reset(), 'text-red-600')}
        {status && (
          <p role="status" className="pt-2 text-center text-[14px] text-neutral-600">
            {status}
          </p>
        )}
      </div>
    </SettingsPage>
  );
}
