// Shapes of the host's answers and event payloads, as the page reads them.

export interface SingerView {
  id: string;
  name: string;
  is_paused: boolean;
}

export interface RichOccupiedEntry {
  type: 'Occupied';
  request_id: string;
  song_id: string;
  song_title: string;
  song_artist: string;
  singer_ids: string[];
  singer_names: string[];
  is_group: boolean;
}

export type RichEntryView = { type: 'Empty' } | RichOccupiedEntry;

export interface RichRoundView {
  number: number;
  entries: RichEntryView[];
}

export interface RichRotationView {
  rounds: RichRoundView[];
  current_round: number;
  current_position: number;
}

export interface NowPlayingInfo {
  singer_names: string[];
  song_title: string;
  song_artist: string;
  round: number;
  position: number;
  is_group: boolean;
  has_file: boolean;
  /** The turn's request: the turn that Stop, or Play after its song, ends. */
  request_id: string;
}

export interface HistoryEntryView {
  request_id: string;
  song_id: string;
  song_title: string;
  song_artist: string;
  status: string;
  submitted_at: string;
}

export interface SongInfoView {
  filepath: string;
  title: string;
  artist: string;
}

export interface Song {
  id: number;
  artist: string;
  title: string;
  manufacturer_code: string;
  disk_number: string;
  track_number: string;
  filename: string;
  filepath: string;
  format: string;
  cdg_path: string | null;
  version_group_id: number;
  is_default_version: boolean;
  play_count: number;
  date_added: string;
}

export interface SearchResult {
  songs: Song[];
  total_count: number;
  page: number;
  page_size: number;
  has_more: boolean;
}

export interface ScanResult {
  songs_imported: number;
  total_songs: number;
}

export interface ManufacturerPref {
  id: number;
  manufacturer_code: string;
  preference_order: number;
}

export interface BreakTrack {
  filepath: string;
  artist: string;
  title: string;
  format: string;
}

export interface BreakTrackPlaylist {
  tracks: BreakTrack[];
  current_index: number;
  shuffle: boolean;
}

export type PlaybackState = 'stopped' | 'playing' | 'paused';

/** The stage's playback as the host decided it: what the last play, pause, resume or stop made
 *  it, or what the audio thread found when a song ended by itself ("finished") or could not be
 *  played ("stopped"). The player's `state` follows it once the audio thread has applied it. */
export type StagePlayback = 'playing' | 'paused' | 'stopped' | 'finished';

/** What a command that changes the show or its playback was decided on: the turn seen on stage
 *  (its request, or nobody between turns) and the stage's playback seen. The host refuses the
 *  command once either is gone. */
export interface DecidedOn {
  requestId?: string;
  betweenTurns?: boolean;
  playback: StagePlayback;
}

export interface AudioInfo {
  state: PlaybackState;
  position: number;
  volume: number;
  pitch: number;
  tempo: number;
  is_finished: boolean;
  has_cdg: boolean;
  cdg_duration: number;
  auto_advance: boolean;
  song_completed: boolean;
  /** The engine's text when the last song queued to play could not be played. */
  play_error: string | null;
  /** The stage, read at once: its playback as decided, and the turn on stage (null between
   *  turns). */
  stage_playback: StagePlayback;
  stage_request_id: string | null;
}

/** A song as the page hands it to a request. */
export interface SongChoice {
  filepath: string;
  title: string;
  artist: string;
}

/** A scan's progress, sent to every window: the folder it scans, as the host resolved it. */
export interface ScanProgress {
  folder: string;
  found: number;
  imported: number;
  phase: string;
}

export interface LibraryFileAdded {
  artist: string;
  filepath: string;
  format: string;
  title: string;
  total_songs: number;
}

export interface LibraryWaiting {
  folder: string;
}

/** The watcher lists a folder whose changes it missed ("listing"), then imports what the catalog
 * lacked of it ("done", with the count added and the catalog's new total). */
export interface LibraryCatchUp {
  folder: string;
  phase: 'listing' | 'done';
  added?: number;
  total_songs?: number;
}

export interface LibraryWatcherError {
  error: string;
  path?: string;
}

/** A window ("main" or "lyrics") was shown or hidden, by a command or by its title bar. */
export interface WindowVisibility {
  label: string;
  visible: boolean;
}
