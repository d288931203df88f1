// Browser tests of the rotation panel and the transport bar against the real host commands,
// through the loopback test adapter: the one that CORVELLA_ADAPTER_URL and CORVELLA_ADAPTER_TOKEN
// name, and for each test a fresh one (an empty show) started from CORVELLA_ADAPTER_PROGRAM over
// CORVELLA_PAGE_DIR. Skipped when they are not given (withAdapter.mjs gives them).
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { adapterProgramFromEnv } from './adapterProcess.mjs';
import { launch } from './browser.mjs';
import { adapterFromEnv, adapterPerTest, openPage } from './harness.mjs';
import { addSingers, eventually, invoke, requestSong, row, screenshot, statusReads, texts } from './hostShow.mjs';
import { writeKaraokeSong } from './songFixture.mjs';

const shared = adapterFromEnv();
const program = adapterProgramFromEnv();
const skip = shared === null || program === null ? 'no test adapter given' : false;
// The first song leaves time to look at it and pause it while it plays; the second ends soon.
const FIRST_SECONDS = 6;
const SECOND_SECONDS = 3;
let context;
let library;
let songA;
let songB;
let longSong;
let shortSong;
let adapter; // this test's own host

before(async () => {
  if (skip) return;
  library = mkdtempSync(join(tmpdir(), 'corvella-library-'));
  songA = { path: writeKaraokeSong(library, 'Alpha Band - First Light', FIRST_SECONDS), title: 'First Light', artist: 'Alpha Band' };
  songB = { path: writeKaraokeSong(library, 'Beta Crew - Second Wind', SECOND_SECONDS), title: 'Second Wind', artist: 'Beta Crew' };
  shortSong = { path: writeKaraokeSong(library, 'Delta - Short Hop', SECOND_SECONDS), title: 'Short Hop', artist: 'Delta' };
  longSong = { path: writeKaraokeSong(library, 'Gamma Trio - Long Night', 12), title: 'Long Night', artist: 'Gamma Trio' };
  context = await launch();
});

adapterPerTest(program, skip, (started) => (adapter = started));

after(async () => {
  await context?.close();
  if (library) rmSync(library, { recursive: true, force: true });
});

/** Ann and Ben, each with a request in round 1 (Ann's song given), and the main window on them. */
async function annAndBen(annSong = songA, extraSingers = []) {
  await addSingers(adapter, ['Ann', 'Ben', ...extraSingers]);
  await requestSong(adapter, 'Ann', annSong);
  await requestSong(adapter, 'Ben', songB);
  const win = await openPage({ ...adapter, context });
  await win.page.waitForSelector(row(extraSingers.at(-1) ?? 'Ben'));
  return win;
}

test('the adapter guards calls and events by token, numbers events from 1', { skip }, async () => {
  const wrong = { ...shared, token: 'x'.repeat(shared.token.length) };
  for (const headers of [{}, { authorization: `Bearer ${wrong.token}` }, { authorization: shared.token }]) {
    const call = await fetch(`${shared.url}/invoke`, { method: 'POST', headers, body: '{"command":"get_singers"}' });
    assert.equal(call.status, 403);
    assert.equal((await fetch(`${shared.url}/events`, { headers })).status, 403);
  }
  const page = await fetch(`${shared.url}/`);
  assert.equal(page.status, 200);
  assert.match(await page.text(), /<title>Corvella Karaoke<\/title>/);
  assert.equal((await fetch(`${shared.url}/assets/missing.js`)).status, 404);
  await assert.rejects(invoke(shared, 'no_such_command'), /Command no_such_command not found/);
  const poll = (query) =>
    fetch(`${shared.url}/events${query}`, { headers: { authorization: `Bearer ${shared.token}` } }).then((r) => r.json());
  const start = await poll('');
  assert.deepEqual(start.events, []);
  // A scan's progress events come numbered from 1, in the order the host emitted them.
  await invoke(shared, 'scan_library_cmd', { libraryPath: library });
  const batch = await poll(`?after=${start.last}`);
  assert.ok(batch.events.length > 0);
  assert.deepEqual(batch.events.map((e) => e.seq), batch.events.map((_, i) => start.last + i + 1));
  assert.equal(batch.last, batch.events.at(-1).seq);
  assert.ok(batch.events.every((e) => e.event === 'scan-progress' && typeof e.payload === 'object'), JSON.stringify(batch));
  assert.deepEqual((await poll(`?after=${batch.last - 1}`)).events, [batch.events.at(-1)]);
});

