// The shop's whole data: a backup file saved from the host, a backup file
// restored to it, and the reset to the first-start state. One action at a
// time: a second press while one runs does nothing. Backups of any size: the
// status tells how far an export or an import has come, and the heavy work on
// the file runs off the page's thread; a file over the host's limit is
// refused by its size before it is read.
import { LoaderCircle } from 'lucide-react';
import { useRef, useState } from 'react';
import { SettingsPage } from '../../../components/SettingsPage';
import { ApiError, replyErrorText } from '../../../lib/api';
import { pickFile, saveTextFile, type ChosenFile, type FileFilter } from '../../../lib/desktop';
import { withHostFailure } from '../../../lib/failures';
import { utcDateKey } from '../../../lib/format';
import { useStore } from '../../../state/store';
import { backupSizeRefusal, fetchBackupFile, resetShopData, restoreBackup, type BackupProgress } from '../calls';
import { useSettingsText, type SettingsTexts } from '../texts';

const filters: FileFilter[] = [{ name: 'JSON', extensions: ['json'] }];

type Action = 'export' | 'import' | 'reset';

const percent = (done: number, total: number) => (total > 0 ? Math.floor((done * 100) / total) : 100);

function progressText(t: SettingsTexts['backup'], progress: BackupProgress): string {
  switch (progress.step) {
    case 'receiving':
      return t.exporting((progress.bytes / 1e6).toFixed(1));
    case 'preparing':
      return t.preparing(percent(progress.done, progress.total));
    case 'saving':
      return t.saving(percent(progress.done, progress.total));
    case 'reading':
      return t.reading(percent(progress.done, progress.total));
    case 'checking':
      return t.checking(percent(progress.done, progress.total));
    case 'sending':
      return t.sending(percent(progress.done, progress.total));
    case 'restoring':
      return t.restoring;
  }
}

// A file over the host's size limit: the screen's words, then the host's own
// text naming the sizes. The host words it in English ("Backup too large: ..."),
// so in English its text is shown alone, not after the same words.
function tooLargeText(t: SettingsTexts['backup'], host: string): string {
  if (!host) return t.tooLarge;
  return host.startsWith(t.tooLarge) ? host : `${t.tooLarge} — ${host}`;
}

// A refused import: the host's own text for a file over its size limit.
function importFailure(t: SettingsTexts['backup'], failure: unknown): string {
  if (failure instanceof ApiError && failure.status === 413) return tooLargeText(t, replyErrorText(failure));
  return withHostFailure(t.invalid, failure);
}

export default function Backup() {
  const t = useSettingsText();
  const online = useStore((s) => s.serverOnline);
  const [status, setStatus] = useState('');
  const [busy, setBusy] = useState<Action | null>(null);
  // Set at once, before the re-render that disables the buttons.
  const running = useRef(false);
  const showProgress = (progress: BackupProgress) => setStatus(progressText(t.backup, progress));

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
      const before = status;
      try {
        const file = await fetchBackupFile(showProgress);
        const saved = await saveTextFile(file, `velmor-backup-${utcDateKey()}.json`, filters, (done, total) =>
          showProgress({ step: 'saving', done, total }),
        );
        setStatus(saved ? t.backup.downloaded : before);
      } catch {
        setStatus(t.backup.exportFailed);
      }
    });

  // The choice itself is not an action: a browser that never reports a
  // cancelled file chooser must not leave the buttons disabled. Reading the
  // chosen file is (the desktop window reads it in pieces).
  const importBackup = async () => {
    if (running.current) return;
    let chosen: ChosenFile | null;
    try {
      chosen = await pickFile(filters);
    } catch {
      setStatus(t.backup.invalid);
      return;
    }
    if (chosen === null) return;
    // A file the host would refuse is refused by its size, unread and unsent.
    const refusal = backupSizeRefusal(chosen.size);
    if (refusal !== null) {
      setStatus(tooLargeText(t.backup, refusal));
      return;
    }
    const picked = chosen;
    await run('import', async () => {
      let file: Blob;
      try {
        file = await picked.read((done, total) => showProgress({ step: 'reading', done, total }));
      } catch {
        setStatus(t.backup.invalid);
        return;
      }
      const restored = await restoreBackup(file, showProgress);
      setStatus(restored.result ? t.backup.restored : importFailure(t.backup, restored.failure));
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
