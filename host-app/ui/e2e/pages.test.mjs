// Browser tests of the song search, break tracks, library and settings pages
// against the real host commands, through the loopback test adapter named by
// CORVELLA_ADAPTER_URL and CORVELLA_ADAPTER_TOKEN. Skipped when no adapter is given.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  adapterSuite,
  callsOf,
  clearBreakTracks,
  columnTexts,
  hostAnswers,
  lacksCommand,
  openTab,
  pagedSongNames,
  recordTexts,
  setRange,
  shotDuringScan,
  tempFolder,
  uniqueWord,
  versionNames,
  waitForTexts,
  writeFiles,
} from './pageFixtures.mjs';
import { invoke, screenshot } from './hostShow.mjs';

const { adapter, skip, open, finish } = adapterSuite();
// The catalog's tests wait for a host that has the catalog commands.
const noCatalog = await lacksCommand(adapter, 'get_song_count_cmd');

const BREAK_TABLE = '.break-columns .page-table';
const trackTitles = () =>
  invoke(adapter, 'get_break_track_playlist').then((p) => p.tracks.map((t) => t.title));

test('break tracks: scan, move, remove, shuffle and play the host playlist', { skip }, async () => {
  await clearBreakTracks(adapter);
  const folder = writeFiles(tempFolder('break'), [
    'Alpha Band - First Tune.mp3',
    'Beta Band - Second Tune.mp3',
    'Gamma Band - Third Tune.mp3',
    'cover.jpg',
  ]);
  const win = await open();
  const { page } = win;
  await openTab(page, 'Break Tracks');
  await page.waitForSelector('text=Your break tracks playlist is empty.');
  assert.equal(await page.isDisabled('button:has-text("Play Random Filler Track")'), true);
  assert.equal(await page.isDisabled('button:has-text("Shuffle Playlist")'), true);

  // An empty path does nothing; a folder imports its three music files.
  await page.click('button:has-text("Scan Directory")');
  assert.deepEqual(await callsOf(win, 'scan_break_tracks_cmd'), []);
  await page.fill('.break-columns .text-field', folder);
  await page.click('button:has-text("Scan Directory")');
  await page.waitForSelector('.break-status:text("Successfully imported 3 break tracks!")');
  await page.waitForSelector('text=Break Tracks Queue (3)');
  assert.deepEqual(await callsOf(win, 'scan_break_tracks_cmd'), [{ libraryPath: folder }]);
  assert.deepEqual(await columnTexts(page, BREAK_TABLE, 2), await trackTitles());
  assert.deepEqual(await columnTexts(page, BREAK_TABLE, 1), ['#1', '#2', '#3']);
  await screenshot(page, 'break-tracks');

  const rows = page.locator(`${BREAK_TABLE} tbody tr`);
  assert.equal(await rows.nth(0).locator('button:has-text("▲")').isDisabled(), true);
  assert.equal(await rows.nth(2).locator('button:has-text("▼")').isDisabled(), true);

  // ▼ on the second-to-last row moves it to the end.
  const [first, second, third] = await trackTitles();
  await rows.nth(1).locator('button:has-text("▼")').click();
  await page.waitForFunction((t) => document.querySelector('.page-table tbody tr:last-child td:nth-child(2)')?.textContent === t, second);
  assert.deepEqual(await trackTitles(), [first, third, second]);
  assert.deepEqual(await callsOf(win, 'move_break_track'), [{ from: 1, to: 2 }]);

  // Remove on row #1 sends index 0.
  await rows.nth(0).locator('button:has-text("Remove")').click();
  await page.waitForSelector('text=Break Tracks Queue (2)');
  assert.deepEqual(await callsOf(win, 'remove_break_track'), [{ index: 0 }]);
  assert.deepEqual(await columnTexts(page, BREAK_TABLE, 2), [third, second]);
  // The scan's status clears by itself 4 s after it was set.
  await page.waitForSelector('.break-status', { state: 'detached', timeout: 6000 });

  await page.click('button:has-text("Shuffle Playlist")');
  await page.waitForSelector('.break-status:text("Break tracks playlist shuffled.")');
  assert.deepEqual(await callsOf(win, 'shuffle_break_tracks'), [{}]);
  const shuffled = await invoke(adapter, 'get_break_track_playlist');
  assert.deepEqual(await columnTexts(page, BREAK_TABLE, 2), shuffled.tracks.map((t) => t.title));

  // Two plays walk the list; the third finds none left, and that text stays.
  for (const track of shuffled.tracks) {
    await page.click('button:has-text("Play Random Filler Track")');
    await page.waitForSelector(`.break-status:text("Playing break track: ${track.artist} - ${track.title}")`);
  }
  await page.click('button:has-text("Play Random Filler Track")');
  await page.waitForSelector('.break-status:text("Play failed: No more break tracks in playlist")');
  assert.equal((await callsOf(win, 'play_break_track')).length, 3);

  // One track left: no reordering, no shuffle, but playing stays possible.
  await rows.nth(0).locator('button:has-text("Remove")').click();
  await page.waitForSelector('text=Break Tracks Queue (1)');
  assert.equal(await rows.nth(0).locator('button:has-text("▲")').isDisabled(), true);
  assert.equal(await rows.nth(0).locator('button:has-text("▼")').isDisabled(), true);
  assert.equal(await page.isDisabled('button:has-text("Shuffle Playlist")'), true);
  assert.equal(await page.isDisabled('button:has-text("Play Random Filler Track")'), false);
  await finish(win);
});

