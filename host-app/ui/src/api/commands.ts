// The only place where the page writes host command names and their argument
// keys. Every wrapper sends one JSON object under the command's own keys and is
// named after its command (camel case, without a "_cmd" ending); the tests check
// each name and its keys against the host's own command list.
import { bridge } from './bridge';
import type {
  AudioInfo,
  BreakTrack,
  DecidedOn,
  BreakTrackPlaylist,
  HistoryEntryView,
  ManufacturerPref,
  NowPlayingInfo,
  RichRotationView,
  ScanResult,
  SearchResult,
  SingerView,
  Song,
  SongInfoView,
} from './types';

function call<T>(command: string, args: Record<string, unknown> = {}): Promise<T> {
  return bridge().invoke(command, args) as Promise<T>;
}

/** The arguments of both song request commands. */
export interface SongRequestArgs {
  singerName: string;
  songFilepath: string;
  songTitle: string;
  songArtist: string;
}

export const api = {
  // Rotation, singers and requests.
  getRotationRich: () => call<RichRotationView>('get_rotation_rich'),
  getSingers: () => call<SingerView[]>('get_singers'),
  addSinger: (name: string) => call<string>('add_singer', { name }),
  getSongInfoBatch: (songIds: string[]) =>
    call<Record<string, SongInfoView>>('get_song_info_batch', { songIds }),
  getSingerHistory: (singerId: string) =>
    call<HistoryEntryView[]>('get_singer_history', { singerId }),
  deleteSinger: (singerId: string) => call<string>('delete_singer', { singerId }),
  addSongRequest: (args: SongRequestArgs) => call<string>('add_song_request', { ...args }),
  addLateArrivalSongRequest: (args: SongRequestArgs) =>
    call<string>('add_late_arrival_song_request', { ...args }),
  /** Decided between turns: refused while a turn is on stage (another window started it), or
   *  once the playback seen is gone. */
  startPlaying: (seen: DecidedOn & { betweenTurns: true }) =>
    call<NowPlayingInfo>('start_playing', { ...seen }),
  /** Ends the turn of the request `requestId`; refused once it is no longer on stage, or once
   *  the playback seen is gone (its song plays after all). */
  completeCurrent: (seen: DecidedOn & { requestId: string }) =>
    call<string>('complete_current', { ...seen }),
  getNowPlaying: () => call<NowPlayingInfo | null>('get_now_playing'),
  moveSinger: (requestId: string, toRound: number, toPosition: number) =>
    call<null>('move_singer', { requestId, toRound, toPosition }),

  // Catalog and library folder.
  scanLibrary: (libraryPath: string) => call<ScanResult>('scan_library_cmd', { libraryPath }),
  searchSongs: (query: string, page: number, pageSize: number) =>
    call<SearchResult>('search_songs_cmd', { query, page, pageSize }),
  getSongCount: () => call<number>('get_song_count_cmd'),
  startLibraryWatcher: (libraryPath: string) =>
    call<null>('start_library_watcher', { libraryPath }),
  getManufacturerPrefs: () => call<ManufacturerPref[]>('get_manufacturer_prefs_cmd'),
  setManufacturerPrefs: (prefs: [string, number][]) =>
    call<null>('set_manufacturer_prefs_cmd', { prefs }),
  getSongVersions: (versionGroupId: number) =>
    call<Song[]>('get_song_versions_cmd', { versionGroupId }),
  setVersionDefault: (songId: number) => call<null>('set_version_default_cmd', { songId }),

  // Playback.
  // Each refused once the turn or the playback it was decided on is gone.
  audioPause: (seen: DecidedOn) => call<null>('audio_pause', { ...seen }),
  audioResume: (seen: DecidedOn) => call<null>('audio_resume', { ...seen }),
  audioStop: (seen: DecidedOn) => call<null>('audio_stop', { ...seen }),
  audioSetVolume: (volume: number) => call<null>('audio_set_volume', { volume }),
  audioSetPitch: (semitones: number) => call<null>('audio_set_pitch', { semitones }),
  audioSetTempo: (tempo: number) => call<null>('audio_set_tempo', { tempo }),
  audioSeek: (position: number) => call<null>('audio_seek', { position }),
  audioSetAutoAdvance: (enabled: boolean) => call<null>('audio_set_auto_advance', { enabled }),
  audioGetInfo: () => call<AudioInfo>('audio_get_info'),
  audioGetCdgFrame: () => call<string | null>('audio_get_cdg_frame'),

  // Break music and end-of-song settings.
  scanBreakTracks: (libraryPath: string) =>
    call<BreakTrack[]>('scan_break_tracks_cmd', { libraryPath }),
  getBreakTrackPlaylist: () => call<BreakTrackPlaylist>('get_break_track_playlist'),
  removeBreakTrack: (index: number) => call<null>('remove_break_track', { index }),
  moveBreakTrack: (from: number, to: number) => call<null>('move_break_track', { from, to }),
  shuffleBreakTracks: () => call<null>('shuffle_break_tracks'),
  playBreakTrack: () => call<string>('play_break_track'),
  getCompletionMode: () => call<string>('get_completion_mode'),
  setCompletionMode: (mode: string) => call<null>('set_completion_mode', { mode }),
  getAutoAdvanceDelay: () => call<number>('get_auto_advance_delay'),
  setAutoAdvanceDelay: (delaySecs: number) => call<null>('set_auto_advance_delay', { delaySecs }),

  // Lyrics window.
  toggleLyricsWindow: () => call<boolean>('toggle_lyrics_window'),
  getLyricsWindowVisible: () => call<boolean>('get_lyrics_window_visible'),

  // The native folder picker (a folder, one at most); null when cancelled.
  pickFolder: () => bridge().pickFolder(),
};

export type Api = typeof api;
