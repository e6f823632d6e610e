// Sign-in and the users' calls. Signing out is shared by every screen (sync/session).
import { noticeTexts } from '../../components/texts';
import { apiRequest, apiSend, isHostAnswer, replyErrorText, shownHostError } from '../../lib/api';
import { answerText, isHostFailure } from '../../lib/failures';
import { setToken } from '../../lib/token';
import { toStoreUser } from '../../state/rows';
import { getState, patchState } from '../../state/store';
import { syncFullState } from '../../sync/loads';

// What a sign-in came to: signed in (the token kept and the full state
// loaded), or not, with the host's text when it locked the sign-in out or
// failed to check the PIN, or the offline text when it did not answer (none
// for a wrong PIN or any other refusal).
export type SignInOutcome = { signedIn: true } | { signedIn: false; hostText: string | null };

const LOCKED_OUT = 'Too many failed attempts. Please wait 60 seconds.';

function hostText(error: unknown): string | null {
  if (!isHostAnswer(error)) return shownHostError(getState().hostError);
  if (error.status === 429) return replyErrorText(error) || LOCKED_OUT;
  // The sign-in screen's texts are English.
  if (isHostFailure(error)) return answerText(error, noticeTexts.byLanguage.English.hostError);
  return null;
}

export async function login(userId: string, pin: string): Promise<SignInOutcome> {
  try {
    const response = await apiRequest('/api/auth', {
      method: 'POST',
      allowOffline: true,
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ user_id: userId, pin }),
    });
    const reply = (await response.json()) as { token?: string; user?: { id: string } };
    if (!reply.token || !reply.user) return { signedIn: false, hostText: null };
    setToken(reply.token);
    const user = toStoreUser(reply.user);
    const users = getState().users;
    patchState({
      currentUserId: user.id,
      users: users.some((u) => u.id === user.id) ? users.map((u) => (u.id === user.id ? user : u)) : [...users, user],
      serverOnline: true,
      hostError: '',
      sessionExpired: false,
    });
    await syncFullState();
    return { signedIn: true };
  } catch (error) {
    return { signedIn: false, hostText: hostText(error) };
  }
}

export async function addUser(user: { name: string; pin?: string; role: string }): Promise<void> {
  await apiSend('/api/users', 'POST', { name: user.name, pin: user.pin ?? '', role: user.role });
}

export async function updateUser(id: string, patch: { name?: string; pin?: string; role?: string }): Promise<void> {
  await apiSend(`/api/users/${encodeURIComponent(id)}`, 'PATCH', patch);
}

// Deleting oneself ends one's session.
export async function deleteUser(id: string): Promise<void> {
  await apiSend(`/api/users/${encodeURIComponent(id)}`, 'DELETE');
  if (id === getState().currentUserId) setToken(null);
  await syncFullState();
}
