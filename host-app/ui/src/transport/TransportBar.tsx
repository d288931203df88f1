// The player row: polls the audio state every 150 ms, shows the CD+G picture,
// the loaded song and its position, and carries the playback controls.
import { useEffect, useRef, useState } from 'preact/hooks';
import { isMainWindow } from '../api/bridge';
import { api } from '../api/commands';
import type { AudioInfo, NowPlayingInfo } from '../api/types';
import { joinNames } from '../shared/texts';
import { useHostControl } from './hostControl';
import { StartGuard } from './startGuard';
import type { SliderRange } from '../shared/RangeInput';
import { SliderGroup } from './SliderGroup';
import {
  completionRaised,
  durationOf,
  frameAction,
  keyText,
  playButtonAction,
  playFailedLine,
  tempoText,
  timeReadout,
  volumeText,
} from './transport';
import './transport-bar.css';

export const POLL_MS = 150;

const VOLUME_RANGE: SliderRange = { min: 0, max: 1, step: 0.01 };
const KEY_RANGE: SliderRange = { min: -6, max: 6, step: 0.5 };
const TEMPO_RANGE: SliderRange = { min: 0.5, max: 2, step: 0.05 };

// A failed control command shows nothing: the next poll shows the host's value. Without a
// listener, the play errors the polls read are ignored too.
const ignore = () => {};

/** Starts a turn; answers it, or null when none started. */
export type TurnStart = () => Promise<NowPlayingInfo | null>;

export interface TransportBarProps {
  nowPlaying: NowPlayingInfo | null;
  onStart: TurnStart;
  onStop: () => void;
  /** A finished song was reported: starts the next turn. */
  onSongCompleted: TurnStart;
  /** Each poll's word on the last song queued: the engine's text when it could not be played. */
  onPlayError?: (error: string | null) => void;
}

