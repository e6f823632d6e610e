// The sell screen's own call: a direct sale recorded on the host, then the full state reloaded.
import { apiSend } from '../../lib/api';
import { syncFullState } from '../../sync/loads';

export async function recordOrder(body: Record<string, unknown>): Promise<void> {
  await apiSend('/api/orders/record', 'POST', body);
  await syncFullState();
}
