// The player row: shows the CD+G picture, the loaded song and its position, and carries the
// playback controls. What they do, and the audio poll behind them, is the transport model's.
import type { NowPlayingInfo } from '../api/types';
import { joinNames } from '../shared/texts';
import type { SliderRange } from '../shared/RangeInput';
import { SliderGroup } from './SliderGroup';
import {
  durationOf,
  keyText,
  playButtonAction,
  playFailedLine,
  tempoText,
  timeReadout,
  volumeText,
} from './transport';
import type { TransportHooks } from './transportModel';
import { useTransport } from './useTransport';
import './transport-bar.css';

const VOLUME_RANGE: SliderRange = { min: 0, max: 1, step: 0.01 };
const KEY_RANGE: SliderRange = { min: -6, max: 6, step: 0.5 };
const TEMPO_RANGE: SliderRange = { min: 0.5, max: 2, step: 0.05 };

// Without a listener, the play errors the polls read are ignored.
const ignore = () => {};

export interface TransportBarProps extends Omit<TransportHooks, 'onPlayError' | 'onRefused'> {
  nowPlaying: NowPlayingInfo | null;
  onPlayError?: TransportHooks['onPlayError'];
  onRefused?: TransportHooks['onRefused'];
}

export function TransportBar({ nowPlaying, onPlayError = ignore, onRefused = ignore, ...hooks }: TransportBarProps) {
  const deck = useTransport({ ...hooks, onPlayError, onRefused });
  const { info, frame, scrubPosition, starting } = deck.state;
  // Why nothing plays stands on the deck until a song plays, with or without a turn on stage.
  const playError = info?.play_error ?? null;
  const failed = playError !== null;
  const duration = durationOf(info);
  const shownPosition = scrubPosition ?? info?.position ?? 0;
  const playing = info?.state === 'playing';
  const [position, length] = timeReadout(shownPosition, duration);
  // The button follows the stage's playback as the host decided it: Pause as soon as a song is
  // queued to play, before the audio thread has taken it.
  const action = playButtonAction(info);
  const pauses = action === 'pause';
  // Play starts nothing while a start is in flight, and shows it; Pause and Resume always act.
  const held = starting && action === 'start';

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
          onInput={(e) => deck.scrub(Number(e.currentTarget.value))}
          onChange={deck.release}
        />
        <div class="controls-row">
          <button
            type="button"
            class={`transport-button play-button${held ? ' starting' : ''}`}
            aria-label={pauses ? 'Pause' : 'Play'}
            aria-busy={held}
            title={pauses ? 'Pause' : held ? 'Starting the turn…' : 'Play'}
            onClick={deck.playPause}
          >
            {pauses ? '⏸' : '▶'}
          </button>
          <button
            type="button"
            class="transport-button"
            aria-label="Stop"
            title="Stop"
            disabled={nowPlaying === null}
            onClick={() => void deck.stop()}
          >
            ⏹
          </button>
          <SliderGroup
            label="Vol"
            range={VOLUME_RANGE}
            value={deck.state.volume}
            text={volumeText(deck.state.volume)}
            wide
            onValue={(v) => deck.change(deck.volume, v)}
          />
          <SliderGroup
            label="Key"
            range={KEY_RANGE}
            value={deck.state.key}
            text={keyText(deck.state.key)}
            onValue={(v) => deck.change(deck.key, v)}
          />
          <SliderGroup
            label="Tempo"
            range={TEMPO_RANGE}
            value={deck.state.tempo}
            text={tempoText(deck.state.tempo)}
            onValue={(v) => deck.change(deck.tempo, v)}
          />
          <label class={`auto-advance${deck.state.autoAdvance ? ' on' : ''}`}>
            <input
              type="checkbox"
              checked={deck.state.autoAdvance}
              onChange={(e) => deck.change(deck.autoAdvance, e.currentTarget.checked)}
            />
            <span>Auto-advance</span>
          </label>
        </div>
      </div>
    </section>
  );
}