export function TransportBar({
  nowPlaying,
  onStart,
  onStop,
  onSongCompleted,
  onPlayError = ignore,
}: TransportBarProps) {
  const [info, setInfo] = useState<AudioInfo | null>(null);
  const [frame, setFrame] = useState<string | null>(null);
  // Polls are numbered as they are issued; answers that arrive after a newer one's are shown
  // no more, and the controls tell stale answers from fresh ones by these numbers.
  const pollsIssued = useRef(0);
  const newestShown = useRef(0);
  const volume = useHostControl<number>(1, api.audioSetVolume, pollsIssued);
  const key = useHostControl<number>(0, api.audioSetPitch, pollsIssued);
  const tempo = useHostControl<number>(1, api.audioSetTempo, pollsIssued);
  const autoAdvance = useHostControl<boolean>(true, api.audioSetAutoAdvance, pollsIssued);
  const [scrubPosition, setScrubPosition] = useState(0);
  const [scrubbing, setScrubbing] = useState(false);
  const scrubbingRef = useRef(false);
  const lastCompleted = useRef(false);
  const [starts] = useState(() => new StartGuard());
  const completed = useRef(onSongCompleted);
  completed.current = onSongCompleted;
  const playErrorSeen = useRef(onPlayError);
  playErrorSeen.current = onPlayError;
  const pollRef = useRef<() => Promise<void>>(async () => {});

  // Shows one poll's answer; the controls weigh it by the poll's number.
  const show = (answer: AudioInfo, poll: number) => {
    setInfo(answer);
    if (!scrubbingRef.current) setScrubPosition(answer.position);
    volume.fromPoll(answer.volume, poll);
    key.fromPoll(answer.pitch, poll);
    tempo.fromPoll(answer.tempo, poll);
    autoAdvance.fromPoll(answer.auto_advance, poll);
    playErrorSeen.current(answer.play_error ?? null);
    const action = frameAction(answer);
    if (action === 'clear') setFrame(null);
    if (action === 'fetch') {
      api.audioGetCdgFrame().then(
        (f) => setFrame(f),
        () => {},
      );
    }
  };

  // Runs one start of a turn; the guard holds further ones off until the host shows its song.
  const startTurn = (run: TurnStart) => {
    const mark = starts.begin(Date.now());
    Promise.resolve(run()).then(
      (turn) => starts.answered(mark, turn ?? null, pollsIssued.current),
      () => starts.answered(mark, null, pollsIssued.current),
    );
  };

  pollRef.current = async () => {
    const poll = ++pollsIssued.current;
    let answer: AudioInfo;
    try {
      answer = await api.audioGetInfo();
    } catch {
      return; // the next poll tries again
    }
    // Only the main window acts on a finished song, whatever order the answers arrive in. A
    // start in flight is already starting the next turn.
    if (
      isMainWindow() &&
      completionRaised(lastCompleted.current, answer) &&
      !starts.inFlight(Date.now())
    ) {
      startTurn(completed.current);
    }
    lastCompleted.current = answer.song_completed;
    starts.polled(answer, poll);
    if (poll < newestShown.current) return;
    newestShown.current = poll;
    show(starts.shown(answer, Date.now()), poll);
  };

  useEffect(() => {
    const poll = () => void pollRef.current();
    poll();
    const timer = setInterval(poll, POLL_MS);
    return () => clearInterval(timer);
  }, []);

  // Why nothing plays stands on the deck until a song plays, with or without a turn on stage.
  const playError = info?.play_error ?? null;
  const failed = playError !== null;
  const duration = durationOf(info);
  const shownPosition = scrubbing ? scrubPosition : (info?.position ?? 0);
  const playing = info?.state === 'playing';
  const [position, length] = timeReadout(shownPosition, duration);
  // While a start is in flight, a press does nothing: the state read may predate the start.
  const playPause = () => {
    if (starts.inFlight(Date.now())) return;
    const action = playButtonAction(info);
    if (action === 'start') startTurn(onStart);
    else if (action === 'pause') api.audioPause().catch(ignore);
    else api.audioResume().catch(ignore);
  };

  const release = () => {
    if (duration <= 0) return;
    scrubbingRef.current = false;
    setScrubbing(false);
    api.audioSeek(scrubPosition).catch(ignore);
    void pollRef.current();
  };

  return (
    <section class="transport-bar">
      <div class="lyrics-monitor" aria-label="Small lyrics monitor">
        {frame !== null ? (
          <img class="lyrics-frame" src={`data:image/jpeg;base64,${frame}`} alt="Karaoke lyrics preview" />
        ) : (
          <div class="lyrics-placeholder">
            <span class="lyrics-label">lyrics monitor</span>
            <span class="lyrics-state">{playing ? 'Playing' : 'Idle'}</span>
          </div>
        )}
      </div>
      <div class="transport-main">
        <div class="now-line">
          <span class="now-kicker">Now deck</span>
          <div class="now-text">
            <div class="now-title">
              {nowPlaying ? nowPlaying.song_title || 'Queued singer' : 'No song loaded'}
            </div>
            <div class={`now-artist${failed ? ' failed' : ''}`}>
              {failed
                ? playFailedLine(playError)
                : nowPlaying
                  ? nowPlaying.song_artist || joinNames(nowPlaying.singer_names)
                  : 'Select singer → add song → press play'}
            </div>
          </div>
          <span class="time-readout mono">
            {position}
            {length !== null && <span class="time-length">{length}</span>}
          </span>
        </div>
        <input
          type="range"
          class="position-slider"
          aria-label="Playback progress"
          min={0}
          max={duration > 0 ? duration : 1}
          step={0.1}
          value={shownPosition}
          disabled={duration <= 0}
          onInput={(e) => {
            scrubbingRef.current = true;
            setScrubbing(true);
            setScrubPosition(Number(e.currentTarget.value));
          }}
          onChange={release}
        />
        <div class="controls-row">
          <button
            type="button"
            class="transport-button play-button"
            aria-label={playing ? 'Pause' : 'Play'}
            title={playing ? 'Pause' : 'Play'}
            onClick={playPause}
          >
            {playing ? '⏸' : '▶'}
          </button>
          <button
            type="button"
            class="transport-button"
            aria-label="Stop"
            title="Stop"
            disabled={nowPlaying === null}
            onClick={onStop}
          >
            ⏹
          </button>
          <SliderGroup
            label="Vol"
            range={VOLUME_RANGE}
            value={volume.value}
            text={volumeText(volume.value)}
            wide
            onValue={volume.change}
          />
          <SliderGroup label="Key" range={KEY_RANGE} value={key.value} text={keyText(key.value)} onValue={key.change} />
          <SliderGroup
            label="Tempo"
            range={TEMPO_RANGE}
            value={tempo.value}
            text={tempoText(tempo.value)}
            onValue={tempo.change}
          />
          <label class={`auto-advance${autoAdvance.value ? ' on' : ''}`}>
            <input
              type="checkbox"
              checked={autoAdvance.value}
              onChange={(e) => autoAdvance.change(e.currentTarget.checked)}
            />
            <span>Auto-advance</span>
          </label>
        </div>
      </div>
    </section>
  );
}