test('break tracks: a second scan of a folder adds nothing', { skip }, async () => {
  await clearBreakTracks(adapter);
  const folder = writeFiles(tempFolder('break-twice'), ['Delta Band - Only Tune.mp3']);
  const win = await open();
  const { page } = win;
  await openTab(page, 'Break Tracks');
  await page.fill('.break-columns .text-field', folder);
  for (const imported of [1, 0]) {
    await page.click('button:has-text("Scan Directory")');
    await page.waitForSelector(`.break-status:text-is("Successfully imported ${imported} break tracks!")`);
    await page.waitForSelector('text=Break Tracks Queue (1)');
  }
  assert.deepEqual(await trackTitles(), ['Only Tune']);
  // Opening the page again reloads the same playlist.
  await page.click('button:has-text("← Back")');
  await openTab(page, 'Break Tracks');
  await waitForTexts(page, `${BREAK_TABLE} tbody td:nth-child(2)`, ['Only Tune']);
  await clearBreakTracks(adapter);
  await finish(win);
});

const MODES = [
  { label: 'Auto-Advance to Next Singer', mode: 'delay_then_auto_play' },
  { label: 'Play Break Track Playlist', mode: 'auto_crossfade_break' },
  { label: 'Wait for Host (Manual)', mode: 'silence' },
];

const BADGES = '.settings-grid .value-badge';
const selectedOption = '.settings-grid select option:checked';

test('settings: each end-of-song option reaches the host and survives a reload', { skip }, async () => {
  const win = await open();
  const { page } = win;
  await page.evaluate(() => window.localStorage.clear());
  await openTab(page, 'Settings');
  await waitForTexts(page, BADGES, ['10s', '3s', '2 hrs']);
  await waitForTexts(page, selectedOption, ['Wait for Host (Manual)']);
  await screenshot(page, 'settings');

  for (const { label, mode } of MODES) {
    await page.selectOption('.settings-grid select', { label });
    await hostAnswers(adapter, 'get_completion_mode', mode);
    assert.deepEqual((await callsOf(win, 'set_completion_mode')).at(-1), { mode });
    await page.reload();
    await openTab(page, 'Settings');
    await waitForTexts(page, selectedOption, [label]);
  }
  await finish(win);
});

