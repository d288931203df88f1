// Browser tests of starting turns, each against a host of its own started with the adapter's
// options: two quick presses of Play while the host's poll answers come late, as on a busy host,
// two windows pressing Play (or Play and Stop) a moment apart, a song that cannot play while the
// start's own answer comes late, a song sung and ended before its start's answer, one answered
// after the start guard's limit, Pause and Stop pressed while a start is unanswered, and a host
// without a sound device. Skipped without CORVELLA_ADAPTER_PROGRAM and
// CORVELLA_PAGE_DIR (withAdapter.mjs gives them).
import { after, afterEach, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { adapterProgramFromEnv, startAdapter } from './adapterProcess.mjs';
import { launch } from './browser.mjs';
import { openPage } from './harness.mjs';
import { addSingers, eventually, invoke, requestSong, screenshot, statusReads } from './hostShow.mjs';
import { writeKaraokeSong } from './songFixture.mjs';

const program = adapterProgramFromEnv();
const skip = program === null ? 'no test adapter program given' : false;
let context;
let library;
let adapter;

before(async () => {
  if (skip) return;
  library = mkdtempSync(join(tmpdir(), 'corvella-turns-'));
  context = await launch();
});

afterEach(async () => {
  await adapter?.stop();
  adapter = undefined;
});

after(async () => {
  await context?.close();
  if (library) rmSync(library, { recursive: true, force: true });
});

const host = (options) => startAdapter(program.program, program.pageDir, options);
const statuses = async (singerId) => (await invoke(adapter, 'get_singer_history', { singerId })).map((h) => h.status);
const onStage = async () => (await invoke(adapter, 'get_now_playing'))?.singer_names.join() ?? null;

// The page's audio polls are answered this late; Play's own commands are not held back, so a
// start is answered well before any poll can show its song.
const POLL_DELAY_MS = 300;
const GAPS_MS = [0, 10, 30, 50, 100];
const SINGERS = ['Ann', 'Ben', 'Cal', 'Dee', 'Eve', 'Fay'];

test('two presses of Play a moment apart start the next singer, and nobody is ended unsung', { skip }, async () => {
  adapter = await host(['--answer-delay', `audio_get_info=${POLL_DELAY_MS}`]);
  const ids = await addSingers(adapter, SINGERS);
  for (const name of SINGERS) {
    const path = writeKaraokeSong(library, `${name} Band - ${name} Song`, 1.5);
    await requestSong(adapter, name, { path, title: `${name} Song`, artist: `${name} Band` });
  }
  await invoke(adapter, 'audio_set_auto_advance', { enabled: false });
  const win = await openPage({ ...adapter, context });
  const { page } = win;
  // Waits until the host has sung the song of the turn on stage and the page's poll shows it.
  const songEnded = async () => {
    await eventually(async () => (await invoke(adapter, 'audio_get_info')).state === 'stopped', 10000, 'the end of the song');
    await page.waitForSelector('.play-button[aria-label="Play"]');
  };

  await page.click('.play-button[aria-label="Play"]');
  await eventually(async () => (await onStage()) === 'Ann', 5000, "Ann's turn");
  await eventually(async () => (await invoke(adapter, 'audio_get_info')).state === 'playing', 5000, "Ann's song");
  for (const [i, gap] of GAPS_MS.entries()) {
    await songEnded();
    await page.evaluate(async (ms) => {
      const press = () => document.querySelector('.play-button').click();
      press();
      await new Promise((resolve) => setTimeout(resolve, ms));
      press();
    }, gap);
    // Once the page's late poll shows a song playing, both presses have long been answered.
    await page.waitForSelector('.play-button[aria-label="Pause"]');
    const next = SINGERS[i + 1];
    assert.equal(await onStage(), next, `presses ${gap} ms apart: ${next} is on stage`);
    const expected = SINGERS.map((_, k) => (k <= i ? 'Completed' : k === i + 1 ? 'Playing' : 'Queued'));
    const seen = [];
    for (const id of ids) seen.push((await statuses(id)).join());
    assert.deepEqual(seen, expected, `presses ${gap} ms apart`);
    if (gap === 30) await screenshot(page, 'double-play-press');
  }
  assert.deepEqual(win.errors, []);
  await win.close();
});

const TURN_COMMANDS = ['complete_current', 'start_playing', 'audio_stop'];

// Records, in the page, every answer of the host as it arrives: [command, ok] pairs.
const RECORD_ANSWERS = `{
  const invoke = window.corvella.invoke;
  window.__answers = [];
  window.corvella.invoke = async (command, args) => {
    try {
      const value = await invoke(command, args);
      window.__answers.push([command, true]);
      return value;
    } catch (error) {
      window.__answers.push([command, false]);
      throw error;
    }
  };
}`;
/** Whether every turn command the window has sent has been answered. */
const turnsAnswered = async (win) => {
  const sent = (await win.calls()).filter((c) => TURN_COMMANDS.includes(c.command)).length;
  return sent === (await win.page.evaluate((names) => window.__answers.filter(([c]) => names.includes(c)).length, TURN_COMMANDS));
};

// The lyrics window's reads of the show answer this late, as on a busy host: when it is pressed,
// it still shows the turn the main window has just ended.
const READ_DELAY_MS = 300;
const SECOND_PRESSES = [
  { press: 'Play', gap: 10 },
  { press: 'Play', gap: 30 },
  { press: 'Play', gap: 100 },
  { press: 'Stop', gap: 30 },
  { press: 'Stop', gap: 100 },
];

test('two windows pressing a moment apart advance the show once, and nobody is ended unsung', { skip }, async () => {
  adapter = await host(['--answer-delay', `audio_get_info=${POLL_DELAY_MS}`, '--answer-delay', `get_now_playing=${READ_DELAY_MS}`]);
  const names = SINGERS.concat(['Gus']);
  const ids = await addSingers(adapter, names);
  for (const name of names) {
    const path = writeKaraokeSong(library, `${name} Band - ${name} Song`, 1.5);
    await requestSong(adapter, name, { path, title: `${name} Song`, artist: `${name} Band` });
  }
  await invoke(adapter, 'audio_set_auto_advance', { enabled: false });
  // Each window in a browser of its own, as the two windows of the program are: neither waits
  // for the other's connections.
  const main = await openPage({ ...adapter, context, init: RECORD_ANSWERS });
  const lyricsBrowser = await launch();
  const lyrics = await openPage({ ...adapter, context: lyricsBrowser, label: 'lyrics', init: RECORD_ANSWERS });
  const click = (win, label) => win.page.evaluate((l) => document.querySelector(`[aria-label="${l}"]`).click(), label);

  await main.page.click('.play-button[aria-label="Play"]');
  await eventually(async () => (await invoke(adapter, 'audio_get_info')).state === 'playing', 5000, `${names[0]}'s song`);
  for (const [i, { press, gap }] of SECOND_PRESSES.entries()) {
    const [now, next] = [names[i], names[i + 1]];
    // Both windows show the turn on stage, whose song has ended, and offer Play.
    await eventually(async () => (await invoke(adapter, 'audio_get_info')).state === 'stopped', 10000, `the end of ${now}'s song`);
    for (const win of [main, lyrics]) {
      await win.page.waitForSelector(`.now-title:text-is("${now} Song")`);
      await win.page.waitForSelector('.play-button[aria-label="Play"]');
    }
    const sentBefore = (await lyrics.calls()).length;
    await click(main, 'Play');
    await new Promise((resolve) => setTimeout(resolve, gap));
    await click(lyrics, press);
    const what = `${press} in the lyrics window ${gap} ms after Play`;
    await eventually(async () => (await turnsAnswered(main)) && (await turnsAnswered(lyrics)), 10000, `the answers (${what})`);
    await eventually(async () => (await invoke(adapter, 'audio_get_info')).state === 'playing', 5000, `${next}'s song (${what})`);
    assert.equal(await onStage(), next, `${what}: ${next} is on stage`);
    const expected = names.map((_, k) => (k <= i ? 'Completed' : k === i + 1 ? 'Playing' : 'Queued'));
    const seen = [];
    for (const id of ids) seen.push((await statuses(id)).join());
    assert.deepEqual(seen, expected, what);
    const lyricsTurnCalls = (await lyrics.calls()).slice(sentBefore).filter((c) => TURN_COMMANDS.includes(c.command));
    assert.deepEqual(lyricsTurnCalls.map((c) => c.command), [press === 'Play' ? 'complete_current' : 'audio_stop'], `${what}: refused, and nothing more`);
    await lyrics.page.waitForSelector(`.now-title:text-is("${next} Song")`);
    assert.equal(await lyrics.page.$('.status-message:text-matches("^Error")'), null, `${what}: no error`);
    if (i === 0) await screenshot(lyrics.page, 'two-windows-lyrics-after-its-play-was-refused');
    if (press === 'Stop' && gap === 30) await screenshot(lyrics.page, 'two-windows-lyrics-after-its-stop-was-refused');
  }
  assert.deepEqual([...main.errors, ...lyrics.errors], []);
  await lyrics.close();
  await lyricsBrowser.close();
  await main.close();
});

// The start's answer comes this late; the audio thread has long failed by then, and the polls
// issued meanwhile read the failure.
const START_DELAY_MS = 1500;

test('a song that failed before its start answered is shown once Play can move on', { skip }, async () => {
  adapter = await host(['--answer-delay', `start_playing=${START_DELAY_MS}`]);
  const [annId] = await addSingers(adapter, ['Ann', 'Ben']);
  const good = writeKaraokeSong(library, 'Beta Crew - Second Wind', 1.5);
  const cut = join(library, 'Broken Band - Cut Short.mp3');
  writeFileSync(cut, readFileSync(good).subarray(0, 300));
  await requestSong(adapter, 'Ann', { path: cut, title: 'Cut Short', artist: 'Broken Band' });
  await requestSong(adapter, 'Ben', { path: good, title: 'Second Wind', artist: 'Beta Crew' });
  const win = await openPage({ ...adapter, context });
  const { page } = win;
  await page.click('.play-button[aria-label="Play"]');
  // Pressed as soon as the deck says why the song could not play.
  await page.waitForSelector('.now-artist.failed', { polling: 'mutation' });
  await page.click('.play-button[aria-label="Play"]');
  await statusReads(win, 'Now playing: Second Wind');
  assert.deepEqual(await statuses(annId), ['Cancelled']);
  assert.deepEqual(win.errors, []);
  await win.close();
});

// A busy host answers the start this late: Ann's song has been sung, and her turn completed by
// the audio thread, long before (even where the audio thread takes seconds to start a song).
const LATE_START_MS = 8000;

test('a start answered after its song ended starts the next singer then, and never shows the sung song again', { skip }, async () => {
  adapter = await host(['--answer-delay', `start_playing=${LATE_START_MS}`]);
  const [annId] = await addSingers(adapter, ['Ann', 'Ben']);
  const quick = { path: writeKaraokeSong(library, 'Alpha Band - Quick One', 1.5), title: 'Quick One', artist: 'Alpha Band' };
  const next = { path: writeKaraokeSong(library, 'Beta Crew - Next Up', 20), title: 'Next Up', artist: 'Beta Crew' };
  await requestSong(adapter, 'Ann', quick);
  await requestSong(adapter, 'Ben', next);
  const win = await openPage({ ...adapter, context });
  const { page } = win;
  // Every title the deck shows from here on, with whether LIVE stands beside it.
  await page.evaluate(() => {
    window.__deck = [];
    const note = () => {
      const shown = [document.querySelector('.now-title')?.textContent, document.querySelector('.badge-live') !== null];
      if (window.__deck.at(-1)?.join() !== shown.join()) window.__deck.push(shown);
    };
    new MutationObserver(note).observe(document.body, { subtree: true, childList: true, characterData: true });
  });
  await page.click('.play-button[aria-label="Play"]');
  await screenshot(page, 'start-in-flight');
  const sung = async () => (await onStage()) === null && (await statuses(annId)).join() === 'Completed';
  await eventually(sung, LATE_START_MS, "the end of Ann's song, before the start's answer");
  await eventually(async () => (await onStage()) === 'Ben', LATE_START_MS + 5000, "Ben's turn");
  await eventually(async () => (await invoke(adapter, 'audio_get_info')).state === 'playing', 5000, "Ben's song");
  await page.waitForSelector(`.now-title:text-is("${next.title}")`);
  const deck = await page.evaluate(() => window.__deck);
  const titles = deck.map(([title]) => title);
  assert.equal(titles.filter((t) => t === quick.title).length, 1, `Ann's song shows once: ${JSON.stringify(deck)}`);
  assert.deepEqual(deck.filter(([, live]) => live).map(([title]) => title), [quick.title, next.title], JSON.stringify(deck));
  assert.deepEqual(win.errors, []);
  await win.close();
});

// Later still: the start guard lets go of the start after its limit (10 s), the end of Ann's
// song that it held starts Ben's turn, and only then does Ann's start answer.
const PAST_LIMIT_MS = 11000;

test("a start answered after the guard's limit never puts its finished song back on the deck", { skip }, async () => {
  adapter = await host(['--answer-delay', `start_playing=${PAST_LIMIT_MS}`]);
  await addSingers(adapter, ['Ann', 'Ben']);
  const quick = { path: writeKaraokeSong(library, 'Alpha Band - Quick Two', 1.5), title: 'Quick Two', artist: 'Alpha Band' };
  const next = { path: writeKaraokeSong(library, 'Beta Crew - Long Haul', 40), title: 'Long Haul', artist: 'Beta Crew' };
  await requestSong(adapter, 'Ann', quick);
  await requestSong(adapter, 'Ben', next);
  const win = await openPage({ ...adapter, context, init: RECORD_ANSWERS });
  const { page } = win;
  // Every title the deck shows from here on, with whether LIVE stands beside it, and every status.
  await page.evaluate(() => {
    window.__deck = [];
    window.__statuses = [];
    const note = () => {
      const shown = [document.querySelector('.now-title')?.textContent, document.querySelector('.badge-live') !== null];
      if (window.__deck.at(-1)?.join() !== shown.join()) window.__deck.push(shown);
      const status = document.querySelector('.status-message')?.textContent;
      if (status && window.__statuses.at(-1) !== status) window.__statuses.push(status);
    };
    new MutationObserver(note).observe(document.body, { subtree: true, childList: true, characterData: true });
  });
  await page.click('.play-button[aria-label="Play"]');
  await eventually(async () => (await onStage()) === 'Ben', PAST_LIMIT_MS + 5000, "Ben's turn, started on the end of Ann's song");
  const startsAnswered = () => page.evaluate(() => window.__answers.filter(([c]) => c === 'start_playing').length);
  await eventually(async () => (await startsAnswered()) === 1, PAST_LIMIT_MS + 5000, "the answer to Ann's start");
  await page.waitForSelector(`.now-title:text-is("${next.title}")`);
  await screenshot(page, 'start-answered-past-the-guard-limit');
  await eventually(async () => (await startsAnswered()) === 2, PAST_LIMIT_MS + 5000, "the answer to Ben's start");
  await page.waitForSelector(`.status-message:text-is("Auto-advance: ${next.title}")`);
  assert.equal(await onStage(), 'Ben');
  const deck = await page.evaluate(() => window.__deck);
  const statusTexts = await page.evaluate(() => window.__statuses);
  assert.equal(deck.filter(([title]) => title === quick.title).length, 1, `Ann's song shows once: ${JSON.stringify(deck)}`);
  assert.deepEqual(deck.filter(([, live]) => live).map(([title]) => title), [quick.title, next.title], JSON.stringify(deck));
  assert.deepEqual(deck.at(-1), [next.title, true]);
  assert.ok(!statusTexts.includes(`Now playing: ${quick.title}`), JSON.stringify(statusTexts));
  assert.deepEqual(win.errors, []);
  await win.close();
});

// The start's answer is held back this long; the controls act meanwhile.
const HELD_START_MS = 12000;
const DURING_START = [
  { delay: 0, press: 'Pause', reads: 'paused', then: 'playing' },
  { delay: HELD_START_MS, press: 'Pause', reads: 'paused', then: 'playing' },
  { delay: HELD_START_MS, press: 'Stop', reads: 'stopped', then: 'Ben' },
];

for (const { delay, press, reads, then } of DURING_START) {
  test(`${press} pressed as the song starts, its start answered ${delay} ms late, acts at once; Play then acts`, { skip }, async () => {
    adapter = await host(['--answer-delay', `start_playing=${delay}`]);
    await addSingers(adapter, ['Ann', 'Ben']);
    for (const name of ['Ann', 'Ben']) {
      const path = writeKaraokeSong(library, `${name} Band - ${name} Long`, 30);
      await requestSong(adapter, name, { path, title: `${name} Long`, artist: `${name} Band` });
    }
    const win = await openPage({ ...adapter, context });
    const { page } = win;
    await page.click('.play-button[aria-label="Play"]');
    // Pressed as soon as the deck shows the song playing and the button reads Pause.
    await page.waitForSelector('.play-button[aria-label="Pause"]', { polling: 'mutation', timeout: 8000 });
    await page.click(`[aria-label="${press}"]:not([disabled])`, { timeout: 2000 });
    await eventually(async () => (await invoke(adapter, 'audio_get_info')).state === reads, 3000, `the song ${reads}`);
    await screenshot(page, `${press.toLowerCase()}-during-start-${delay}`);
    await page.click('.play-button[aria-label="Play"]', { timeout: 2000 });
    if (then === 'playing') {
      await eventually(async () => (await invoke(adapter, 'audio_get_info')).state === 'playing', 3000, 'the song again');
    } else {
      await eventually(async () => (await onStage()) === then, 3000, `${then}'s turn`);
    }
    assert.deepEqual(win.errors, []);
    await win.close();
  });
}

test('without a sound device the now deck keeps saying why nothing plays', { skip }, async () => {
  const gone = 'Audio thread unavailable: sending on a closed channel';
  adapter = await host(['--no-audio-device']);
  await addSingers(adapter, ['Ann']);
  const path = writeKaraokeSong(library, 'Alpha Band - First Light', 2);
  await requestSong(adapter, 'Ann', { path, title: 'First Light', artist: 'Alpha Band' });
  await eventually(
    () => invoke(adapter, 'audio_pause').then(() => false, (error) => error.message.endsWith('sending on a closed channel')),
    10000,
    'the audio thread to end',
  );
  const main = await openPage({ ...adapter, context });
  const lyrics = await openPage({ ...adapter, context, label: 'lyrics' });
  const { page } = main;
  await page.click('.play-button[aria-label="Play"]');
  await statusReads(main, gone);
  for (const win of [main, lyrics]) {
    await win.page.waitForSelector(`.now-artist.failed:text-is("Could not play: ${gone}")`);
    assert.equal(await win.page.textContent('.now-title'), 'No song loaded');
    assert.equal(await win.page.$('.badge-live'), null, 'not live');
  }
  await page.waitForSelector('.status-message', { state: 'detached', timeout: 6000 });
  await screenshot(page, 'no-audio-device');
  assert.equal(await page.textContent('.now-artist.failed'), `Could not play: ${gone}`, 'it stands after the status has gone');
  assert.equal(await lyrics.page.textContent('.now-artist.failed'), `Could not play: ${gone}`);
  assert.deepEqual([...main.errors, ...lyrics.errors], []);
  await lyrics.close();
  await main.close();
});
