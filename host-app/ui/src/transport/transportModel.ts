// The transport deck as a plain object: the audio poll and its numbering, the start guard, the
// end of a song, and the host's controls (Play/Pause, Stop, the sliders, the switch, the
// position). TransportBar draws `state` and calls these; `useTransport` keeps one per deck.
//
// Polls are numbered as they are issued; answers that arrive after a newer one's are shown no
// more, and the controls and the start guard tell stale answers from fresh ones by these
// numbers. Each change replaces `state` with a new object and tells the view.
//
// Every press that changes the show or its playback says the stage's playback the deck showed
// (and Pause and Resume the turn that same poll read); the host refuses it once that is gone.
// A press that may have been refused (a start that started nothing, a Stop, a Pause or Resume)
// is followed by a poll at once, so the deck shows the host's stage without waiting for the
// timer.
import { isMainWindow } from '../api/bridge';
import { api } from '../api/commands';
import type { AudioInfo, NowPlayingInfo, StagePlayback } from '../api/types';
import { isStaleDecision } from '../shared/staleDecision';
import { HostControl } from './hostControl';
import { StartGuard, stageOf } from './startGuard';
import { completionRaised, durationOf, frameAction, playButtonAction, seenOnStage, stagePlayback } from './transport';

export const POLL_MS = 150;

/** Starts a turn, decided on the stage's playback as the deck showed it; answers the turn, or
 *  null when none started. */
export type TurnStart = (playback: StagePlayback) => Promise<NowPlayingInfo | null>;

/** What the deck asks of the show. */
export interface TransportHooks {
  onStart: TurnStart;
  /** Stops the song and ends the turn, decided on the playback shown. */
  onStop: (playback: StagePlayback) => Promise<void> | void;
  /** A finished song was reported: starts the next turn. */
  onSongCompleted: TurnStart;
  /** Each poll's word on the last song queued: the engine's text when it could not be played. */
  onPlayError: (error: string | null) => void;
  /** The host refused a pause or resume decided on a stage that is gone: the show is fetched
   *  again. */
  onRefused: () => void;
}

export interface TransportState {
  /** The last poll's answer shown. */
  readonly info: AudioInfo | null;
  /** The CD+G picture, base64 JPEG. */
  readonly frame: string | null;
  readonly volume: number;
  readonly key: number;
  readonly tempo: number;
  readonly autoAdvance: boolean;
  /** Where the host drags the position slider to; null when it is not dragged. */
  readonly scrubPosition: number | null;
  /** A start of a turn is in flight: Play starts nothing more until it ends. */
  readonly starting: boolean;
}

// A failed control command shows nothing: the next poll shows the host's value.
const ignore = () => {};
const noTurn: TurnStart = async () => null;

export class TransportModel {
  /** The show's side; the view sets it at each render. */
  hooks: TransportHooks = {
    onStart: noTurn,
    onStop: ignore,
    onSongCompleted: noTurn,
    onPlayError: ignore,
    onRefused: ignore,
  };
  readonly volume = new HostControl<number>(1, api.audioSetVolume);
  readonly key = new HostControl<number>(0, api.audioSetPitch);
  readonly tempo = new HostControl<number>(1, api.audioSetTempo);
  readonly autoAdvance = new HostControl<boolean>(true, api.audioSetAutoAdvance);
  private current: TransportState;
  private onChange: () => void = () => {};
  private pollsIssued = 0;
  /** The timer's poll is unanswered: a host that answers late gets one poll at a time. */
  private timedPollOut = false;
  private newestShown = 0;
  private lastCompleted = false;
  private readonly starts = new StartGuard();
  /** The turn the last start's answer put on stage, playing, and the number of the last poll
   *  issued before that answer. */
  private answeredStage: { afterPoll: number; requestId: string } | null = null;

  constructor(private readonly clock: () => number = Date.now) {
    this.current = this.withControls({ info: null, frame: null, scrubPosition: null, starting: false });
  }

  get state(): TransportState {
    return this.current;
  }

  /** Polls now and every POLL_MS, telling `onChange` of every change; answers the function
   *  that stops it. A tick while the timer's last poll is unanswered is skipped, so a host that
   *  is busy for a while is not sent a poll for every tick of it. */
  open(onChange: () => void): () => void {
    this.onChange = onChange;
    const tick = () => {
      if (this.timedPollOut) return;
      this.timedPollOut = true;
      void this.poll().finally(() => (this.timedPollOut = false));
    };
    tick();
    const timer = setInterval(tick, POLL_MS);
    return () => {
      clearInterval(timer);
      this.onChange = () => {};
    };
  }

  /** One poll of the audio state. A failed one shows nothing: the next poll tries again. */
  readonly poll = async (): Promise<void> => {
    const poll = ++this.pollsIssued;
    let answer: AudioInfo;
    try {
      answer = await api.audioGetInfo();
    } catch {
      return;
    }
    // A poll that shows the start over ends it before its word on a finished song is weighed.
    this.starts.polled(answer, poll);
    // Only the main window acts on a finished song, whatever order the answers arrive in.
    if (isMainWindow() && completionRaised(this.lastCompleted, answer) && this.starts.songEnded(this.clock())) {
      this.startTurn(this.hooks.onSongCompleted, answer);
    }
    this.lastCompleted = answer.song_completed;
    this.actOnHeldEnd();
    if (poll < this.newestShown) return;
    this.newestShown = poll;
    this.show(this.withAnsweredStage(this.starts.shown(answer, this.clock()), poll), poll);
  };

