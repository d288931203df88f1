// One start of a turn at a time, for the Play button and the end of a song.
//
// Play with nothing playing ends the turn on stage and starts the next one. While that start is
// out, the deck's last poll still shows the stage it was decided on, and a second press would be
// decided on that same stage again: the host would refuse it, as the stage is gone by then. So
// further starts wait, and the button says so, until the host's state shows the start is over:
// - its answer (a turn, or none: it failed or was refused), which tells the stage as the host
//   left it, since the host sets the stage's playback as it acts;
// - a poll issued after the start began that shows another stage (turn or playback) than the one
//   the start was decided on: the host has acted on it, or on another window's press before it.
// START_LIMIT_MS bounds the wait should nothing show it, as with a start that is never answered.
//
// Only starts are held off: Pause and Stop act at once. The host may answer a start so late that
// its song has already ended: the end of the song, which the host reports once, is then kept
// and acted on when the start is over. (Were it the end of the song before, which the start is
// replacing, the host refuses the start that follows, decided between turns: the turn started is
// on stage.)
import type { AudioInfo, StagePlayback } from '../api/types';

export const START_LIMIT_MS = 10000;

/** The stage as one poll read it. */
export interface StageSeen {
  requestId: string | null;
  playback: StagePlayback;
}

export function stageOf(info: AudioInfo): StageSeen {
  return { requestId: info.stage_request_id, playback: info.stage_playback };
}

interface Pending {
  since: number; // ms
  beganAfterPoll: number; // the number of the last poll issued when the start began
  decidedOn: StageSeen | null; // the stage the start was decided on; null before any poll
}

export class StartGuard {
  private pending: Pending | null = null;
  private endHeld = false;

  /** Whether a start taken before `now` is still in flight. */
  inFlight(now: number): boolean {
    return this.pending !== null && now - this.pending.since < START_LIMIT_MS;
  }

  /** Takes a start at `now`, decided on the stage `decidedOn`, after poll number `lastPoll` was
   *  issued, and answers its mark. REQUIRES: none is in flight. */
  begin(now: number, lastPoll: number, decidedOn: StageSeen | null): object {
    const mark: Pending = { since: now, beganAfterPoll: lastPoll, decidedOn };
    this.pending = mark;
    this.endHeld = false;
    return mark;
  }

  /** The start `mark` has answered at `now`: it is over. Answers whether the answer is the
   *  host's newest word on the stage: the start was still in flight (no poll since it began has
   *  shown the stage moved on, and it had not lapsed), and no end of its song is held. */
  answered(mark: object, now: number): boolean {
    if (this.pending !== mark) return false;
    const newest = this.inFlight(now) && !this.endHeld;
    this.pending = null;
    return newest;
  }

  /** A poll numbered `poll` read `info`: one issued after the start began that reads another
   *  stage than the start's ends the start. */
  polled(info: AudioInfo, poll: number): void {
    const p = this.pending;
    if (p === null || poll <= p.beganAfterPoll) return;
    if (p.decidedOn !== null && !sameStage(p.decidedOn, stageOf(info))) this.pending = null;
  }

  /** A poll read the end of a song at `now`; answers whether to act on it now. While a start
   *  is in flight, the end is held until the start is over. */
  songEnded(now: number): boolean {
    if (!this.inFlight(now)) return true;
    this.endHeld = true;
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
   *  turn's error, and one read after may show the new turn's failure while the start is still
   *  unanswered; either way the deck would offer a Play that does nothing. The next poll after
   *  the start is over shows the failure, and Play then acts on it. */
  shown(info: AudioInfo, now: number): AudioInfo {
    return this.inFlight(now) ? { ...info, play_error: null } : info;
  }
}

function sameStage(a: StageSeen, b: StageSeen): boolean {
  return a.requestId === b.requestId && a.playback === b.playback;
}
