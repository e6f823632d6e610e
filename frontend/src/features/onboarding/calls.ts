// The end of the setup wizard: the host stores the settings and the new admin PIN.
import { apiSend } from '../../lib/api';
import { normalizeSettings } from '../../state/settings';
import { getState, patchState } from '../../state/store';

// The PIN is sent only when given; the reply's settings are laid over the store.
export async function completeOnboarding(settings: Record<string, unknown>, adminPin: string): Promise<void> {
  const body: Record<string, unknown> = { settings };
  if (adminPin) body.admin_pin = adminPin;
  const reply = await apiSend<{ settings?: Record<string, unknown>; revision?: number }>(
    '/api/onboarding/complete',
    'POST',
    body,
  );
  patchState({
    settings: normalizeSettings({ ...getState().settings, ...(reply.settings ?? settings) }),
    ...(typeof reply.revision === 'number' ? { revision: reply.revision } : {}),
  });
}