test('settings: delay to the host, crossfade and cooldown to storage, kept', { skip }, async () => {
  const win = await open();
  const { page } = win;
  await openTab(page, 'Settings');
  await waitForTexts(page, BADGES, ['10s', '3s', '2 hrs']);
  const sliders = page.locator('.settings-grid input[type=range]');
  await setRange(sliders.nth(0), 25);
  await setRange(sliders.nth(1), 4.5);
  await setRange(sliders.nth(2), 1);
  await waitForTexts(page, BADGES, ['25s', '4.5s', '1 hr']);
  await setRange(sliders.nth(2), 1.5);
  await waitForTexts(page, BADGES, ['25s', '4.5s', '1.5 hrs']);
  assert.deepEqual(await callsOf(win, 'set_auto_advance_delay'), [{ delaySecs: 25 }]);
  await hostAnswers(adapter, 'get_auto_advance_delay', 25);
  const stored = await page.evaluate(() => [
    window.localStorage.getItem('setting_crossfade_secs'),
    window.localStorage.getItem('setting_cooldown_hours'),
  ]);
  assert.deepEqual(stored, ['4.5', '1.5']);

  await page.reload();
  await openTab(page, 'Settings');
  await waitForTexts(page, BADGES, ['25s', '4.5s', '1.5 hrs']);
  assert.deepEqual(await sliders.evaluateAll((els) => els.map((e) => e.value)), ['25', '4.5', '1.5']);

  await invoke(adapter, 'set_auto_advance_delay', { delaySecs: 10 });
  await page.evaluate(() => window.localStorage.clear());
  await finish(win);
});

test('settings: the lyrics switch shows the host answer', { skip }, async () => {
  const win = await open();
  const { page } = win;
  await openTab(page, 'Settings');
  await page.waitForSelector('text=Status: Inactive (Hidden)');
  await page.click('button:has-text("Launch Lyrics Screen")');
  await page.waitForSelector('text=Status: Active (Visible)');
  await screenshot(page, 'settings-lyrics-on');
  assert.equal(await invoke(adapter, 'get_lyrics_window_visible'), true);
  await page.click('button:has-text("Hide Lyrics Screen")');
  await page.waitForSelector('text=Status: Inactive (Hidden)');
  assert.equal(await invoke(adapter, 'get_lyrics_window_visible'), false);
  await finish(win);
});

// The catalog's fixture library: 120 songs that one word finds (three pages of
// 50), one song in three versions, and fillers, so that a scan has some work.
const PAGED = uniqueWord('Pager');
const DUO = uniqueWord('Duo');
const VERSION_CODES = ['DK', 'SC', 'ZM'];
const library = {
  folder: null,
  names: [
    ...pagedSongNames(PAGED, 120),
    ...versionNames(`Aa ${DUO}`, 'Same Song', VERSION_CODES),
    ...pagedSongNames(uniqueWord('Filler'), 177),
  ],
};
/** The fixture library's folder, written once. */
function libraryFolder() {
  library.folder ??= writeFiles(tempFolder('songs'), library.names);
  return library.folder;
}
/** Makes sure the fixture library is in the catalog (a repeated scan adds no rows). */
async function importLibrary() {
  await invoke(adapter, 'scan_library_cmd', { libraryPath: libraryFolder() });
}

const SEARCH = '.search-field input';
const searchCalls = async (win) => callsOf(win, 'search_songs_cmd');
/** A main window on the imported fixture library, once its first search (the
 *  whole catalog, on mount) has gone out. */
async function openSearch() {
  await importLibrary();
  const win = await open();
  await win.page.waitForFunction(() => window.__corvellaTest.calls.some((c) => c.command === 'search_songs_cmd'));
  return win;
}

