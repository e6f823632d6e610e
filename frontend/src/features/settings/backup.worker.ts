// The backup worker: runs one job of backupJson off the page's thread. It
// says it is ready, takes the job, and answers with its progress and result.
import { runBackupJob, type BackupJob, type BackupJobResult } from './backupJson';

export type WorkerReply =
  | { type: 'ready' }
  | { type: 'progress'; done: number; total: number }
  | { type: 'done'; result: BackupJobResult };

const scope = self as unknown as {
  onmessage: ((event: MessageEvent<BackupJob>) => void) | null;
  postMessage(reply: WorkerReply): void;
};

scope.onmessage = ({ data: job }) => {
  void runBackupJob(job, (done, total) => scope.postMessage({ type: 'progress', done, total })).then(
    (result) => scope.postMessage({ type: 'done', result }),
    () => scope.postMessage({ type: 'done', result: { ok: false } }),
  );
};
scope.postMessage({ type: 'ready' });
