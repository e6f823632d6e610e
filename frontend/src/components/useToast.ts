// A short status message that clears itself: shown after a save, a print or a failure.
import { useCallback, useEffect, useRef, useState } from 'react';

export interface ToastStatus {
  msg: string;
  ok: boolean;
}

export function useToast() {
  const [status, setStatus] = useState<ToastStatus | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const cancel = () => {
    if (timer.current !== null) clearTimeout(timer.current);
    timer.current = null;
  };
  const show = useCallback((msg: string, ok = true, durationMs = 2000) => {
    cancel();
    setStatus({ msg, ok });
    timer.current = setTimeout(() => {
      timer.current = null;
      setStatus(null);
    }, durationMs);
  }, []);
  const clear = useCallback(() => {
    cancel();
    setStatus(null);
  }, []);
  useEffect(() => cancel, []);
  return { status, show, clear };
}
