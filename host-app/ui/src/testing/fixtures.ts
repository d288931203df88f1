// Small builders of host answers for tests.
import type {
  AudioInfo,
  HistoryEntryView,
  NowPlayingInfo,
  RichEntryView,
  RichOccupiedEntry,
  RichRotationView,
  SingerView,
  Song,
} from '../api/types';

export const EMPTY: RichEntryView = { type: 'Empty' };

export function occ(requestId: string, ids: string[], names = ids, title = `Song ${requestId}`): RichOccupiedEntry {
  return {
    type: 'Occupied',
    request_id: requestId,
    song_id: `song-${requestId}`,
    song_title: title,
    song_artist: 'Artist',
    singer_ids: ids,
    singer_names: names,
    is_group: ids.length > 1,
  };
}

export function rotation(rounds: RichEntryView[][], currentRound = 0, currentPosition = 0): RichRotationView {
  return {
    rounds: rounds.map((entries, i) => ({ number: i + 1, entries })),
    current_round: currentRound,
    current_position: currentPosition,
  };
}

export function singer(id: string, name = id.toUpperCase(), paused = false): SingerView {
  return { id, name, is_paused: paused };
}

/** A turn as "start_playing" answers it; its request id is `r-` and the names, unless given. */
export function nowPlaying(
  names: string[],
  title = 'Song',
  hasFile = true,
  requestId = `r-${names.join('+')}`,
): NowPlayingInfo {
  return {
    singer_names: names,
    song_title: hasFile ? title : '',
    song_artist: hasFile ? 'Artist' : '',
    round: 1,
    position: 0,
    is_group: names.length > 1,
    has_file: hasFile,
    request_id: requestId,
  };
}

export function history(requestId: string, submittedAt: string): HistoryEntryView {
  return {
    request_id: requestId,
    song_id: `song-${requestId}`,
    song_title: `Song ${requestId}`,
    song_artist: 'Artist',
    status: 'Queued',
    submitted_at: submittedAt,
  };
}

/** A status poll's answer; the stage's playback is the player's state unless given (the host
 *  decides it first, and the audio thread then follows). */
export function audioInfo(over: Partial<AudioInfo> = {}): AudioInfo {
  return {
    stage_playback: over.state ?? 'stopped',
    stage_request_id: null,
    state: 'stopped',
    position: 0,
    volume: 1,
    pitch: 0,
    tempo: 1,
    is_finished: true,
    has_cdg: false,
    cdg_duration: 0,
    auto_advance: true,
    song_completed: false,
    play_error: null,
    ...over,
  };
}

export function song(id: number, over: Partial<Song> = {}): Song {
  return {
    id,
    artist: `Artist ${id}`,
    title: `Title ${id}`,
    manufacturer_code: 'SC',
    disk_number: '8125',
    track_number: '01',
    filename: `song${id}.zip`,
    filepath: `dir/song${id}.zip`,
    format: 'mp3g',
    cdg_path: null,
    version_group_id: 0,
    is_default_version: true,
    play_count: 0,
    date_added: '2026-01-01 00:00:00',
    ...over,
  };
}
