// Fills and orders the break-music playlist and plays its next track.
import { useEffect, useState } from 'preact/hooks';
import { errorText } from '../api/bridge';
import { api } from '../api/commands';
import type { BreakTrack } from '../api/types';
import {
  PLAY_STATUS_CLEAR_MS,
  SCAN_STATUS_CLEAR_MS,
  SHUFFLE_STATUS_CLEAR_MS,
  importedStatus,
  moveTarget,
  trackLength,
} from './breakTracks';
import { MoveButtons } from './MoveButtons';
import { PageFrame } from './PageFrame';
import { PageTable } from './PageTable';
import { LIBRARY_PATH_KEY } from './settings';
import { usePageStatus } from '../shared/statusTimers';

export interface BreakTracksPageProps {
  onBack: () => void;
}

function storedLibraryPath(): string | null {
  try {
    return window.localStorage.getItem(LIBRARY_PATH_KEY);
  } catch {
    return null;
  }
}

export function BreakTracksPage({ onBack }: BreakTracksPageProps) {
  const [tracks, setTracks] = useState<BreakTrack[]>([]);
  const [path, setPath] = useState('');
  const [scanning, setScanning] = useState(false);
  const { status, setStatus, clearAfter } = usePageStatus();

  const reload = async () => {
    setTracks((await api.getBreakTrackPlaylist()).tracks);
  };

  useEffect(() => {
    reload().catch((error) => console.error('Failed to load playlist:', error));
    const stored = storedLibraryPath();
    if (stored !== null) setPath(stored);
  }, []);

  const scan = async () => {
    if (path.trim() === '') return;
    setScanning(true);
    setStatus('Scanning directory for break tracks...');
    try {
      const added = await api.scanBreakTracks(path);
      setStatus(importedStatus(added.length));
      await reload().catch((error) => console.error(error));
      clearAfter(SCAN_STATUS_CLEAR_MS);
    } catch (error) {
      setStatus(`Scan failed: ${errorText(error)}`);
    }
    setScanning(false);
  };

  const move = async (index: number, delta: number) => {
    const to = moveTarget(index, delta, tracks.length);
    if (to === null) return;
    try {
      await api.moveBreakTrack(index, to);
      await reload();
    } catch (error) {
      console.error(error);
    }
  };

  const remove = async (index: number) => {
    try {
      await api.removeBreakTrack(index);
      await reload();
    } catch (error) {
      console.error(error);
    }
  };

  const shuffle = async () => {
    try {
      await api.shuffleBreakTracks();
      await reload();
      setStatus('Break tracks playlist shuffled.');
      clearAfter(SHUFFLE_STATUS_CLEAR_MS);
    } catch (error) {
      console.error(error);
    }
  };

  const play = async () => {
    try {
      setStatus(await api.playBreakTrack());
      clearAfter(PLAY_STATUS_CLEAR_MS);
    } catch (error) {
      setStatus(`Play failed: ${errorText(error)}`);
    }
  };

  return (
    <PageFrame title="Filler Music & Break Tracks" onBack={onBack}>
      {status !== '' && <div class="page-status break-status">{status}</div>}
      <div class="break-columns">
        <div class="card">
          <h2 class="card-title">📁 Import Filler Tracks</h2>
          <p class="card-text">
            Scan an MP3 or audio folder to use as crossfaded background music when no singers are active.
          </p>
          <div class="inline-form">
            <input
              type="text"
              class="text-field"
              placeholder="C:\Path\To\BackgroundMusic"
              value={path}
              disabled={scanning}
              onInput={(e) => setPath(e.currentTarget.value)}
            />
            <button type="button" class="primary-button" disabled={scanning} onClick={() => void scan()}>
              {scanning ? 'Scanning...' : 'Scan Directory'}
            </button>
          </div>
          <hr class="card-rule" />
          <h2 class="card-title">⚡ Manual Trigger</h2>
          <p class="card-text">Manually launch a filler track with a crossfade transition immediately.</p>
          <button type="button" class="primary-button" disabled={tracks.length === 0} onClick={() => void play()}>
            Play Random Filler Track
          </button>
        </div>
        <div class="card">
          <div class="card-head">
            <h2 class="card-title">Break Tracks Queue ({tracks.length})</h2>
            <button type="button" class="secondary-button" disabled={tracks.length < 2} onClick={() => void shuffle()}>
              🔀 Shuffle Playlist
            </button>
          </div>
          {tracks.length === 0 ? (
            <div class="page-empty">
              <div class="page-empty-emoji">🎵</div>
              <div class="page-empty-text">Your break tracks playlist is empty.</div>
              <div class="page-empty-hint">Enter a path on the left and scan to import background tracks.</div>
            </div>
          ) : (
            <PageTable columns={['Index', 'Title', 'Artist', 'Length', 'Reorder', 'Action']}>
              {tracks.map((track, index) => (
                <tr key={`${index}-${track.filepath}`}>
                  <td class="mono accent">#{index + 1}</td>
                  <td class="strong">{track.title}</td>
                  <td>{track.artist}</td>
                  <td class="mono">{trackLength()}</td>
                  <td class="reorder">
                    <MoveButtons index={index} count={tracks.length} onMove={(delta) => void move(index, delta)} />
                  </td>
                  <td>
                    <button type="button" class="secondary-button" onClick={() => void remove(index)}>
                      Remove
                    </button>
                  </td>
                </tr>
              ))}
            </PageTable>
          )}
        </div>
      </div>
    </PageFrame>
  );
}
