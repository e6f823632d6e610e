// Runs a backup job in the backup worker, so the page stays free while a big
// file is read; where no worker can start, in the page itself, which a chunk
// at a time still leaves free between chunks.
import type { WorkerReply } from './backup.worker';
import { runBackupJob, type BackupJob, type BackupJobResult, type JobProgress } from './backupJson';

function startWorker(): Worker | null {
  if (typeof Worker === 'undefined') return null;
  try {
    return new Worker(new URL('./backup.worker.ts', import.meta.url), { type: 'module' });
  } catch {
    return null;
  }
}

export function runInWorker(job: BackupJob, onProgress: JobProgress): Promise<BackupJobResult> {
  const worker = startWorker();
  if (!worker) return runBackupJob(job, onProgress);
  return new Promise((resolve) => {
    let started = false;
    const finish = (result: BackupJobResult | Promise<BackupJobResult>) => {
      worker.terminate();
      resolve(result);
    };
    worker.onmessage = ({ data }: MessageEvent<WorkerReply>) => {
      if (data.type === 'ready') {
        started = true;
        worker.postMessage(job);
      } else if (data.type === 'progress') {
        onProgress(data.done, data.total);
      } else {
        finish(data.result);
      }
    };
    // A worker that could not start leaves the job to the page; one that
    // failed during the job fails it.
    worker.onerror = (event) => {
      event.preventDefault();
      finish(started ? { ok: false } : runBackupJob(job, onProgress));
    };
  });
}
