// Status texts that clear themselves.
import { useCallback, useEffect, useRef, useState } from 'preact/hooks';

/** The header's status message: a new text shows at once, cancels the pending
 *  clear of the previous one, and clears itself after `clearMs`. */
export function useStatusMessage(clearMs: number): [string, (text: string) => void] {
  const [text, setText] = useState('');
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(() => () => {
    if (timer.current !== null) clearTimeout(timer.current);
  }, []);
  const show = useCallback(
    (next: string) => {
      if (timer.current !== null) clearTimeout(timer.current);
      setText(next);
      timer.current = setTimeout(() => {
        timer.current = null;
        setText('');
      }, clearMs);
    },
    [clearMs],
  );
  return [text, show];
}

/** A page's status text. `clearAfter` starts a plain timer that empties
 *  whatever text stands by then; timers end with the page. */
export function usePageStatus(): {
  status: string;
  setStatus: (text: string) => void;
  clearAfter: (ms: number) => void;
} {
  const [status, setStatus] = useState('');
  const timers = useRef(new Set<ReturnType<typeof setTimeout>>());
  useEffect(() => {
    const pending = timers.current;
    return () => pending.forEach(clearTimeout);
  }, []);
  const clearAfter = useCallback((ms: number) => {
    const id = setTimeout(() => {
      timers.current.delete(id);
      setStatus('');
    }, ms);
    timers.current.add(id);
  }, []);
  return { status, setStatus, clearAfter };
}