test('song library: scan a folder with progress, count and watcher start', { skip: noCatalog }, async () => {
  const folder = libraryFolder();
  const count = library.names.length;
  const win = await open();
  const { page } = win;
  await page.waitForFunction(() => window.__corvellaTest.calls.some((c) => c.command === 'get_song_count_cmd'));
  // A cancelled picker sends nothing.
  await page.click('button:has-text("Browse Library")');

  const status = await recordTexts(page, '.library-status');
  const button = await recordTexts(page, '.browse-button');
  await shotDuringScan(page, 'scan-progress');
  await win.queueFolder(folder);
  await page.click('button:has-text("Browse Library")');
  await page.waitForSelector(`.library-status:text-is("Imported ${count} songs")`);
  // The "done" event may land before the answer and drop the found count.
  const found = `Found ${count} songs, importing...`;
  const seen = await status.seen();
  assert.deepEqual([seen[0], seen[1], seen.at(-1)], ['Scanning library...', `${found} (${count} found)`, `Imported ${count} songs`]);
  assert.ok(seen.length === 3 || (seen.length === 4 && seen[2] === found), JSON.stringify(seen));
  // The button comes back once the watcher has started, which may be after the status.
  await page.waitForSelector('.browse-button:text-is("Browse Library"):enabled');
  assert.deepEqual(await button.seen(), ['Browse Library', 'Scanning...', 'Browse Library']);
  const total = await invoke(adapter, 'get_song_count_cmd');
  await page.waitForSelector(`.search-counts span:text-is("${total.toLocaleString('en-US')} songs")`);
  assert.deepEqual(await callsOf(win, 'scan_library_cmd'), [{ libraryPath: folder }]);
  assert.deepEqual(await callsOf(win, 'start_library_watcher'), [{ libraryPath: folder }]);
  await hostAnswers(adapter, 'get_library_watcher_status', { running: true, library_path: folder });
  await screenshot(page, 'scan-done');

  // A path that is no folder: the host's text, and no watcher start.
  await win.queueFolder(`${folder}/missing`);
  await page.click('button:has-text("Browse Library")');
  await page.waitForSelector(`.library-status:text-is("Error: Library path is not a directory: ${folder}/missing")`);
  assert.equal((await callsOf(win, 'start_library_watcher')).length, 1);
  assert.equal(await page.textContent('.browse-button'), 'Browse Library');
  await finish(win);
});

test('song search: one search per pause; a refused or empty one says so', { skip: noCatalog }, async () => {
  const win = await openSearch();
  const { page } = win;
  const before = (await searchCalls(win)).length;
  await page.click(SEARCH);
  await page.keyboard.type(PAGED, { delay: 20 });
  await page.waitForSelector('.search-counts span:text-is("120 matches")');
  assert.deepEqual((await searchCalls(win)).slice(before), [{ query: PAGED, page: 1, pageSize: 50 }]);

  // Typing over the text: the next pause sends one more search, for the whole new text.
  for (const [typed, shown] of [
    ['zzqqxx', 'No results for “zzqqxx”'],
    ['"unbalanced', 'No results for “"unbalanced”'],
  ]) {
    const sent = (await searchCalls(win)).length;
    await page.click(SEARCH, { clickCount: 3 });
    await page.keyboard.type(typed, { delay: 20 });
    // The text shows as soon as the field holds it; the search's answer leaves it standing.
    await page.waitForFunction((q) => window.__corvellaTest.calls.some((c) => c.args.query === q), typed);
    await page.waitForSelector('.search-spinner', { state: 'detached' });
    await page.waitForSelector(`.search-empty-text:text-is('${shown}')`);
    assert.deepEqual((await searchCalls(win)).slice(sent), [{ query: typed, page: 1, pageSize: 50 }]);
    assert.equal(await page.$('.search-counts span:has-text("matches")'), null);
  }
  await finish(win);
});

