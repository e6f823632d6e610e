// The sign-in typed on the login screen: the chosen user and their PIN, sent
// once per PIN typed (at the sixth digit, after a pause at the fourth or
// fifth, or at once on OK), and the failure display: "Wrong PIN", or the
// host's text of a lock-out or of a failure to check the PIN. A reply for an
// entry that has changed since it was sent is ignored.
import { useEffect, useRef, useState } from 'react';
import { shownHostError } from '../../lib/api';
import { getState } from '../../state/store';
import { login } from './calls';
import { MAX_PIN, MIN_PIN } from './pins';

// How long a 4- or 5-digit entry waits for a further digit before it is sent.
export const PIN_PAUSE_MS = 700;
// The shake, after which a failed entry is emptied.
export const SHAKE_MS = 400;

export interface SignIn {
  selectedUserId: string | null;
  pinEntry: string;
  pinError: string;
  shaking: boolean;
  // The same object for the screen's lifetime.
  keys: SignInKeys;
}

export interface SignInKeys {
  choose(userId: string): void;
  back(): void;
  digit(digit: string): void;
  backspace(): void;
  // Sends the entry now when it has 4 digits or more and was not sent yet.
  submit(): void;
}

export function useSignIn(): SignIn {
  const [selectedUserId, setSelectedUserId] = useState<string | null>(null);
  const [pinEntry, setPinEntry] = useState('');
  const [pinError, setPinError] = useState('');
  const [shaking, setShaking] = useState(false);
  const user = useRef<string | null>(null);
  const entry = useRef('');
  // Bumped by every change of the entry; a sent entry remembers its turn.
  const turn = useRef(0);
  const sentTurn = useRef(-1);
  const pause = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const mounted = useRef(true);

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
      clearTimeout(pause.current);
    };
  }, []);

  const [keys] = useState<SignInKeys>(() => {
    const setEntry = (value: string) => {
      clearTimeout(pause.current);
      entry.current = value;
      turn.current += 1;
      setPinEntry(value);
    };

    // The failure display. Its timer empties the entry only when no key has
    // changed it since the failure, so digits typed on after it stay.
    const fail = (text: string) => {
      const failed = turn.current;
      setPinError(text);
      setShaking(true);
      setTimeout(() => {
        if (!mounted.current) return;
        setShaking(false);
        if (turn.current === failed) setEntry('');
      }, SHAKE_MS);
    };

    const submit = () => {
      clearTimeout(pause.current);
      const userId = user.current;
      const pin = entry.current;
      const sent = turn.current;
      if (!userId || pin.length < MIN_PIN || sentTurn.current === sent) return;
      sentTurn.current = sent;
      const { serverOnline, hostError } = getState();
      if (!serverOnline) {
        fail(shownHostError(hostError));
        return;
      }
      void login(userId, pin).then((outcome) => {
        if (outcome.signedIn || !mounted.current || turn.current !== sent) return;
        fail(outcome.hostText ?? 'Wrong PIN');
      });
    };

    return {
      choose(userId) {
        user.current = userId;
        setSelectedUserId(userId);
      },
      back() {
        user.current = null;
        setSelectedUserId(null);
        setEntry('');
        setPinError('');
      },
      digit(digit) {
        setPinError('');
        if (entry.current.length >= MAX_PIN || !user.current) return;
        setEntry(entry.current + digit);
        if (entry.current.length === MAX_PIN) submit();
        else if (entry.current.length >= MIN_PIN) pause.current = setTimeout(submit, PIN_PAUSE_MS);
      },
      backspace() {
        setEntry(entry.current.slice(0, -1));
        setPinError('');
      },
      submit,
    };
  });

  return { selectedUserId, pinEntry, pinError, shaking, keys };
}