  /** Play starts the next turn with nothing playing, unless a start is in flight (the state
   *  read may predate it); Pause and Resume act at once, a start in flight or not, decided on
   *  the stage the last poll read. A failed pause or resume shows nothing: the poll that follows
   *  shows the host's playback. */
  readonly playPause = (): void => {
    const info = this.current.info;
    const action = playButtonAction(info);
    if (action === 'start') {
      if (!this.starts.inFlight(this.clock())) this.startTurn(this.hooks.onStart, info);
      return;
    }
    const send = action === 'pause' ? api.audioPause : api.audioResume;
    send(seenOnStage(info)).then(
      () => void this.poll(),
      (error) => {
        if (isStaleDecision(error)) this.hooks.onRefused();
        void this.poll();
      },
    );
  };

  /** Stops the song and ends the turn; a start in flight, and an end of its song held, are
   *  over with it, so the next Play starts the next turn. */
  readonly stop = async (): Promise<void> => {
    await this.hooks.onStop(stagePlayback(this.current.info));
    this.starts.cancel();
    this.update({ starting: false });
    void this.poll();
  };

  /** The host's change of a control: shown at once and sent. */
  change<T>(control: HostControl<T>, value: T): void {
    control.change(value, this.pollsIssued, this.clock());
    this.update({});
  }

  /** The position slider is dragged to `position`: shown, not sent. */
  readonly scrub = (position: number): void => this.update({ scrubPosition: position });

  /** The position slider is let go: the song seeks there, and a poll shows it. */
  readonly release = (): void => {
    const position = this.current.scrubPosition;
    if (position === null || durationOf(this.current.info) <= 0) return;
    this.update({ scrubPosition: null });
    api.audioSeek(position).catch(ignore);
    void this.poll();
  };

  // Shows one poll's answer; the controls weigh it by the poll's number.
  private show(answer: AudioInfo, poll: number): void {
    const now = this.clock();
    for (const [control, value] of [
      [this.volume, answer.volume],
      [this.key, answer.pitch],
      [this.tempo, answer.tempo],
    ] as const) {
      control.fromPoll(value, poll, now);
    }
    this.autoAdvance.fromPoll(answer.auto_advance, poll, now);
    this.hooks.onPlayError(answer.play_error ?? null);
    const action = frameAction(answer);
    this.update({
      info: answer,
      frame: action === 'clear' ? null : this.current.frame,
      starting: this.starts.inFlight(now),
    });
    if (action === 'fetch') {
      api.audioGetCdgFrame().then(
        (frame) => this.update({ frame }),
        () => {},
      );
    }
  }

  // Runs one start of a turn, decided on the stage `seen` read; the guard holds further ones off
  // until the host shows the start is over.
  private startTurn(run: TurnStart, seen: AudioInfo | null): void {
    const mark = this.starts.begin(this.clock(), this.pollsIssued, seen === null ? null : stageOf(seen));
    this.update({ starting: true });
    Promise.resolve(run(stagePlayback(seen))).then(
      (turn) => this.startAnswered(mark, turn ?? null),
      () => this.startAnswered(mark, null),
    );
  }

  private startAnswered(mark: object, turn: NowPlayingInfo | null): void {
    // The host set the stage as it started the turn: its answer is the newest word on it, and
    // older polls still to come tell less.
    if (this.starts.answered(mark, this.clock()) && turn?.has_file && this.current.info !== null) {
      this.answeredStage = { afterPoll: this.pollsIssued, requestId: turn.request_id };
      this.update({ info: this.withAnsweredStage(this.current.info, this.pollsIssued) });
    }
    this.update({ starting: this.starts.inFlight(this.clock()) });
    // None started: it failed, or was refused as the host's stage had moved on.
    if (turn === null) void this.poll();
    this.actOnHeldEnd();
  }

  // A poll's answer with the stage a start's answer told, if the poll was issued before it.
  private withAnsweredStage(info: AudioInfo, poll: number): AudioInfo {
    const answered = this.answeredStage;
    if (answered === null || poll > answered.afterPoll) return info;
    return { ...info, stage_request_id: answered.requestId, stage_playback: 'playing' };
  }

  // The end of a song read while a start was in flight, once the start is over: decided on the
  // stage the last poll read.
  private actOnHeldEnd(): void {
    if (this.starts.takeHeldEnd(this.clock())) this.startTurn(this.hooks.onSongCompleted, this.current.info);
  }

  private withControls(state: Omit<TransportState, 'volume' | 'key' | 'tempo' | 'autoAdvance'>): TransportState {
    return {
      ...state,
      volume: this.volume.value,
      key: this.key.value,
      tempo: this.tempo.value,
      autoAdvance: this.autoAdvance.value,
    };
  }

  private update(change: Partial<TransportState>): void {
    this.current = this.withControls({ ...this.current, ...change });
    this.onChange();
  }
}