test('song search: pages of 50 up to the last, with "Load more" gone at the end', { skip: noCatalog }, async () => {
  const win = await openSearch();
  const { page } = win;
  await page.fill(SEARCH, PAGED);
  await page.waitForSelector('.search-counts span:text-is("120 matches")');
  for (const [rows, more] of [
    [50, true],
    [100, true],
    [120, false],
  ]) {
    await page.waitForFunction((n) => document.querySelectorAll('.result-row').length === n, rows);
    assert.equal(await page.isVisible('button.load-more'), more);
    if (rows === 100) {
      await page.locator('button.load-more').scrollIntoViewIfNeeded();
      await screenshot(page, 'search-paging');
    }
    if (more) await page.click('button.load-more');
  }
  const pages = (await searchCalls(win)).filter((c) => c.query === PAGED).map((c) => [c.page, c.pageSize]);
  assert.deepEqual(pages, [
    [1, 50],
    [2, 50],
    [3, 50],
  ]);
  // 120 different songs, each showing its format for want of a manufacturer code.
  const titles = await page.$$eval('.result-title', (els) => els.map((e) => e.textContent));
  assert.equal(new Set(titles).size, 120);
  assert.deepEqual([...new Set(await page.$$eval('.result-code', (els) => els.map((e) => e.textContent)))], ['mp3g']);
  await finish(win);
});

test('song search: "Add" requests for the selected singer, or asks for one', { skip: noCatalog }, async () => {
  const win = await openSearch();
  const { page } = win;
  await page.fill(SEARCH, 'Same Song');
  await page.waitForSelector('.search-counts span:text-is("3 matches")');
  const row = page.locator('.result-row:has(.result-code:text-is("SC"))');
  assert.equal(await row.locator('.add-button').getAttribute('title'), 'Select a singer first');
  await row.locator('.add-button').click();
  await page.waitForSelector('.status-message:text-is("Select a singer first")');
  assert.deepEqual(await callsOf(win, 'add_song_request'), []);

  const singer = `Searcher ${Date.now() % 100000}`;
  await page.fill('.add-singer-field', singer);
  await page.press('.add-singer-field', 'Enter');
  await page.click(`.rotation-row:has-text("${singer}")`);
  await page.waitForSelector(`.search-singer:text-is("${singer}")`);
  assert.equal(await row.locator('.add-button').getAttribute('title'), `Add to ${singer}`);
  await screenshot(page, 'search-results');
  await row.locator('.add-button').click();
  await page.waitForSelector(`.status-message:has-text("Added: ${singer}")`);
  assert.match(await page.textContent('.status-message'), new RegExp(`^Added: ${singer} → Same Song \\(Round \\d+, Position \\d+\\)$`));
  await page.waitForSelector(`.rotation-row:has-text("${singer}"):has-text("Same Song")`);
  assert.deepEqual(await callsOf(win, 'add_song_request'), [
    { singerName: singer, songFilepath: versionNames(`Aa ${DUO}`, 'Same Song', VERSION_CODES)[1], songTitle: 'Same Song', songArtist: `Aa ${DUO}` },
  ]);
  await finish(win);
});

test('song library: the watcher imports a file, updates count and search', { skip: noCatalog }, async () => {
  const word = uniqueWord('Watch');
  const folder = writeFiles(tempFolder('watched'), [`${word} Band - Seed Song.mp3`]);
  const win = await open();
  const { page } = win;
  await win.queueFolder(folder);
  await page.click('button:has-text("Browse Library")');
  await page.waitForSelector('.library-status:text-is("Imported 1 songs")');
  await hostAnswers(adapter, 'get_library_watcher_status', { running: true, library_path: folder });
  await page.fill(SEARCH, word);
  await page.waitForSelector('.search-counts span:text-is("1 matches")');
  const count = await invoke(adapter, 'get_song_count_cmd');
  const searches = (await searchCalls(win)).length;

  writeFiles(folder, [`${word} Band - Fresh Song.mp3`]);
  await page.waitForSelector(`.library-status:text-is("Added ${word} Band - Fresh Song")`);
  await page.waitForSelector(`.search-counts span:text-is("${(count + 1).toLocaleString('en-US')} songs")`);
  await page.waitForSelector('.result-row:has-text("Fresh Song")');
  await page.waitForSelector('.search-counts span:text-is("2 matches")');
  const again = (await searchCalls(win)).slice(searches);
  assert.ok(again.length >= 1 && again.every((c) => c.query === word && c.page === 1), JSON.stringify(again));
  await screenshot(page, 'library-watcher');
  await invoke(adapter, 'stop_library_watcher');
  await finish(win);
});