test('a singer added on the page shows, and the status clears after 4 s', { skip }, async () => {
  const win = await openPage({ ...adapter, context });
  await win.page.waitForSelector('.rotation-empty:has-text("No singers yet")');
  assert.equal(await win.page.$('.status-bar .badge'), null);
  await screenshot(win.page, 'empty-rotation');
  const name = 'Ann';
  await win.page.fill('.add-singer-field', name);
  await win.page.press('.add-singer-field', 'Enter');
  await statusReads(win, `${name} added to rotation`);
  await win.page.waitForSelector(`${row(name)}.waiting.selected:has-text("Select a song")`);
  await win.page.waitForSelector('.status-bar .badge:text-is("1 singers")');
  await win.page.waitForSelector('.panel-hint:text-is("→ Ann")');
  await win.page.waitForSelector('.status-message', { state: 'detached', timeout: 6000 });
  assert.deepEqual(await invoke(adapter, 'get_singers').then((s) => s.map((x) => x.name)), [name]);
  assert.deepEqual(win.errors, []);
  await win.close();
});

test('the transport bar keeps polling the audio state', { skip }, async () => {
  const win = await openPage({ ...adapter, context });
  await win.page.waitForFunction(
    () => window.__corvellaTest.calls.filter((c) => c.command === 'audio_get_info').length >= 3,
    null,
    { timeout: 5000 },
  );
  await win.page.waitForSelector('.now-title:text-is("No song loaded")');
  await win.page.waitForSelector('.lyrics-state:text-is("Idle")');
  assert.deepEqual(win.errors, []);
  await win.close();
});

test('songs found in a scanned library are requested and placed in the round', { skip }, async () => {
  await addSingers(adapter, ['Ann', 'Ben', 'Cara']);
  const win = await openPage({ ...adapter, context });
  const { page } = win;
  await page.waitForSelector(row('Cara'));
  await win.queueFolder(library);
  await page.click('text=Browse Library');
  await page.waitForSelector('text=Imported 4 songs');

  const request = async (singer, query, title, placed) => {
    await page.click(row(singer));
    await page.waitForSelector(`.panel-hint:text-is("→ ${singer}")`);
    await page.fill('input[placeholder="Search artist or title..."]', query);
    await page.click(`.result-row:has(.result-title:text-is("${title}")) .add-button.armed`);
    await statusReads(win, placed);
  };
  await request('Ann', 'First', 'First Light', 'Added: Ann → First Light (Round 1, Position 1)');
  await request('Ben', 'Second', 'Second Wind', 'Added: Ben → Second Wind (Round 1, Position 2)');
  await page.waitForSelector(`${row('Ben')}:has-text("Second Wind")`);
  assert.deepEqual(await texts(page, '.round-divider'), ['Waiting for song', 'Round 1']);
  assert.deepEqual(await texts(page, '.rotation-row .row-name'), ['Cara', 'Ann', 'Ben']);
  assert.deepEqual(await texts(page, '.rotation-row .position-circle'), ['1', '1', '2']);
  // The entry at the play pointer is drawn as the one on stage, also before the show starts.
  assert.equal(await page.textContent(`${row('Ann')} .row-detail`), '▶ First Light — Alpha Band');
  assert.equal(await page.textContent(`${row('Ben')} .row-detail`), 'Second Wind — Beta Crew');
  await page.waitForSelector(`${row('Ann')}.playing .badge-now`);
  await page.waitForSelector(`${row('Ben')}.selected .badge-check`);
  const sent = (await win.calls()).filter((c) => c.command === 'add_song_request').map((c) => c.args.singerName);
  assert.deepEqual(sent, ['Ann', 'Ben']);
  await screenshot(page, 'singers-and-requests');
  assert.deepEqual(win.errors, []);
  await win.close();
});

