// The host's library folder changing under songs already catalogued, through the loopback test
// adapter (a host of its own per test, started from CORVELLA_ADAPTER_PROGRAM over
// CORVELLA_PAGE_DIR; skipped without one): after a scan of a second folder, or of a parent folder
// after its subfolder, every listed song is listed once, can be requested and plays.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { adapterProgramFromEnv } from './adapterProcess.mjs';
import { adapterPerTest } from './harness.mjs';
import { addSingers, eventually, invoke } from './hostShow.mjs';
import { writeKaraokeSong } from './songFixture.mjs';

const program = adapterProgramFromEnv();
const skip = program === null ? 'no test adapter given' : false;
let adapter;
let root;

before(() => {
  if (skip) return;
  root = mkdtempSync(join(tmpdir(), 'corvella-folders-'));
});
after(() => {
  if (root) rmSync(root, { recursive: true, force: true });
});
adapterPerTest(program, skip, (started) => (adapter = started));

/** A folder under the test's root, with one karaoke song of `stem` in it. */
function folderWithSong(path, stem) {
  const folder = join(root, path);
  mkdirSync(folder, { recursive: true });
  writeKaraokeSong(folder, stem, 2);
  return folder;
}

const scan = (folder) => invoke(adapter, 'scan_library_cmd', { libraryPath: folder });
const allSongs = async () =>
  (await invoke(adapter, 'search_songs_cmd', { query: '', page: 1, pageSize: 50 })).songs;

/** Requests each song (for a singer of its own) and plays them in turn; each must start. */
async function requestAndPlayEach(songs) {
  const singers = songs.map((_, i) => `Singer ${i + 1}`);
  await addSingers(adapter, singers);
  for (const [i, song] of songs.entries()) {
    await invoke(adapter, 'add_song_request', {
      singerName: singers[i],
      songFilepath: song.filepath,
      songTitle: song.title,
      songArtist: song.artist,
    });
  }
  for (const song of songs) {
    const now = await invoke(adapter, 'start_playing');
    assert.equal(now.song_title, song.title);
    assert.equal(now.has_file, true);
    await eventually(async () => {
      const info = await invoke(adapter, 'audio_get_info');
      assert.equal(info.play_error, null, `${song.title}: ${info.play_error}`);
      return info.state === 'playing' && info.has_cdg;
    }, 10000, `${song.title} playing`);
    await invoke(adapter, 'complete_current');
  }
}

test('after a second folder\'s scan the first one\'s songs and break music play', { skip }, async () => {
  const lib1 = folderWithSong('lib1', 'Alpha Band - First Light');
  const lib2 = folderWithSong('lib2', 'Beta Crew - Second Wind');
  assert.deepEqual(await scan(lib1), { songs_imported: 1, total_songs: 1 });
  await invoke(adapter, 'scan_break_tracks_cmd', { libraryPath: lib1 });
  assert.deepEqual(await scan(lib2), { songs_imported: 1, total_songs: 2 });
  assert.deepEqual(await invoke(adapter, 'get_library_watcher_status'), { running: false, library_path: lib2 });

  const songs = await allSongs();
  assert.deepEqual(songs.map((s) => s.filepath), [join(lib1, 'Alpha Band - First Light.mp3'), 'Beta Crew - Second Wind.mp3']);
  const found = await invoke(adapter, 'search_songs_cmd', { query: 'alpha', page: 1, pageSize: 10 });
  assert.deepEqual(found.songs.map((s) => s.title), ['First Light']);
  await requestAndPlayEach(songs);

  // The break music keeps its full path and plays.
  const playlist = await invoke(adapter, 'get_break_track_playlist');
  assert.deepEqual(playlist.tracks.map((t) => t.filepath), [join(lib1, 'Alpha Band - First Light.mp3')]);
  await invoke(adapter, 'audio_stop');
  await eventually(async () => (await invoke(adapter, 'audio_get_info')).state === 'stopped', 5000, 'stopped');
  await invoke(adapter, 'play_break_track');
  await eventually(async () => {
    const info = await invoke(adapter, 'audio_get_info');
    assert.equal(info.play_error, null);
    return info.state === 'playing';
  }, 10000, 'break music playing');
});

test('a parent folder\'s rescan lists its subfolder\'s songs once; each plays', { skip }, async () => {
  const parent = folderWithSong('parent', 'Gamma Trio - Long Night');
  const sub = folderWithSong('parent/Disc 1', 'Delta - Short Hop');
  assert.deepEqual(await scan(sub), { songs_imported: 1, total_songs: 1 });
  const [before] = await allSongs();
  assert.deepEqual(await scan(parent), { songs_imported: 2, total_songs: 2 });

  const songs = await allSongs();
  assert.deepEqual(songs.map((s) => s.filepath), ['Disc 1/Delta - Short Hop.mp3', 'Gamma Trio - Long Night.mp3']);
  assert.equal(songs[0].id, before.id, 'the subfolder\'s row is the one found again');
  assert.equal(songs[0].cdg_path, 'Disc 1/Delta - Short Hop.cdg');
  await requestAndPlayEach(songs);
});