const PREF_CODES = '.pref-list .pref-code';
const VERSIONS = '.card-wide .page-table';
/** The Brand cell of the version marked default, as the page shows it. */
const defaultBrand = (page) => page.textContent(`${VERSIONS} tr.default-row td:nth-child(2)`);

test('library: manufacturer codes added, refused, moved, removed, each saved', { skip: noCatalog }, async () => {
  await importLibrary();
  await invoke(adapter, 'set_manufacturer_prefs_cmd', { prefs: [] });
  const win = await open();
  const { page } = win;
  await openTab(page, 'Library');
  await page.waitForSelector('text=No preferences defined. Defaulting to oldest record.');
  const field = '.library-grid .text-field';

  // Enter and the button both add; the code is trimmed and upper-cased, and a
  // code already listed or a blank field is refused.
  for (const { typed, press, codes, status } of [
    { typed: 'dk', press: 'Enter', codes: ['DK'], status: 'Manufacturer preferences saved.' },
    { typed: ' sc ', press: 'button', codes: ['DK', 'SC'], status: 'Manufacturer preferences saved.' },
    { typed: 'Dk', press: 'Enter', codes: ['DK', 'SC'], status: 'Manufacturer already exists in preferences.' },
    { typed: '   ', press: 'button', codes: ['DK', 'SC'], status: null },
  ]) {
    const saves = (await callsOf(win, 'set_manufacturer_prefs_cmd')).length;
    await page.fill(field, typed);
    if (press === 'Enter') await page.press(field, 'Enter');
    else await page.click('button:has-text("Add Code")');
    if (status !== null) await page.waitForSelector(`.library-status-box:text-is("${status}")`);
    await waitForTexts(page, PREF_CODES, codes);
    const saved = status === 'Manufacturer preferences saved.';
    assert.equal((await callsOf(win, 'set_manufacturer_prefs_cmd')).length, saves + (saved ? 1 : 0), typed);
    assert.equal(await page.inputValue(field), saved ? '' : typed);
  }
  assert.deepEqual((await callsOf(win, 'set_manufacturer_prefs_cmd')).at(-1), { prefs: [['DK', 0], ['SC', 1]] });

  // Moving the first code down swaps the first two and saves positions 0 and 1.
  const rows = page.locator('.pref-list .pref-row');
  assert.equal(await rows.nth(0).locator('[aria-label="Move Up"]').isDisabled(), true);
  assert.equal(await rows.nth(1).locator('[aria-label="Move Down"]').isDisabled(), true);
  await rows.nth(0).locator('[aria-label="Move Down"]').click();
  await waitForTexts(page, PREF_CODES, ['SC', 'DK']);
  assert.deepEqual((await callsOf(win, 'set_manufacturer_prefs_cmd')).at(-1), { prefs: [['SC', 0], ['DK', 1]] });
  const stored = await invoke(adapter, 'get_manufacturer_prefs_cmd');
  assert.deepEqual(stored.map((p) => [p.manufacturer_code, p.preference_order]), [['SC', 0], ['DK', 1]]);
  await waitForTexts(page, '.pref-list .pref-row .mono', ['#1', '#2']);

  await rows.nth(0).locator('[aria-label="Remove"]').click();
  await waitForTexts(page, PREF_CODES, ['DK']);
  assert.deepEqual((await callsOf(win, 'set_manufacturer_prefs_cmd')).at(-1), { prefs: [['DK', 0]] });
  await screenshot(page, 'library-prefs');
  await invoke(adapter, 'set_manufacturer_prefs_cmd', { prefs: [] });
  await finish(win);
});

