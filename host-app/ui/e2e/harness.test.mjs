// The browser test harness against a mock adapter: calls, errors, events and
// the folder picker travel the way the host's adapter will carry them.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { launch } from './browser.mjs';
import { openPage } from './harness.mjs';
import { startMockAdapter } from './mockAdapter.mjs';

const dist = process.env.CORVELLA_PAGE_DIR ?? join(dirname(fileURLToPath(import.meta.url)), '..', 'dist');
const singers = [];
let adapter;
let context;

before(async () => {
  adapter = await startMockAdapter(dist, {
    get_rotation_rich: () => ({ rounds: [], current_round: 0, current_position: 0 }),
    get_singers: () => singers,
    add_singer: ({ name }) => {
      if (name === 'Nobody') throw 'Singer name refused';
      singers.push({ id: `id-${singers.length + 1}`, name, is_paused: false });
      return singers.at(-1).id;
    },
    get_singer_history: () => [],
    audio_get_info: () => ({ state: 'stopped', position: 0, volume: 1, pitch: 0, tempo: 1, is_finished: true, has_cdg: false, cdg_duration: 0, auto_advance: true, song_completed: false }),
    get_song_count_cmd: () => 0,
    search_songs_cmd: ({ page, pageSize }) => ({ songs: [], total_count: 0, page, page_size: pageSize, has_more: false }),
    scan_library_cmd: async ({ libraryPath }) => {
      adapter.emit('scan-progress', { folder: libraryPath, found: 3, imported: 0, phase: 'importing' });
      await new Promise((resolve) => setTimeout(resolve, 300));
      return { songs_imported: libraryPath === '/songs' ? 3 : 0, total_songs: 3 };
    },
    start_library_watcher: () => null,
  });
  context = await launch();
});

after(async () => {
  await context?.close();
  adapter?.close();
});

test('a command call and its error text reach the page through the adapter', async () => {
  const win = await openPage({ ...adapter, context });
  assert.equal(await win.page.title(), 'Corvella Karaoke');
  await win.page.fill('.add-singer-field', 'Ann');
  await win.page.press('.add-singer-field', 'Enter');
  await win.page.waitForSelector('text=Ann added to rotation');
  // The field takes the next name once it has emptied: the add is over.
  await win.page.waitForFunction(() => document.querySelector('.add-singer-field').value === '');
  await win.page.fill('.add-singer-field', 'Nobody');
  await win.page.press('.add-singer-field', 'Enter');
  await win.page.waitForSelector('text=Error: Singer name refused');
  const sent = (await win.calls()).filter((c) => c.command === 'add_singer').map((c) => c.args);
  assert.deepEqual(sent, [{ name: 'Ann' }, { name: 'Nobody' }]);
  assert.deepEqual(win.errors, []);
  await win.close();
});

test('events reach the listeners, and the folder picker answers the queued folder', async () => {
  const win = await openPage({ ...adapter, context });
  await win.queueFolder('/songs');
  await win.page.click('text=Browse Library');
  await win.page.waitForSelector('text=Found 3 songs, importing... (3 found)');
  await win.page.waitForSelector('text=Imported 3 songs');
  adapter.emit('library-file-added', { artist: 'Toto', filepath: 'Toto - Africa.zip', format: 'mp3g', title: 'Africa', total_songs: 4 });
  await win.page.waitForSelector('text=Added Toto - Africa');
  await win.page.waitForSelector('text=4 songs');
  await win.close();
});

test('the window label is set before the page runs', async () => {
  const win = await openPage({ ...adapter, context, label: 'lyrics' });
  assert.equal(await win.page.evaluate(() => window.corvellaWindowLabel), 'lyrics');
  await win.close();
});
