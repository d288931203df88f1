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
//
// Only starts are held off: Pause and Stop act at once. The host may answer a start so late that
// its song has already ended: the end of the song, which the host reports once, is then kept
// and acted on when the start ends. An end read before any poll showed the new song playing is
// the song before, which the start is already replacing.
import type { AudioInfo, NowPlayingInfo } from '../api/types';

export const START_LIMIT_MS = 10000;

interface Pending {
  since: number; // ms
  beganAfterPoll: number; // the number of the last poll issued when the start began
  afterPoll: number | null; // the number of the last poll issued when the start answered
  songSeen: boolean; // a poll issued after the start began read a song playing or paused
}

export class StartGuard {
  private pending: Pending | null = null;
  private endHeld = false;

  /** Whether a start taken before `now` is still in flight. */
  inFlight(now: number): boolean {
    return this.pending !== null && now - this.pending.since < START_LIMIT_MS;
  }

  /** Takes a start at `now`, after poll number `lastPoll` was issued, and answers its mark.
   *  REQUIRES: none is in flight. */
  begin(now: number, lastPoll: number): object {
    const mark: Pending = { since: now, beganAfterPoll: lastPoll, afterPoll: null, songSeen: false };
    this.pending = mark;
    this.endHeld = false;
    return mark;
  }

  /** The start `mark` answered `turn` (null: none started) after poll number `lastPoll` was
   *  issued. Only a started song keeps the guard, until a later poll shows it; a song whose
   *  end is held has been sung already. */
  answered(mark: object, turn: NowPlayingInfo | null, lastPoll: number): void {
    if (this.pending !== mark) return;
    if (turn === null || !turn.has_file || this.endHeld) this.pending = null;
    else this.pending.afterPoll = lastPoll;
  }

  /** A poll numbered `poll` read `info`: one issued after the answer that shows the song
   *  playing, paused or failed ends the start. */
  polled(info: AudioInfo, poll: number): void {
    const p = this.pending;
    if (p === null) return;
    if (poll > p.beganAfterPoll && info.state !== 'stopped') p.songSeen = true;
    if (p.afterPoll === null || poll <= p.afterPoll) return;
    if (info.state !== 'stopped' || info.play_error !== null) this.pending = null;
  }

  /** A poll read the end of a song at `now`; answers whether to act on it now. While a start
   *  is in flight, the end of its own song is held until it ends, and any other is dropped. */
  songEnded(now: number): boolean {
    if (!this.inFlight(now)) return true;
    this.endHeld = this.pending!.songSeen;
    return false;
  }

  /** Answers whether an end of song was held and no start is in flight at `now` any more, and
   *  forgets it: the caller acts on it. */
  takeHeldEnd(now: number): boolean {
    if (!this.endHeld || this.inFlight(now)) return false;
    this.endHeld = false;
    return true;
  }

  /** The host stopped the show: the start in flight and any held end are over. */
  cancel(): void {
    this.pending = null;
    this.endHeld = false;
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