test('library: a group lists its versions, the default by preference or hand', { skip: noCatalog }, async () => {
  await importLibrary();
  await invoke(adapter, 'set_manufacturer_prefs_cmd', { prefs: [['SC', 0]] });
  const win = await open();
  const { page } = win;
  await openTab(page, 'Library');
  const group = page.locator(`.group-button:has-text("Aa ${DUO}")`);
  await group.waitFor();
  assert.equal(await group.locator('.group-title').textContent(), 'Same Song');
  const { songs } = await invoke(adapter, 'search_songs_cmd', { query: '', page: 1, pageSize: 500 });
  const groups = new Set(songs.filter((s) => s.version_group_id > 0).map((s) => s.version_group_id));
  await page.waitForSelector(`text=Duplicate Tracks (${groups.size})`);

  await group.click();
  await page.waitForSelector(`text=Version Options: Aa ${DUO} - Same Song`);
  assert.match(await group.getAttribute('class'), /selected/);
  const names = versionNames(`Aa ${DUO}`, 'Same Song', VERSION_CODES);
  const groupId = songs.find((s) => s.filename === names[0]).version_group_id;
  const versions = await invoke(adapter, 'get_song_versions_cmd', { versionGroupId: groupId });
  assert.equal(versions[0].manufacturer_code, 'SC');
  const column = (n) => `${VERSIONS} tbody td:nth-child(${n})`;
  await waitForTexts(page, column(2), versions.map((v) => v.manufacturer_code));
  await waitForTexts(page, column(1), ['DEFAULT', '', '']);
  await waitForTexts(page, column(3), versions.map((v) => `${v.disk_number} / ${v.track_number}`));
  await waitForTexts(page, column(4), versions.map((v) => v.filename));
  await waitForTexts(page, column(5), ['Selected', 'Make Default', 'Make Default']);
  assert.equal(await defaultBrand(page), 'SC');
  assert.equal(await page.getAttribute(`${VERSIONS} tbody tr:first-child .filename`, 'title'), names[1]);

  // "Make Default" on the ZM version moves the mark there.
  const zm = page.locator(`${VERSIONS} tbody tr:has(.pill:text-is("ZM"))`);
  await zm.locator('button:has-text("Make Default")').click();
  await page.waitForSelector('.library-status-box:text-is("Default version override updated.")');
  await page.waitForFunction((sel) => document.querySelector(`${sel} tr.default-row td:nth-child(2)`)?.textContent === 'ZM', VERSIONS);
  const zmSong = versions.find((v) => v.manufacturer_code === 'ZM');
  assert.deepEqual(await callsOf(win, 'set_version_default_cmd'), [{ songId: zmSong.id }]);
  assert.deepEqual(await callsOf(win, 'get_song_versions_cmd'), [{ versionGroupId: groupId }, { versionGroupId: groupId }]);
  await screenshot(page, 'library-versions');

  // A preference saved on the page chooses the default again: DK first.
  await page.fill('.library-grid .text-field', 'DK');
  await page.press('.library-grid .text-field', 'Enter');
  await waitForTexts(page, PREF_CODES, ['SC', 'DK']);
  await page.locator('.pref-list .pref-row').nth(0).locator('[aria-label="Move Down"]').click();
  await waitForTexts(page, PREF_CODES, ['DK', 'SC']);
  await group.click();
  await page.waitForFunction((sel) => document.querySelector(`${sel} tr.default-row td:nth-child(2)`)?.textContent === 'DK', VERSIONS);
  await invoke(adapter, 'set_manufacturer_prefs_cmd', { prefs: [] });
  await finish(win);
});
