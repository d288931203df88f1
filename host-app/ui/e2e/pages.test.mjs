// Browser tests of the song search, break tracks, library and settings pages
// against the real host commands, through the loopback test adapter named by
// CORVELLA_ADAPTER_URL and CORVELLA_ADAPTER_TOKEN. Skipped when no adapter is given.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { launch } from './browser.mjs';
import { adapterFromEnv, openPage } from './harness.mjs';
import {
  callsOf,
  clearBreakTracks,
  columnTexts,
  host,
  hostAnswers,
  openTab,
  removeAll,
  setRange,
  shot,
  tempFolder,
  waitForTexts,
  writeFiles,
} from './pageFixtures.mjs';

const adapter = adapterFromEnv();
const skip = adapter === null ? 'CORVELLA_ADAPTER_URL is not set' : false;
let context;

before(async () => {
  if (!skip) context = await launch();
});

after(async () => {
  await context?.close();
  removeAll();
});

const BREAK_TABLE = '.break-columns .page-table';
const trackTitles = () =>
  host(adapter, 'get_break_track_playlist').then((p) => p.tracks.map((t) => t.title));

test('break tracks: scan a folder, move, remove, shuffle and play through the host playlist', { skip }, async () => {
  await clearBreakTracks(adapter);
  const folder = writeFiles(tempFolder('break'), [
    'Alpha Band - First Tune.mp3',
    'Beta Band - Second Tune.mp3',
    'Gamma Band - Third Tune.mp3',
    'cover.jpg',
  ]);
  const win = await openPage({ ...adapter, context });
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
  await shot(page, 'break-tracks');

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
  const shuffled = await host(adapter, 'get_break_track_playlist');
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
  assert.deepEqual(win.errors, []);
  await win.close();
});

test('break tracks: a scan whose save fails shows the host error, keeps it, and lists what the host holds', { skip }, async () => {
  await clearBreakTracks(adapter);
  const folder = writeFiles(tempFolder('break-twice'), ['Delta Band - Only Tune.mp3']);
  const win = await openPage({ ...adapter, context });
  const { page } = win;
  await openTab(page, 'Break Tracks');
  await page.fill('.break-columns .text-field', folder);
  await page.click('button:has-text("Scan Directory")');
  await page.waitForSelector('text=Break Tracks Queue (1)');
  // The same folder again appends the same file, which the stored playlist refuses.
  await page.click('button:has-text("Scan Directory")');
  await page.waitForSelector('.break-status:text-matches("^Scan failed: Database error: ")');
  assert.equal(await page.textContent('button:has-text("Scan")'), 'Scan Directory');
  // The failed scan does not reload the list; opening the page again shows the host's two rows.
  await page.click('button:has-text("← Back")');
  await openTab(page, 'Break Tracks');
  await page.waitForSelector('text=Break Tracks Queue (2)');
  await clearBreakTracks(adapter);
  assert.deepEqual(win.errors, []);
  await win.close();
});

const MODES = [
  { label: 'Auto-Advance to Next Singer', mode: 'delay_then_auto_play' },
  { label: 'Play Break Track Playlist', mode: 'auto_crossfade_break' },
  { label: 'Wait for Host (Manual)', mode: 'silence' },
];

const BADGES = '.settings-grid .value-badge';
const selectedOption = '.settings-grid select option:checked';

test('settings: the start values, then each end-of-song option reaches the host and survives a reload', { skip }, async () => {
  const win = await openPage({ ...adapter, context });
  const { page } = win;
  await page.evaluate(() => window.localStorage.clear());
  await openTab(page, 'Settings');
  await waitForTexts(page, BADGES, ['10s', '3s', '2 hrs']);
  await waitForTexts(page, selectedOption, ['Wait for Host (Manual)']);
  await shot(page, 'settings');

  for (const { label, mode } of MODES) {
    await page.selectOption('.settings-grid select', { label });
    await hostAnswers(adapter, 'get_completion_mode', mode);
    assert.deepEqual((await callsOf(win, 'set_completion_mode')).at(-1), { mode });
    await page.reload();
    await openTab(page, 'Settings');
    await waitForTexts(page, selectedOption, [label]);
  }
  assert.deepEqual(win.errors, []);
  await win.close();
});

test('settings: the delay goes to the host, crossfade and cooldown to local storage, and all survive a reload', { skip }, async () => {
  const win = await openPage({ ...adapter, context });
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

  await host(adapter, 'set_auto_advance_delay', { delaySecs: 10 });
  await page.evaluate(() => window.localStorage.clear());
  assert.deepEqual(win.errors, []);
  await win.close();
});

test('settings: the lyrics switch shows the host answer', { skip }, async () => {
  const win = await openPage({ ...adapter, context });
  const { page } = win;
  await openTab(page, 'Settings');
  await page.waitForSelector('text=Status: Inactive (Hidden)');
  await page.click('button:has-text("Launch Lyrics Screen")');
  await page.waitForSelector('text=Status: Active (Visible)');
  assert.equal(await host(adapter, 'get_lyrics_window_visible'), true);
  await page.click('button:has-text("Hide Lyrics Screen")');
  await page.waitForSelector('text=Status: Inactive (Hidden)');
  assert.equal(await host(adapter, 'get_lyrics_window_visible'), false);
  assert.deepEqual(win.errors, []);
  await win.close();
});
