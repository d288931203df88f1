// A playback control whose value lives on the host (volume, key, tempo, auto-advance): the page
// shows a change at once and sends it, and otherwise shows what the status poll reads.
//
// The audio thread applies a change a little after its command was answered, so polls read
// before that still carry the old value. While a change is pending, poll values are ignored
// until a poll issued after the change shows the value sent (or the send failed, or
// PENDING_LIMIT_MS passed): a quick run of key presses builds on the page's own latest value
// instead of one that a stale poll put back.
import { useRef, useState } from 'preact/hooks';

/** How long a change that no poll shows holds off the poll values (another window may have
 *  changed the control meanwhile). */
export const PENDING_LIMIT_MS = 5000;

interface Pending<T> {
  value: T;
  afterPoll: number; // the number of the last poll issued before the change was sent
  since: number; // ms
}

/** Numbers as the host writes them back (32-bit floats) count as the value sent. */
export function sameValue<T>(a: T, b: T): boolean {
  if (typeof a === 'number' && typeof b === 'number') return Math.abs(a - b) < 1e-6;
  return a === b;
}

/** Decides which poll values a control may show while the page's own change is pending. */
export class ChangeGuard<T> {
  private pending: Pending<T> | null = null;

  constructor(private readonly same: (a: T, b: T) => boolean = sameValue) {}

  /** The page sent `value` after poll number `lastPoll` was issued; the mark names this change. */
  sent(value: T, lastPoll: number, now: number): object {
    const mark = { value, afterPoll: lastPoll, since: now };
    this.pending = mark;
    return mark;
  }

  /** The send of the change `mark` failed: the host keeps its value, so polls show it again. */
  failed(mark: object): void {
    if (this.pending === mark) this.pending = null;
  }

  /** Whether the value read by poll number `poll` may be shown; the poll that shows the
   *  pending change ends it. */
  accepts(value: T, poll: number, now: number): boolean {
    const p = this.pending;
    if (p === null) return true;
    if ((poll > p.afterPoll && this.same(value, p.value)) || now - p.since >= PENDING_LIMIT_MS) {
      this.pending = null;
      return true;
    }
    return false;
  }
}

export interface HostControl<T> {
  value: T;
  /** The host's change: shown at once and sent. */
  change: (value: T) => void;
  /** A value read by the poll numbered `poll`. */
  fromPoll: (value: T, poll: number) => void;
}

/** `pollsIssued` is the number of the last poll issued so far. */
export function useHostControl<T>(
  start: T,
  send: (value: T) => Promise<unknown>,
  pollsIssued: { readonly current: number },
): HostControl<T> {
  const [value, setValue] = useState(start);
  const guard = useRef<ChangeGuard<T> | null>(null);
  guard.current ??= new ChangeGuard<T>();
  const latestSend = useRef(send);
  latestSend.current = send;
  const change = (next: T) => {
    setValue(next);
    const mark = guard.current!.sent(next, pollsIssued.current, Date.now());
    latestSend.current(next).catch(() => guard.current!.failed(mark));
  };
  const fromPoll = (hostValue: T, poll: number) => {
    if (guard.current!.accepts(hostValue, poll, Date.now())) setValue(hostValue);
  };
  return { value, change, fromPoll };
}
