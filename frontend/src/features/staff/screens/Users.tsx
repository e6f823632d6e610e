// The staff accounts: the list with a warning while a factory-default PIN is
// in use, and the editor that creates and changes users. The host checks
// every change; the list follows its live update.
import { ShieldAlert } from 'lucide-react';
import { useState } from 'react';
import { Dialog } from '../../../components/Dialog';
import { SettingsPage } from '../../../components/SettingsPage';
import { withHostFailure } from '../../../lib/failures';
import type { StoreUser } from '../../../state/defaults';
import { currentUser, getState, useStore } from '../../../state/store';
import { useTexts } from '../../../state/texts';
import { addUser, deleteUser, updateUser } from '../calls';
import { documentedDefaultPins, pinAccepted, pinInput } from '../pins';
import { usersTexts } from '../texts';

const capitalised = (word: string) => word.charAt(0).toUpperCase() + word.slice(1);

function UserEditor({ user, onClose }: { user: StoreUser | null; onClose: () => void }) {
  const online = useStore((s) => s.serverOnline);
  const [name, setName] = useState(user?.name ?? '');
  const [pin, setPin] = useState('');
  const [role, setRole] = useState(user?.role ?? 'cashier');
  const [error, setError] = useState('');
  const [saving, setSaving] = useState(false);

  const save = async () => {
    if (!name.trim()) return setError('Name is required');
    if (!getState().serverOnline) return setError('POS host disconnected');
    if (!pinAccepted(pin, user === null)) return setError('PIN must be 4-6 digits');
    setSaving(true);
    try {
      if (user) await updateUser(user.id, { name, ...(pin ? { pin } : {}), role });
      else await addUser({ name, pin, role });
      onClose();
    } catch (failure) {
      setError(withHostFailure('Save failed', failure));
    } finally {
      setSaving(false);
    }
  };

  const field = 'w-full rounded-xl border border-black/10 bg-white px-3 py-2 text-[15px]';
  return (
    <Dialog
      onClose={onClose}
      closeOnBackdrop={false}
      backdropClassName="z-50 flex items-center justify-center p-4"
      aria-label={user ? 'Edit user' : 'New user'}
      className="w-full max-w-sm rounded-2xl bg-[#fffdf8] p-5 shadow-xl"
    >
      <h2 className="mb-4 text-[17px] font-semibold">{user ? 'Edit user' : 'New user'}</h2>
      <div className="space-y-3">
        <label className="block">
          <span className="mb-1 block text-[13px] text-neutral-600">Name</span>
          <input className={field} placeholder="Name" value={name} onChange={(e) => setName(e.target.value)} />
        </label>
        <label className="block">
          <span className="mb-1 block text-[13px] text-neutral-600">PIN</span>
          <input
            className={field}
            inputMode="numeric"
            maxLength={6}
            autoComplete="off"
            placeholder={user ? 'Leave blank to keep current PIN' : '4-6 digits'}
            value={pin}
            onChange={(e) => setPin(pinInput(e.target.value))}
          />
        </label>
        <label className="block">
          <span className="mb-1 block text-[13px] text-neutral-600">Role</span>
          <select className={field} value={role} onChange={(e) => setRole(e.target.value)}>
            <option value="cashier">Cashier</option>
            <option value="admin">Admin</option>
          </select>
        </label>
        <p role="alert" className="h-5 text-[13px] text-red-600">
          {error}
        </p>
      </div>
      <div className="mt-2 flex justify-end gap-2">
        <button type="button" onClick={onClose} className="rounded-full border border-black/10 bg-white px-4 py-2 text-sm">
          Cancel
        </button>
        <button
          type="button"
          disabled={saving || !online}
          onClick={() => void save()}
          className="rounded-full bg-[#111] px-5 py-2 text-sm text-white disabled:opacity-50"
        >
          {saving ? 'Saving...' : online ? 'Save' : 'Disconnected'}
        </button>
      </div>
    </Dialog>
  );
}

export default function Users() {
  const title = useTexts(usersTexts).title;
  const users = useStore((s) => s.users);
  const me = useStore((s) => currentUser(s));
  const online = useStore((s) => s.serverOnline);
  const hasDefaultPins = useStore((s) => s.hasDefaultPins);
  // undefined: closed; null: a new user.
  const [editing, setEditing] = useState<StoreUser | null | undefined>(undefined);

  const remove = async (user: StoreUser) => {
    if (!window.confirm(`Delete ${user.name}?`)) return;
    try {
      await deleteUser(user.id);
    } catch (failure) {
      window.alert(withHostFailure('Delete failed', failure));
    }
  };

  return (
    <SettingsPage name="Users" title={title}>
      <div className="mx-auto max-w-xl space-y-3">
        {hasDefaultPins && (
          <div className="flex gap-3 rounded-2xl border border-amber-200 bg-amber-50 p-4 text-amber-900">
            <ShieldAlert size={22} className="shrink-0" aria-hidden />
            <div>
              <p className="font-semibold">Security warning: default PINs in use</p>
              <p className="text-[13px]">
                {`One or more staff accounts still use a factory-default PIN (e.g. ${documentedDefaultPins.admin} or ${documentedDefaultPins.cashier}). Change all PINs to a unique value before going live to prevent unauthorized access.`}
              </p>
            </div>
          </div>
        )}
        {users.map((user) => (
          <div key={user.id} data-user={user.id} className="flex items-center gap-3 rounded-2xl border border-black/10 bg-white p-3">
            <span className="flex h-10 w-10 shrink-0 items-center justify-center rounded-full bg-neutral-200 font-semibold">
              {Array.from(user.name)[0] ?? ''}
            </span>
            <div className="min-w-0 flex-1">
              <p className="truncate font-medium">{user.name}</p>
              <p className="text-[13px] text-neutral-500">{`${capitalised(user.role)} · PIN ••••`}</p>
            </div>
            <button type="button" onClick={() => setEditing(user)} className="rounded-full border border-black/10 px-3 py-1.5 text-sm">
              Edit
            </button>
            <button
              type="button"
              disabled={!online || user.id === me?.id}
              onClick={() => void remove(user)}
              className="rounded-full border border-red-200 px-3 py-1.5 text-sm text-red-600 disabled:opacity-40"
            >
              Delete
            </button>
          </div>
        ))}
        <button
          type="button"
          onClick={() => setEditing(null)}
          className="w-full rounded-2xl border-2 border-dashed border-black/15 py-3 text-[15px] text-neutral-600"
        >
          + Add user
        </button>
      </div>
      {editing !== undefined && <UserEditor user={editing} onClose={() => setEditing(undefined)} />}
    </SettingsPage>
  );
}
