import { beforeEach, describe, expect, it } from 'vitest';
import { installFakeBridge, type FakeBridge } from '../testing/fakeBridge';
import { PAGE_COMMANDS, api } from './commands';
import { PAGE_EVENTS, events } from './events';

const song = { singerName: 'Ann', songFilepath: 'a/b.zip', songTitle: 'T', songArtist: 'A' };

// Each wrapper, the command it names and the exact arguments object it sends.
const CASES: [string, () => Promise<unknown>, string, Record<string, unknown>][] = [
  ['getRotationRich', () => api.getRotationRich(), 'get_rotation_rich', {}],
  ['getSingers', () => api.getSingers(), 'get_singers', {}],
  ['addSinger', () => api.addSinger('Ann'), 'add_singer', { name: 'Ann' }],
  ['getSongInfoBatch', () => api.getSongInfoBatch(['s1']), 'get_song_info_batch', { songIds: ['s1'] }],
  ['getSingerHistory', () => api.getSingerHistory('x'), 'get_singer_history', { singerId: 'x' }],
  ['deleteSinger', () => api.deleteSinger('x'), 'delete_singer', { singerId: 'x' }],
  ['addSongRequest', () => api.addSongRequest(song), 'add_song_request', song],
  ['addLateArrivalSongRequest', () => api.addLateArrivalSongRequest(song), 'add_late_arrival_song_request', song],
  ['startPlaying', () => api.startPlaying(), 'start_playing', {}],
  ['completeCurrent', () => api.completeCurrent(), 'complete_current', {}],
  ['moveSinger', () => api.moveSinger('r', 2, 0), 'move_singer', { requestId: 'r', toRound: 2, toPosition: 0 }],
  ['scanLibrary', () => api.scanLibrary('/k'), 'scan_library_cmd', { libraryPath: '/k' }],
  ['searchSongs', () => api.searchSongs(' q', 2, 50), 'search_songs_cmd', { query: ' q', page: 2, pageSize: 50 }],
  ['getSongCount', () => api.getSongCount(), 'get_song_count_cmd', {}],
  ['startLibraryWatcher', () => api.startLibraryWatcher('/k'), 'start_library_watcher', { libraryPath: '/k' }],
  ['getManufacturerPrefs', () => api.getManufacturerPrefs(), 'get_manufacturer_prefs_cmd', {}],
  ['setManufacturerPrefs', () => api.setManufacturerPrefs([['SC', 0], ['DK', 1]]), 'set_manufacturer_prefs_cmd', { prefs: [['SC', 0], ['DK', 1]] }],
  ['getSongVersions', () => api.getSongVersions(7), 'get_song_versions_cmd', { versionGroupId: 7 }],
  ['setVersionDefault', () => api.setVersionDefault(9), 'set_version_default_cmd', { songId: 9 }],
  ['audioPause', () => api.audioPause(), 'audio_pause', {}],
  ['audioResume', () => api.audioResume(), 'audio_resume', {}],
  ['audioStop', () => api.audioStop(), 'audio_stop', {}],
  ['audioSetVolume', () => api.audioSetVolume(0.5), 'audio_set_volume', { volume: 0.5 }],
  ['audioSetPitch', () => api.audioSetPitch(-1.5), 'audio_set_pitch', { semitones: -1.5 }],
  ['audioSetTempo', () => api.audioSetTempo(1.25), 'audio_set_tempo', { tempo: 1.25 }],
  ['audioSeek', () => api.audioSeek(12.3), 'audio_seek', { position: 12.3 }],
  ['audioSetAutoAdvance', () => api.audioSetAutoAdvance(false), 'audio_set_auto_advance', { enabled: false }],
  ['audioGetInfo', () => api.audioGetInfo(), 'audio_get_info', {}],
  ['audioGetCdgFrame', () => api.audioGetCdgFrame(), 'audio_get_cdg_frame', {}],
  ['scanBreakTracks', () => api.scanBreakTracks('/b'), 'scan_break_tracks_cmd', { libraryPath: '/b' }],
  ['getBreakTrackPlaylist', () => api.getBreakTrackPlaylist(), 'get_break_track_playlist', {}],
  ['removeBreakTrack', () => api.removeBreakTrack(0), 'remove_break_track', { index: 0 }],
  ['moveBreakTrack', () => api.moveBreakTrack(3, 4), 'move_break_track', { from: 3, to: 4 }],
  ['shuffleBreakTracks', () => api.shuffleBreakTracks(), 'shuffle_break_tracks', {}],
  ['playBreakTrack', () => api.playBreakTrack(), 'play_break_track', {}],
  ['getCompletionMode', () => api.getCompletionMode(), 'get_completion_mode', {}],
  ['setCompletionMode', () => api.setCompletionMode('silence'), 'set_completion_mode', { mode: 'silence' }],
  ['getAutoAdvanceDelay', () => api.getAutoAdvanceDelay(), 'get_auto_advance_delay', {}],
  ['setAutoAdvanceDelay', () => api.setAutoAdvanceDelay(15), 'set_auto_advance_delay', { delaySecs: 15 }],
  ['toggleLyricsWindow', () => api.toggleLyricsWindow(), 'toggle_lyrics_window', {}],
  ['getLyricsWindowVisible', () => api.getLyricsWindowVisible(), 'get_lyrics_window_visible', {}],
];

describe('host command wrappers', () => {
  let fake: FakeBridge;
  beforeEach(() => {
    fake = installFakeBridge(new Proxy({}, { get: () => () => null }));
  });

  it.each(CASES)('%s sends its command with exactly its keys', async (_name, run, command, args) => {
    await run();
    expect(fake.calls).toEqual([{ command, args }]);
  });

  it('the listed commands are exactly the ones the wrappers send', async () => {
    for (const [, run] of CASES) await run();
    expect(new Set(fake.calls.map((c) => c.command))).toEqual(new Set(PAGE_COMMANDS));
    expect(PAGE_COMMANDS).toHaveLength(new Set(PAGE_COMMANDS).size);
  });

  it('a host error text rejects the wrapper with that text', async () => {
    fake.handlers = {
      remove_break_track: () => {
        throw 'invalid args `index` for command `remove_break_track`: command remove_break_track missing required key index';
      },
    };
    await expect(api.removeBreakTrack(0)).rejects.toBe(
      'invalid args `index` for command `remove_break_track`: command remove_break_track missing required key index',
    );
  });

  it('the folder picker answers the path or null', async () => {
    expect(await api.pickFolder()).toBeNull();
    fake.folder = '/music';
    expect(await api.pickFolder()).toBe('/music');
  });
});

describe('host event subscriptions', () => {
  it('each subscription hands the payload to its handler until unsubscribed', async () => {
    const fake = installFakeBridge();
    const seen: unknown[] = [];
    const offs = await Promise.all([
      events.onScanProgress((p) => seen.push(p)),
      events.onLibraryFileAdded((p) => seen.push(p)),
      events.onLibraryWatcherError((p) => seen.push(p)),
      events.onWindowVisibility((p) => seen.push(p)),
    ]);
    PAGE_EVENTS.forEach((e, i) => fake.emit(e, { n: i }));
    expect(seen).toEqual([{ n: 0 }, { n: 1 }, { n: 2 }, { n: 3 }]);
    offs.forEach((off) => off());
    PAGE_EVENTS.forEach((e) => expect(fake.listenerCount(e)).toBe(0));
  });
});