test('a song plays with CD+G, pauses, resumes, and auto-advance names the next', { skip }, async () => {
  const win = await annAndBen();
  const { page } = win;
  await page.click('.play-button[aria-label="Play"]');
  await statusReads(win, 'Now playing: First Light');
  await page.waitForSelector('.badge-live:text-is("● LIVE")');
  await page.waitForSelector(`${row('Ann')}.playing .badge-now`);
  assert.equal(await page.textContent('.now-title'), 'First Light');
  assert.equal(await page.textContent('.now-artist'), 'Alpha Band');
  // The poll shows the position against the CD+G length, and the picture.
  await page.waitForSelector('.time-length:text-is("/ 0:06")');
  await page.waitForSelector('.time-readout:text-matches("^0:0[1-5]")');
  const frame = await page.waitForSelector('img.lyrics-frame[alt="Karaoke lyrics preview"]');
  assert.match(await frame.getAttribute('src'), /^data:image\/jpeg;base64,\/9j\//);
  assert.equal(await page.$eval('.position-slider', (s) => s.disabled), false);
  await screenshot(page, 'playing-cdg');

  await page.click('.play-button[aria-label="Pause"]');
  await page.waitForSelector('.play-button[aria-label="Play"]:text-is("▶")');
  const paused = await invoke(adapter, 'audio_get_info');
  assert.equal(paused.state, 'paused');
  assert.ok(paused.position < FIRST_SECONDS, `paused at ${paused.position}`);
  await page.waitForFunction(
    (at) => window.__corvellaTest.calls.filter((c) => c.command === 'audio_get_info').length >= at + 3,
    (await win.calls()).filter((c) => c.command === 'audio_get_info').length,
  );
  assert.equal((await invoke(adapter, 'audio_get_info')).position, paused.position);
  assert.ok(await page.$('img.lyrics-frame'), 'the last picture stays while paused');
  await screenshot(page, 'paused');

  await page.click('.play-button[aria-label="Play"]');
  await page.waitForSelector('.play-button[aria-label="Pause"]:text-is("⏸")');
  await statusReads(win, 'Auto-advance: Second Wind');
  await page.waitForSelector(`${row('Ben')}.playing .badge-now`);
  assert.equal(await page.textContent('.now-title'), 'Second Wind');
  assert.equal(await page.textContent(`${row('Ben')} .row-detail`), '▶ Second Wind — Beta Crew');
  await screenshot(page, 'after-auto-advance');

  // Nobody is left after Ben: the rotation is complete and the show is no longer live.
  await page.waitForSelector('.status-message:text-is("Rotation complete")', { timeout: 10000 });
  await page.waitForSelector('.badge-live', { state: 'detached' });
  await page.waitForSelector('.now-title:text-is("No song loaded")');
  const started = (await win.calls()).filter((c) => c.command === 'start_playing').length;
  assert.equal(started, 3, 'one start by Play, one for each finished song');
  assert.deepEqual(win.errors, []);
  await win.close();
});

test('a lyrics window polls but leaves the finished song to the main window', { skip }, async () => {
  await addSingers(adapter, ['Ann', 'Ben']);
  await requestSong(adapter, 'Ann', shortSong);
  await requestSong(adapter, 'Ben', songB);
  const lyrics = await openPage({ ...adapter, context, label: 'lyrics' });
  await invoke(adapter, 'start_playing');
  await lyrics.page.waitForSelector('img.lyrics-frame');
  await lyrics.page.waitForSelector('.play-button[aria-label="Pause"]');
  // The song ends (the last picture stays); the lyrics window starts no turn of its own.
  await lyrics.page.waitForSelector('.play-button[aria-label="Play"]', { timeout: 15000 });
  assert.equal((await invoke(adapter, 'audio_get_info')).state, 'stopped');
  assert.ok(await lyrics.page.$('img.lyrics-frame'));
  // The main window, opened now, reads the finished song at its first poll and starts the next.
  const main = await openPage({ ...adapter, context });
  await statusReads(main, 'Auto-advance: Second Wind');
  assert.equal((await lyrics.calls()).filter((c) => c.command === 'start_playing').length, 0);
  assert.deepEqual([...lyrics.errors, ...main.errors], []);
  await lyrics.close();
  await main.close();
});

test('with auto-advance off a finished song waits until Play starts the next', { skip }, async () => {
  const win = await annAndBen(shortSong);
  const { page } = win;
  // A plain click: a poll answered before the audio thread takes the change may tick it again
  // for a moment, as the host's value wins.
  await page.click('.auto-advance input');
  await eventually(async () => !(await invoke(adapter, 'audio_get_info')).auto_advance, 5000, 'auto-advance off');
  await page.waitForSelector('.auto-advance:not(.on)');
  await page.click('.play-button[aria-label="Play"]');
  await statusReads(win, 'Now playing: Short Hop');
  await page.waitForSelector('.play-button[aria-label="Pause"]');
  // The song ends by itself: nothing starts, and the turn is still shown as live.
  await page.waitForSelector('.play-button[aria-label="Play"]', { timeout: 10000 });
  assert.equal((await invoke(adapter, 'audio_get_info')).state, 'stopped');
  assert.ok(await page.$('.badge-live'));
  assert.equal(await page.textContent('.now-title'), 'Short Hop');
  await page.waitForSelector('.auto-advance:not(.on)');

  await page.click('.play-button[aria-label="Play"]');
  await statusReads(win, 'Now playing: Second Wind');
  await page.waitForSelector(`${row('Ben')}.playing .badge-now`);
  const turns = (await win.calls()).map((c) => c.command).filter((c) => c === 'start_playing' || c === 'complete_current');
  assert.deepEqual(turns, ['start_playing', 'complete_current', 'start_playing']);
  const rotation = await invoke(adapter, 'get_rotation_rich');
  assert.deepEqual(rotation.rounds[0].entries.map((e) => e.type), ['Empty', 'Occupied']);
  assert.deepEqual(win.errors, []);
  await win.close();
});

test('waiting singers reorder by drag; a request dropped on another takes its slot', { skip }, async () => {
  const win = await annAndBen(songA, ['Cara', 'Dan', 'Eve']);
  const { page } = win;
  const waiting = () => texts(page, '.rotation-row.waiting .row-name');
  assert.deepEqual(await waiting(), ['Cara', 'Dan', 'Eve']);
  await page.dragAndDrop(row('Eve'), row('Cara'));
  await page.waitForFunction(() => document.querySelector('.rotation-row.waiting .row-name')?.textContent === 'Eve');
  assert.deepEqual(await waiting(), ['Eve', 'Cara', 'Dan']);
  assert.equal((await win.calls()).some((c) => c.command === 'move_singer'), false);

  await page.dragAndDrop(row('Ben'), row('Ann'));
  await page.waitForFunction(() => window.__corvellaTest.calls.some((c) => c.command === 'move_singer'));
  const move = (await win.calls()).find((c) => c.command === 'move_singer');
  assert.deepEqual({ toRound: move.args.toRound, toPosition: move.args.toPosition }, { toRound: 1, toPosition: 0 });
  await page.waitForFunction(() =>
    [...document.querySelectorAll('.rotation-row:not(.waiting) .row-name')].map((e) => e.textContent).join() === 'Ben,Ann',
  );
  const rotation = await invoke(adapter, 'get_rotation_rich');
  const names = rotation.rounds[0].entries.map((e) => (e.type === 'Occupied' ? e.singer_names.join('+') : '-'));
  assert.deepEqual(names, ['Ben', 'Ann', '-']);
  // The page's own order of waiting singers survives the refresh after the move.
  assert.deepEqual(await waiting(), ['Eve', 'Cara', 'Dan']);
  assert.deepEqual(win.errors, []);
  await win.close();
});

test('the singer on stage dragged to another slot keeps the NOW mark, LIVE and the deck', { skip }, async () => {
  const win = await annAndBen(longSong, ['Cara']);
  const { page } = win;
  await requestSong(adapter, 'Cara', shortSong);
  await page.click('.play-button[aria-label="Play"]');
  await page.waitForSelector(`${row('Ann')}.playing .badge-now`);
  await page.dragAndDrop(row('Ann'), row('Cara'));
  // Once the page shows the host's answer after the move, Ann stands between Ben and Cara.
  const entries = () => texts(page, '.rotation-row:not(.waiting) .row-name');
  await eventually(async () => (await entries()).join() === 'Ben,Ann,Cara', 5000, 'the moved rotation');
  await eventually(async () => (await invoke(adapter, 'get_rotation_rich')).rounds[0].entries[0].type === 'Empty', 5000, 'the move');
  await page.waitForFunction(() => {
    const calls = window.__corvellaTest.calls.map((c) => c.command);
    return calls.lastIndexOf('get_now_playing') > calls.indexOf('move_singer');
  });
  await page.waitForSelector(`${row('Ann')}.playing .badge-now`, { timeout: 5000 });
  assert.deepEqual(await texts(page, '.badge-now'), ['NOW']);
  assert.equal(await page.textContent('.now-title'), longSong.title);
  assert.notEqual(await page.$('.badge-live'), null, 'live');
  await screenshot(page, 'now-row-after-drag');
  assert.deepEqual(win.errors, []);
  await win.close();
});

// The entry on stage is removed by its remove button after the confirmation. A paused singer's
// entry is labelled "{name} [PAUSED]" and its removal ends the live turn all the same.
const removals = [
  { title: 'the singer on stage', pause: false, label: 'Ann', shot: 'removal-dialog' },
  { title: 'a paused singer on stage', pause: true, label: 'Ann [PAUSED]', shot: 'removal-dialog-paused' },
];

for (const removal of removals) {
  test(`removing ${removal.title} after the confirmation takes the LIVE badge away`, { skip }, async () => {
    const win = await annAndBen(longSong);
    const { page } = win;
    await page.click('.play-button[aria-label="Play"]');
    await page.waitForSelector('.badge-live');
    await page.waitForSelector('.play-button[aria-label="Pause"]');
    if (removal.pause) {
      await invoke(adapter, 'pause_singer', { singerName: 'Ann' });
      // The page learns of the pause at its next refresh, here after adding a singer.
      await page.fill('.add-singer-field', 'Zed');
      await page.press('.add-singer-field', 'Enter');
    }
    const entry = row(removal.label);
    await page.waitForSelector(`${entry}.playing`);

    // Cancel changes nothing.
    await page.click(`${entry} .remove-button`);
    await page.waitForSelector('.dialog-overlay.visible');
    assert.equal(await page.textContent('.dialog-text'), `Remove ${removal.label} from the rotation?`);
    await page.click('.dialog-cancel');
    await page.waitForSelector('.dialog-overlay.visible', { state: 'detached' });
    assert.ok(await page.$(`${entry}.playing`));
    assert.equal(await page.$(`${entry}.selected`), null, 'the remove button does not select');

    await page.click(`${entry} .remove-button`);
    await page.waitForSelector('.dialog-overlay.visible .dialog-title:text-is("Confirm Removal")');
    assert.equal(await page.textContent('.dialog-text strong'), removal.label);
    assert.equal(await page.textContent('.dialog-note'), 'This removes the singer and any queued requests tied to them.');
    await page.waitForFunction(() => getComputedStyle(document.querySelector('.dialog-overlay')).opacity === '1');
    await screenshot(page, removal.shot);
    await page.click('.dialog-remove');
    await statusReads(win, 'Removed Ann and 1 queued song');
    await page.waitForSelector(entry, { state: 'detached' });
    await page.waitForSelector('.badge-live', { state: 'detached' });
    await page.waitForSelector('.now-title:text-is("No song loaded")');
    const left = removal.pause ? ['Ben', 'Zed'] : ['Ben'];
    await page.waitForSelector(`.status-bar .badge:text-is("${left.length} singers")`);
    assert.deepEqual(await invoke(adapter, 'get_singers').then((s) => s.map((x) => x.name)), left);
    assert.deepEqual(win.errors, []);
    await win.close();
  });
}
