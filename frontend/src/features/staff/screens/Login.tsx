// The login screen: the shop's users as cards, then a PIN pad, also worked
// from the keyboard (digits, Backspace, and Enter as OK).
import { useEffect, useRef, type RefObject } from 'react';
import { shownHostError } from '../../../lib/api';
import { useStore } from '../../../state/store';
import { checkHost } from '../../../sync/monitor';
import { MIN_PIN } from '../pins';
import { useSignIn, type SignInKeys } from '../signIn';

function capitalise(text: string): string {
  return text ? text.charAt(0).toUpperCase() + text.slice(1) : text;
}

function Avatar({ name, large = false }: { name: string; large?: boolean }) {
  return (
    <span
      className={`flex shrink-0 items-center justify-center rounded-full bg-[#111] font-semibold text-white ${
        large ? 'h-16 w-16 text-2xl' : 'h-11 w-11 text-lg'
      }`}
    >
      {Array.from(name)[0] ?? ''}
    </span>
  );
}

// The element a key goes to, when it is a control of its own.
function control(target: EventTarget | null, selector: string): boolean {
  return target instanceof Element && target.closest(selector) !== null;
}

// The keyboard as the pad while `active`: keys typed into a field are left
// to it, and Enter to a focused control other than the pad's keys (which it
// would otherwise press again).
function usePinKeyboard(active: boolean, keys: SignInKeys, pad: RefObject<HTMLElement | null>) {
  useEffect(() => {
    if (!active) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.ctrlKey || event.altKey || event.metaKey || event.defaultPrevented) return;
      const { target } = event;
      if (control(target, 'input, textarea, select, [contenteditable]')) return;
      if (/^[0-9]$/.test(event.key)) keys.digit(event.key);
      else if (event.key === 'Backspace') keys.backspace();
      else if (event.key === 'Enter') {
        const onPad = target instanceof Node && pad.current?.contains(target);
        if (!onPad && control(target, 'button, a')) return;
        keys.submit();
      } else return;
      event.preventDefault();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [active, keys, pad]);
}

const digitKey =
  'min-h-16 rounded-2xl border border-black/10 bg-white text-2xl font-semibold active:scale-95 disabled:opacity-50';

export default function Login() {
  const users = useStore((s) => s.users);
  const businessName = useStore((s) => s.settings.businessName);
  const serverOnline = useStore((s) => s.serverOnline);
  const hostError = useStore((s) => s.hostError);
  const { selectedUserId, pinEntry, pinError, shaking, keys } = useSignIn();
  const selected = users.find((u) => u.id === selectedUserId) ?? null;
  const pad = useRef<HTMLDivElement>(null);
  usePinKeyboard(selected !== null, keys, pad);

  if (!selected) {
    return (
      <div className="flex min-h-full flex-col items-center justify-center gap-6 p-6">
        <h1 className="font-serif text-4xl font-semibold">{businessName}</h1>
        {!serverOnline && (
          <div className="flex w-full max-w-md items-center justify-between gap-3 rounded-2xl bg-red-50 p-4 text-sm text-red-700">
            <span>{shownHostError(hostError)}</span>
            <button
              type="button"
              className="rounded-full bg-red-600 px-4 py-2 text-white"
              onClick={() => void checkHost().catch((error) => console.error('[POS] host check failed:', error))}
            >
              Retry
            </button>
          </div>
        )}
        <div className="grid w-full max-w-md grid-cols-2 gap-3">
          {users.map((user) => (
            <button
              key={user.id}
              type="button"
              disabled={!serverOnline}
              className="native-surface-strong flex items-center gap-3 p-4 text-left transition disabled:opacity-50"
              onClick={() => keys.choose(user.id)}
            >
              <Avatar name={user.name} />
              <span className="min-w-0">
                <span className="block truncate font-semibold">{user.name}</span>
                <span className="block text-xs text-neutral-500">{capitalise(user.role)}</span>
              </span>
            </button>
          ))}
        </div>
      </div>
    );
  }

  return (
    <div className="flex min-h-full flex-col items-center justify-center gap-5 p-6">
      <button type="button" className="fixed left-4 top-12 rounded-full px-3 py-2 text-sm" onClick={keys.back}>
        ← Back
      </button>
      <Avatar name={selected.name} large />
      <div className="text-center">
        <div className="text-xl font-semibold">{selected.name}</div>
        <div className="text-sm text-neutral-500">Enter your PIN</div>
      </div>
      <div className={`flex gap-3 ${shaking ? 'animate-shake' : ''}`} data-testid="pin-dots">
        {[0, 1, 2, 3].map((n) => (
          <span
            key={n}
            className={`h-3.5 w-3.5 rounded-full transition ${
              n < pinEntry.length ? 'scale-110 bg-[#111]' : 'bg-neutral-200'
            }`}
          />
        ))}
      </div>
      <div className="h-5 text-center text-sm text-red-600" role="status">
        {pinError}
      </div>
      {/* Keypads never mirror: 1-2-3 read left to right in Arabic too. */}
      <div ref={pad} dir="ltr" className="grid w-full max-w-xs grid-cols-3 gap-3" data-testid="pin-pad">
        {['1', '2', '3', '4', '5', '6', '7', '8', '9'].map((d) => (
          <button key={d} type="button" disabled={!serverOnline} className={digitKey} onClick={() => keys.digit(d)}>
            {d}
          </button>
        ))}
        {pinEntry.length >= MIN_PIN ? (
          <button
            type="button"
            disabled={!serverOnline}
            className="min-h-16 rounded-2xl bg-[#111] text-xl font-semibold text-white active:scale-95 disabled:opacity-50"
            onClick={keys.submit}
          >
            OK
          </button>
        ) : (
          <span />
        )}
        <button type="button" disabled={!serverOnline} className={digitKey} onClick={() => keys.digit('0')}>
          0
        </button>
        <button
          type="button"
          aria-label="Delete"
          className="min-h-16 rounded-2xl bg-neutral-100 text-2xl active:scale-95"
          onClick={keys.backspace}
        >
          ⌫
        </button>
      </div>
    </div>
  );
}
