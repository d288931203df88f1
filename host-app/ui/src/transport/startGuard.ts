// One start of a turn at a time, for the Play button and the end of a song.
//
// Play with nothing playing ends the turn on stage and starts the next one. Right after a start
// the host's audio state still reads stopped: the audio thread takes the new song at its next
// pass, and the poll that shows it may answer late on a busy host. A second press then would
// take the new turn for one that has ended and end it unsung. So from a start until a poll
// issued after its answer shows the new song playing (or why it could not be played), further
// starts are refused; a start that failed, or started a turn without a song, ends this at its
// answer. START_LIMIT_MS bounds the wait, should no poll ever show the song (one shorter than a
// poll interval).
import type { AudioInfo, NowPlayingInfo } from '../api/types';

export const START_LIMIT_MS = 10000;

interface Pending {
  since: number; // ms
  afterPoll: number | null; // the number of the last poll issued when the start answered
}

export class StartGuard {
  private pending: Pending | null = null;

  /** Whether a start taken before `now` is still in flight. */
  inFlight(now: number): boolean {
    return this.pending !== null && now - this.pending.since < START_LIMIT_MS;
  }

  /** Takes a start at `now` and answers its mark. REQUIRES: none is in flight. */
  begin(now: number): object {
    const mark: Pending = { since: now, afterPoll: null };
    this.pending = mark;
    return mark;
  }

  /** The start `mark` answered `turn` (null: none started) after poll number `lastPoll` was
   *  issued. Only a started song keeps the guard, until a later poll shows it. */
  answered(mark: object, turn: NowPlayingInfo | null, lastPoll: number): void {
    if (this.pending !== mark) return;
    if (turn === null || !turn.has_file) this.pending = null;
    else this.pending.afterPoll = lastPoll;
  }

  /** A poll numbered `poll` read `info`: one issued after the answer that shows the song
   *  playing, paused or failed ends the start. */
  polled(info: AudioInfo, poll: number): void {
    const p = this.pending;
    if (p === null || p.afterPoll === null || poll <= p.afterPoll) return;
    if (info.state !== 'stopped' || info.play_error !== null) this.pending = null;
  }

  /** What the deck shows of a poll's `info` at `now`. While a start is in flight no poll shows
   *  why a song could not play: one read before the new song was queued may carry the last
   *  turn's error, and one read after may show the new turn's failure while the guard still
   *  waits for a later poll; either way the deck would offer a Play that does nothing. The poll
   *  that ends the start shows the failure, and Play then acts on it. */
  shown(info: AudioInfo, now: number): AudioInfo {
    return this.inFlight(now) ? { ...info, play_error: null } : info;
  }
}
