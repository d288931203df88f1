// A playback control whose value lives on the host (volume, key, tempo, auto-advance): the page
// shows a change at once and sends it, and otherwise shows what the status poll reads.
//
// The audio thread applies a change a little after its command was answered, so polls read
// before that still carry the old value. While a change is pending, poll values are ignored
// until a poll issued after the change shows the value sent (or the send failed, or
// PENDING_LIMIT_MS passed): a quick run of key presses builds on the page's own latest value
// instead of one that a stale poll put back.

/** How long a change that no poll shows holds off the poll values (another window may have
 *  changed the control meanwhile). */
export const PENDING_LIMIT_MS = 5000;

interface Pending<T> {
  value: T;
  afterPoll: number; // the number of the last poll issued before the change was sent
  since: number; // ms
}

/** Decides which poll values a control may show while the page's own change is pending. */
export class ChangeGuard<T> {
  private pending: Pending<T> | null = null;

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
   *  pending change ends it. Numbers as the host writes them back (32-bit floats) count as
   *  the value sent. */
  accepts(value: T, poll: number, now: number): boolean {
    const p = this.pending;
    if (p === null) return true;
    const shows =
      typeof value === 'number' && typeof p.value === 'number'
        ? Math.abs(value - p.value) < 1e-6
        : value === p.value;
    if ((poll > p.afterPoll && shows) || now - p.since >= PENDING_LIMIT_MS) {
      this.pending = null;
      return true;
    }
    return false;
  }
}

/** One control's value as the deck shows it, with the guard of the page's own change. */
export class HostControl<T> {
  private readonly guard = new ChangeGuard<T>();

  constructor(
    public value: T,
    private readonly send: (value: T) => Promise<unknown>,
  ) {}

  /** The host's change, sent after poll number `lastPoll` was issued: shown at once. */
  change(value: T, lastPoll: number, now: number): void {
    this.value = value;
    const mark = this.guard.sent(value, lastPoll, now);
    this.send(value).catch(() => this.guard.failed(mark));
  }

  /** A value read by the poll numbered `poll`. */
  fromPoll(hostValue: T, poll: number, now: number): void {
    if (this.guard.accepts(hostValue, poll, now)) this.value = hostValue;
  }
}
