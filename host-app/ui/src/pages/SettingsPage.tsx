// End-of-song settings (the host's), two preferences kept in local storage,
// and the lyrics window switch, which follows the window however it is shown
// or hidden (its title bar hides it too).
import { useEffect, useState } from 'preact/hooks';
import { api } from '../api/commands';
import { events } from '../api/events';
import { PageFrame } from './PageFrame';
import { useHandedValue } from '../shared/handedValue';
import { RangeSetting } from './RangeSetting';
import {
  COMPLETION_OPTIONS,
  COOLDOWN_KEY,
  COOLDOWN_RANGE,
  CROSSFADE_RANGE,
  CROSSFADE_KEY,
  DEFAULT_COOLDOWN_HOURS,
  DEFAULT_CROSSFADE_SECS,
  DEFAULT_DELAY_SECS,
  DELAY_RANGE,
  cooldownBadge,
  optionForMode,
  readStoredNumber,
  secondsBadge,
  writeStoredNumber,
  type CompletionModeText,
} from './settings';

export interface SettingsPageProps {
  onBack: () => void;
}

function readStored(key: string, fallback: number): number {
  try {
    return readStoredNumber(window.localStorage, key, fallback);
  } catch {
    return fallback;
  }
}

function writeStored(key: string, value: number): void {
  try {
    writeStoredNumber(window.localStorage, key, value);
  } catch (error) {
    console.error(error);
  }
}

const LYRICS_WINDOW = 'lyrics';

// Failures of the two end-of-song setters are not reported.
const ignore = () => {};

export function SettingsPage({ onBack }: SettingsPageProps) {
  const [mode, setMode] = useState<CompletionModeText>(COMPLETION_OPTIONS[0].mode);
  const [delay, setDelay, changeDelay] = useHandedValue(DEFAULT_DELAY_SECS, (v) => {
    api.setAutoAdvanceDelay(v).catch(ignore);
  });
  const [crossfade, setCrossfade, changeCrossfade] = useHandedValue(DEFAULT_CROSSFADE_SECS, (v) =>
    writeStored(CROSSFADE_KEY, v),
  );
  const [cooldown, setCooldown, changeCooldown] = useHandedValue(DEFAULT_COOLDOWN_HOURS, (v) =>
    writeStored(COOLDOWN_KEY, v),
  );
  const [lyricsVisible, setLyricsVisible] = useState(false);

  useEffect(() => {
    let alive = true;
    const visibility = events.onWindowVisibility((p) => {
      if (alive && p.label === LYRICS_WINDOW) setLyricsVisible(p.visible);
    });
    (async () => {
      try {
        const secs = await api.getAutoAdvanceDelay();
        if (alive) setDelay(secs);
        const answer = await api.getCompletionMode();
        if (alive) setMode(optionForMode(answer));
        const visible = await api.getLyricsWindowVisible();
        if (alive) setLyricsVisible(visible);
      } catch (error) {
        console.error('Failed to load backend settings:', error);
      }
      if (!alive) return;
      setCrossfade(readStored(CROSSFADE_KEY, DEFAULT_CROSSFADE_SECS));
      setCooldown(readStored(COOLDOWN_KEY, DEFAULT_COOLDOWN_HOURS));
    })();
    return () => {
      alive = false;
      visibility.then((unlisten) => unlisten(), () => {});
    };
  }, []);

  const toggleLyrics = async () => {
    try {
      setLyricsVisible(await api.toggleLyricsWindow());
    } catch (error) {
      console.error(error);
    }
  };

  return (
    <PageFrame title="Host Preferences & Settings" onBack={onBack}>
      <div class="settings-grid">
        <div class="card">
          <h2 class="card-title">{'🤖 Automation & Playback'}</h2>
          <p class="card-text">Configure transition behavior when a singer completes their song.</p>
          <label class="setting">
            <span class="setting-label">End of Song Action</span>
            <select
              class="text-field"
              value={mode}
              onChange={(e) => {
                const next = optionForMode(e.currentTarget.value);
                setMode(next);
                api.setCompletionMode(next).catch(ignore);
              }}
            >
              {COMPLETION_OPTIONS.map((o) => (
                <option key={o.mode} value={o.mode}>
                  {o.label}
                </option>
              ))}
            </select>
          </label>
          <RangeSetting
            label="Auto-Advance Delay"
            badge={secondsBadge(delay)}
            range={DELAY_RANGE}
            value={delay}
            onValue={changeDelay}
          />
          <RangeSetting
            label="Crossfade Transition"
            badge={secondsBadge(crossfade)}
            range={CROSSFADE_RANGE}
            value={crossfade}
            onValue={changeCrossfade}
          />
        </div>
        <div class="card">
          <h2 class="card-title">⚖️ Fairness Rules</h2>
          <p class="card-text">Ensure equitable singing turns for everyone in the venue.</p>
          <RangeSetting
            label="Artist / Song Cooldown"
            badge={cooldownBadge(cooldown)}
            range={COOLDOWN_RANGE}
            value={cooldown}
            hint="Prevents the same song or artist from being queued repeatedly."
            onValue={changeCooldown}
          />
          <hr class="card-rule" />
          <div class="setting">
            <span class="setting-label">On-Deck Unpausing Rule</span>
            <p class="card-text">
              When a singer unpauses, they are automatically restored to <strong>Position #2</strong> (directly
              behind the currently singing act) to respect the active rotation.
            </p>
          </div>
        </div>
        <div class="card card-wide">
          <h2 class="card-title">🖥️ Dual-Monitor Lyrics Output</h2>
          <p class="card-text">Control the auxiliary projection monitor for the singers on stage.</p>
          <div class="lyrics-output">
            <span class={`lyrics-indicator${lyricsVisible ? ' on' : ''}`} aria-hidden="true" />
            <div class="lyrics-output-text">
              <div class="setting-label">Lyrics Projection Window</div>
              <div class="card-note">Status: {lyricsVisible ? 'Active (Visible)' : 'Inactive (Hidden)'}</div>
            </div>
            <button
              type="button"
              class={lyricsVisible ? 'dark-accent-button' : 'primary-button'}
              onClick={() => void toggleLyrics()}
            >
              {lyricsVisible ? 'Hide Lyrics Screen' : 'Launch Lyrics Screen'}
            </button>
          </div>
        </div>
      </div>
    </PageFrame>
  );
}
