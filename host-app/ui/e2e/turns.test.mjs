// Browser tests of starting turns, each against a host of its own started with the adapter's
// options: two quick presses of Play while the host's poll answers come late, as on a busy host,
// two windows pressing Play (or Play and Stop) a moment apart, a Play in a window whose deck
// still shows the last song over, a Pause just after the other window's Stop, Play after the
// other window stopped the turn this one started, a song that cannot play while the start's own
// answer comes late, a song sung and ended before its start's answer, one answered very late,
// the singer on stage dragged before her start answers, Pause and Stop pressed while a start is
// unanswered, presses of two windows racing each other and the end of a song, and a host
// without a sound device. Skipped without CORVELLA_ADAPTER_PROGRAM and CORVELLA_PAGE_DIR
// (withAdapter.mjs gives them).
import { after, afterEach, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { adapterProgramFromEnv, startAdapter } from './adapterProcess.mjs';
import { launch } from './browser.mjs';
import { openPage } from './harness.mjs';
import { addSingers, eventually, invoke, requestSong, row, screenshot, statusReads, texts } from './hostShow.mjs';
import { writeKaraokeSong } from './songFixture.mjs';

const program = adapterProgramFromEnv();
const skip = program === null ? 'no test adapter program given' : false;
let context;
let library;
let adapter;
// Browsers of the lyrics windows, each of its own, closed after each test.
const browsers = [];

before(async () => {
  if (skip) return;
  library = mkdtempSync(join(tmpdir(), 'corvella-turns-'));
  context = await launch();
});

afterEach(async () => {
  while (browsers.length > 0) await browsers.pop().close();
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

const TURN_COMMANDS = ['complete_current', 'start_playing', 'audio_stop'];
// Every command that changes the show or its playback.
const SHOW_COMMANDS = [...TURN_COMMANDS, 'audio_pause', 'audio_resume'];

// Records, in the page, every answer of the host as it arrives: [command, ok, args].
const RECORD_ANSWERS = `{
  const invoke = window.corvella.invoke;
  window.__answers = [];
  window.corvella.invoke = async (command, args) => {
    try {
      const value = await invoke(command, args);
      window.__answers.push([command, true, args]);
      return value;
    } catch (error) {
      window.__answers.push([command, false, args]);
      throw error;
    }
  };
}`;
/** Whether every command of `names` the window has sent has been answered. */
const answered = async (win, names) => {
  const sent = (await win.calls()).filter((c) => names.includes(c.command)).length;
  return sent === (await win.page.evaluate((list) => window.__answers.filter(([c]) => list.includes(c)).length, names));
};
/** Whether every turn command the window has sent has been answered. */
const turnsAnswered = (win) => answered(win, TURN_COMMANDS);
/** Whether every command the window has sent that changes the show has been answered. */
const allAnswered = (win) => answered(win, SHOW_COMMANDS);
/**
 * Waits until every call the windows have sent that changes the show is answered and none has
 * followed over three looks in a row: a press's second call goes out only after its first one's
 * answer.
 */
async function settled(windows, what) {
  let last = '';
  let same = 0;
  await eventually(async () => {
    const look = [];
    for (const win of windows) {
      look.push((await win.calls()).filter((c) => SHOW_COMMANDS.includes(c.command)).length, await allAnswered(win));
    }
    const now = JSON.stringify(look);
    same = now === last && !look.includes(false) ? same + 1 : 0;
    last = now;
    return same >= 3;
  }, 10000, `the answers (${what})`);
}

// The lyrics window's audio polls answer this late in the page itself, as in a busy window: its
// rotation follows the show at once while its deck still shows the stage as it stood a moment
// before.
const LATE_POLLS = `{
  const invoke = window.corvella.invoke;
  window.corvella.invoke = async (command, args) => {
    const value = await invoke(command, args);
    if (command === 'audio_get_info') await new Promise((resolve) => setTimeout(resolve, 300));
    return value;
  };
}`;

/**
 * The singers `names`, in order, each with a song of `seconds` titled "{name} Song", and the
 * main and the lyrics window, each in a browser of its own as the program's two windows are
 * (neither waits for the other's connections); `lyricsInit` runs first in the lyrics window.
 * Both record the host's answers.
 */
async function twoWindows(names, seconds, lyricsInit = '') {
  const ids = await addSingers(adapter, names);
  for (const name of names) {
    const path = writeKaraokeSong(library, `${name} Band - ${name} Song`, seconds);
    await requestSong(adapter, name, { path, title: `${name} Song`, artist: `${name} Band` });
  }
  const main = await openPage({ ...adapter, context, init: RECORD_ANSWERS });
  const lyricsBrowser = await launch();
  browsers.push(lyricsBrowser);
  const lyrics = await openPage({ ...adapter, context: lyricsBrowser, label: 'lyrics', init: lyricsInit + RECORD_ANSWERS });
  return { ids, main, lyrics };
}

/** Presses the window's button labelled `label`, which must be there. */
const click = (win, label) =>
  win.page.evaluate((l) => {
    const button = document.querySelector(`[aria-label="${l}"]`);
    if (button === null) throw new Error(`no ${l} button`);
    button.click();
  }, label);
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const audioState = async () => (await invoke(adapter, 'audio_get_info')).state;
/** Each singer's statuses, joined, in the order of `ids`. */
const allStatuses = async (ids) => {
  const seen = [];
  for (const id of ids) seen.push((await statuses(id)).join());
  return seen;
};
/** The statuses of a show whose first `sung` turns are over and whose next one is on stage. */
const showAfter = (names, sung) => names.map((_, k) => (k < sung ? 'Completed' : k === sung ? 'Playing' : 'Queued'));
/** Checks that neither window raised a script error, and closes both. */
async function closeBoth(main, lyrics) {
  assert.deepEqual([...main.errors, ...lyrics.errors], []);
  await lyrics.close();
  await main.close();
}
/** Waits until the window's deck shows `name`'s song and its Play/Pause button reads `label`,
 *  not busy. */
const shows = async (win, name, label) => {
  await win.page.waitForSelector(`.now-title:text-is("${name} Song")`);
  await win.page.waitForSelector(`.play-button[aria-label="${label}"]:not([aria-busy="true"])`);
};

// The page's audio polls are answered this late; Play's own commands are not held back, so a
// start is answered well before any poll can show its song.
const POLL_DELAY_MS = 300;
const GAPS_MS = [0, 10, 30, 50, 100];
const SINGERS = ['Ann', 'Ben', 'Cal', 'Dee', 'Eve', 'Fay'];

// The second press lands while the start is out, and the button is busy, or after its answer,
// when the button reads Pause: it then pauses the song just started, which Play resumes.
test('two presses of Play a moment apart start the next singer once, and nobody is ended unsung', { skip }, async () => {
  adapter = await host(['--answer-delay', `audio_get_info=${POLL_DELAY_MS}`]);
  const ids = await addSingers(adapter, SINGERS);
  for (const name of SINGERS) {
    const path = writeKaraokeSong(library, `${name} Band - ${name} Song`, 1.5);
    await requestSong(adapter, name, { path, title: `${name} Song`, artist: `${name} Band` });
  }
  await invoke(adapter, 'audio_set_auto_advance', { enabled: false });
  const win = await openPage({ ...adapter, context, init: RECORD_ANSWERS });
  const { page } = win;
  // Waits until the host has sung the song of the turn on stage and the page's poll shows it.
  const songEnded = async () => {
    await eventually(async () => (await invoke(adapter, 'audio_get_info')).state === 'stopped', 10000, 'the end of the song');
    await page.waitForSelector('.play-button[aria-label="Play"]');
  };

  await page.click('.play-button[aria-label="Play"]');
  await eventually(async () => (await onStage()) === 'Ann', 5000, "Ann's turn");
  await eventually(async () => (await invoke(adapter, 'audio_get_info')).state === 'playing', 5000, "Ann's song");
  const pauses = [];
  for (const [i, gap] of GAPS_MS.entries()) {
    await songEnded();
    const { request_id: endedId } = await invoke(adapter, 'get_now_playing');
    const sentBefore = (await win.calls()).length;
    await page.evaluate(async (ms) => {
      const press = () => document.querySelector('.play-button').click();
      press();
      await new Promise((resolve) => setTimeout(resolve, ms));
      press();
    }, gap);
    await settled([win], `presses ${gap} ms apart`);
    const next = SINGERS[i + 1];
    assert.equal(await onStage(), next, `presses ${gap} ms apart: ${next} is on stage`);
    assert.deepEqual(await allStatuses(ids), showAfter(SINGERS, i + 1), `presses ${gap} ms apart`);
    const sent = (await win.calls()).slice(sentBefore).filter((c) => SHOW_COMMANDS.includes(c.command));
    const { request_id: nextId } = await invoke(adapter, 'get_now_playing');
    const paused = sent.some((c) => c.command === 'audio_pause');
    assert.deepEqual(
      sent,
      [
        { command: 'complete_current', args: { requestId: endedId, playback: 'finished' } },
        { command: 'start_playing', args: { betweenTurns: true, playback: 'finished' } },
        ...(paused ? [{ command: 'audio_pause', args: { requestId: nextId, playback: 'playing' } }] : []),
      ],
      `presses ${gap} ms apart: one start, then at most a pause of the song it started`,
    );
    if (gap === 30) await screenshot(page, 'double-play-press');
    if (paused) {
      pauses.push(gap);
      await eventually(async () => (await invoke(adapter, 'audio_get_info')).state === 'paused', 3000, 'the pause');
      await page.click('.play-button[aria-label="Play"]');
    }
    await eventually(async () => (await invoke(adapter, 'audio_get_info')).state === 'playing', 3000, `${next}'s song`);
  }
  console.log(`second presses that paused the song just started: ${JSON.stringify(pauses)} ms apart`);
  assert.deepEqual(win.errors, []);
  await win.close();
});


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
  const { ids, main, lyrics } = await twoWindows(names, 1.5);
  await invoke(adapter, 'audio_set_auto_advance', { enabled: false });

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
    assert.deepEqual(await allStatuses(ids), showAfter(names, i + 1), what);
    const lyricsTurnCalls = (await lyrics.calls()).slice(sentBefore).filter((c) => TURN_COMMANDS.includes(c.command));
    assert.deepEqual(lyricsTurnCalls.map((c) => c.command), [press === 'Play' ? 'complete_current' : 'audio_stop'], `${what}: refused, and nothing more`);
    await lyrics.page.waitForSelector(`.now-title:text-is("${next} Song")`);
    assert.equal(await lyrics.page.$('.status-message:text-matches("^Error")'), null, `${what}: no error`);
    if (i === 0) await screenshot(lyrics.page, 'two-windows-lyrics-after-its-play-was-refused');
    if (press === 'Stop' && gap === 30) await screenshot(lyrics.page, 'two-windows-lyrics-after-its-stop-was-refused');
  }
  await closeBoth(main, lyrics);
});

// The main window starts the next turn; a moment later the lyrics window, whose rotation already
// shows that turn on stage while its deck still shows the song before it over, presses Play. It
// was decided on a song that is over, and the song of the turn on stage plays: the host refuses
// it, and the turn just begun sings on.
test("a Play in a window whose deck still shows the last song over never ends the turn just begun", { skip }, async () => {
  adapter = await host();
  const names = ['Ann', 'Ben', 'Cal', 'Dee'];
  const { ids, main, lyrics } = await twoWindows(names, 1.5, LATE_POLLS);
  await invoke(adapter, 'audio_set_auto_advance', { enabled: false });
  await click(main, 'Play');
  await eventually(async () => (await audioState()) === 'playing', 5000, "Ann's song");
  for (const [i, gap] of [50, 100, 200].entries()) {
    const [now, next] = [names[i], names[i + 1]];
    await eventually(async () => (await audioState()) === 'stopped', 10000, `the end of ${now}'s song`);
    for (const win of [main, lyrics]) await shows(win, now, 'Play');
    const sentBefore = (await lyrics.calls()).length;
    await click(main, 'Play');
    await sleep(gap);
    await click(lyrics, 'Play');
    const what = `Play in the lyrics window ${gap} ms after the main window's`;
    await settled([main, lyrics], what);
    assert.deepEqual(await allStatuses(ids), showAfter(names, i + 1), what);
    assert.equal(await onStage(), next, what);
    await eventually(async () => (await audioState()) === 'playing', 5000, `${next}'s song (${what})`);
    // One call and nothing more: the end of the turn its deck showed over, refused, or, when its
    // rotation had already seen that turn end, a start decided between turns, which the host
    // takes once whichever window's start comes first.
    const sent = (await lyrics.calls()).slice(sentBefore).filter((c) => SHOW_COMMANDS.includes(c.command));
    const decided = sent.map((c) => (c.args.betweenTurns ? `${c.command} between turns` : c.command));
    assert.equal(decided.length, 1, `${what}: one call, and nothing more (sent ${decided.join(', ')})`);
    assert.ok(['complete_current', 'start_playing between turns'].includes(decided[0]), `${what}: sent ${decided[0]}`);
    await lyrics.page.waitForSelector(`.now-title:text-is("${next} Song")`);
    assert.equal(await lyrics.page.$('.status-message:text-matches("^Error")'), null, `${what}: no error`);
  }
  await closeBoth(main, lyrics);
});

// The main window stops the song on stage; a moment later the lyrics window, whose deck still
// reads Pause, presses it. Whichever the host takes first acts and the other is refused: the
// show is never left paused with nobody on stage, and the main window's next Play plays a song
// (the next singer's, or the paused one again).
test("a Pause pressed just after the other window's Stop never leaves the show paused with nobody on stage", { skip }, async () => {
  adapter = await host();
  const names = ['Ann', 'Ben', 'Cal', 'Dee'];
  const { main, lyrics } = await twoWindows(names, 30, LATE_POLLS);
  await click(main, 'Play');
  await eventually(async () => (await audioState()) === 'playing', 5000, "Ann's song");
  const outcomes = [];
  for (const gap of [0, 50, 100]) {
    const { singer_names: [now] } = await invoke(adapter, 'get_now_playing');
    for (const win of [main, lyrics]) await shows(win, now, 'Pause');
    await click(main, 'Stop');
    await sleep(gap);
    await click(lyrics, 'Pause');
    const what = `Pause in the lyrics window ${gap} ms after Stop in the main window`;
    await settled([main, lyrics], what);
    await eventually(async () => (await audioState()) !== 'playing', 3000, `the audio thread (${what})`);
    const state = await audioState();
    const singer = await onStage();
    assert.ok(!(state === 'paused' && singer === null), `${what}: paused with nobody on stage`);
    outcomes.push(`${gap} ms: ${state}${singer === null ? '' : ` (${singer} on stage)`}`);
    if (gap === 50) await screenshot(main.page, 'stop-then-pause-in-the-other-window');
    await main.page.waitForSelector('.play-button[aria-label="Play"]:not([aria-busy="true"])');
    await click(main, 'Play');
    await eventually(async () => (await audioState()) === 'playing', 5000, `a song after Play (${what})`);
  }
  console.log(`Stop then Pause: ${outcomes.join('; ')}`);
  await closeBoth(main, lyrics);
});

// Every start is answered this late, while the host acts on it at once.
const SLOW_START_MS = 3000;

// The main window starts the next turn; once the lyrics window's deck shows its song playing,
// that window presses Stop (0-500 ms on). The host's stage shows the main window's start over
// long before its answer: its Play is ready at once and starts the turn after.
test("after the other window stops the turn this window started, Play acts at once", { skip }, async () => {
  adapter = await host(['--answer-delay', `start_playing=${SLOW_START_MS}`]);
  const names = ['Ann', 'Ben', 'Cal', 'Dee', 'Eve', 'Fay', 'Gus'];
  const { ids, main, lyrics } = await twoWindows(names, 1.5);
  await invoke(adapter, 'audio_set_auto_advance', { enabled: false });
  await click(main, 'Play');
  await eventually(async () => (await audioState()) === 'playing', 5000, "Ann's song");
  const readyMs = [];
  for (const [i, gap] of [0, 100, 500].entries()) {
    const [now, next, after] = names.slice(2 * i, 2 * i + 3);
    await eventually(async () => (await audioState()) === 'stopped' && (await onStage()) === now, 10000, `the end of ${now}'s song`);
    for (const win of [main, lyrics]) await shows(win, now, 'Play');
    await click(main, 'Play');
    await shows(lyrics, next, 'Pause');
    await sleep(gap);
    await click(lyrics, 'Stop');
    const what = `Stop in the lyrics window ${gap} ms after its deck showed ${next}'s song`;
    await settled([lyrics], what);
    const stopped = Date.now();
    assert.equal(await onStage(), null, `${what}: ${next}'s turn is over`);
    if (i === 0) await screenshot(main.page, 'play-after-the-other-window-stopped');
    await main.page.waitForSelector('.play-button[aria-label="Play"]:not([aria-busy="true"])', { timeout: 2000 });
    await click(main, 'Play');
    await eventually(async () => (await onStage()) === after, 2000, `${after}'s turn (${what})`);
    readyMs.push(Date.now() - stopped);
    await eventually(async () => (await audioState()) === 'playing', 5000, `${after}'s song (${what})`);
    assert.deepEqual(await allStatuses(ids), showAfter(names, 2 * i + 2), what);
  }
  console.log(`from the other window's Stop to the next turn on stage: ${JSON.stringify(readyMs)} ms (starts answered ${SLOW_START_MS} ms late)`);
  await closeBoth(main, lyrics);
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
// the audio thread, long before (even where the audio thread takes seconds to start a song). The
// page starts the next turn as soon as its poll shows Ann's song over, without waiting for the
// answer, and the answer, when it comes, changes nothing.
const LATE_START_MS = 8000;

test('a start answered after its song ended lets the next singer start at its end, and never shows the sung song again', { skip }, async () => {
  adapter = await host(['--answer-delay', `start_playing=${LATE_START_MS}`]);
  const [annId] = await addSingers(adapter, ['Ann', 'Ben']);
  const quick = { path: writeKaraokeSong(library, 'Alpha Band - Quick One', 1.5), title: 'Quick One', artist: 'Alpha Band' };
  const next = { path: writeKaraokeSong(library, 'Beta Crew - Next Up', 20), title: 'Next Up', artist: 'Beta Crew' };
  await requestSong(adapter, 'Ann', quick);
  await requestSong(adapter, 'Ben', next);
  const win = await openPage({ ...adapter, context, init: RECORD_ANSWERS });
  const { page } = win;
  const startsAnswered = () => page.evaluate(() => window.__answers.filter(([c]) => c === 'start_playing').length);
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
  const sungThenBen = async () => (await statuses(annId)).join() === 'Completed' && (await onStage()) === 'Ben';
  await eventually(sungThenBen, LATE_START_MS, "the end of Ann's song and Ben's turn");
  assert.equal(await startsAnswered(), 0, "Ben's turn began before Ann's start answered");
  await eventually(async () => (await invoke(adapter, 'audio_get_info')).state === 'playing', 5000, "Ben's song");
  await eventually(async () => (await startsAnswered()) === 2, 2 * LATE_START_MS, 'the answers to both starts');
  await page.waitForSelector(`.now-title:text-is("${next.title}")`);
  const deck = await page.evaluate(() => window.__deck);
  const titles = deck.map(([title]) => title);
  assert.equal(titles.filter((t) => t === quick.title).length, 1, `Ann's song shows once: ${JSON.stringify(deck)}`);
  assert.deepEqual(deck.filter(([, live]) => live).map(([title]) => title), [quick.title, next.title], JSON.stringify(deck));
  assert.deepEqual(win.errors, []);
  await win.close();
});

// Later still, past the start guard's limit (10 s): the end of Ann's song starts Ben's turn, and
// only after that does Ann's start answer.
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

// The start's answer comes this late: before it, the page's refresh shows Ann's turn on stage and
// the host drags her below Cara.
const DRAG_START_MS = 2000;

test("the singer on stage dragged before her start answers keeps the NOW mark from the answer on", { skip }, async () => {
  adapter = await host(['--answer-delay', `start_playing=${DRAG_START_MS}`]);
  await addSingers(adapter, ['Ann', 'Ben', 'Cara']);
  for (const name of ['Ann', 'Ben', 'Cara']) {
    const path = writeKaraokeSong(library, `${name} Band - ${name} Long`, 30);
    await requestSong(adapter, name, { path, title: `${name} Long`, artist: `${name} Band` });
  }
  const win = await openPage({ ...adapter, context, init: RECORD_ANSWERS });
  const { page } = win;
  const startsAnswered = () => page.evaluate(() => window.__answers.filter(([c]) => c === 'start_playing').length);
  // Whether Ann's row has lost its NOW mark at any moment since the start's answer.
  await page.evaluate(() => {
    window.__nowLost = false;
    const note = () => {
      const answered = window.__answers.some(([c]) => c === 'start_playing');
      const marked = [...document.querySelectorAll('.rotation-row.playing')].some(
        (r) => r.querySelector('.row-name')?.textContent === 'Ann' && r.querySelector('.badge-now') !== null,
      );
      if (answered && !marked) window.__nowLost = true;
    };
    new MutationObserver(note).observe(document.body, { subtree: true, childList: true, characterData: true, attributes: true });
  });
  await page.click('.play-button[aria-label="Play"]');
  await page.waitForSelector(`${row('Ann')}.playing .badge-now`);
  await page.dragAndDrop(row('Ann'), row('Cara'));
  await eventually(async () => (await invoke(adapter, 'get_rotation_rich')).rounds[0].entries[0].type === 'Empty', 5000, 'the move');
  assert.equal(await startsAnswered(), 0, 'moved before the answer');
  await eventually(async () => (await startsAnswered()) === 1, DRAG_START_MS + 5000, "the start's answer");
  // Some polls after the answer, her row is still marked, and has been all along.
  const polls = async () => (await win.calls()).filter((c) => c.command === 'audio_get_info').length;
  const pollsAtAnswer = await polls();
  await eventually(async () => (await polls()) >= pollsAtAnswer + 6, 5000, 'six polls after the answer');
  await page.waitForSelector(`${row('Ann')}.playing .badge-now`, { timeout: 100 });
  assert.equal(await page.evaluate(() => window.__nowLost), false, 'the NOW mark stayed on her row');
  assert.deepEqual(await texts(page, '.badge-now'), ['NOW']);
  await screenshot(page, 'now-row-after-drag-during-a-late-start');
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

// Two windows' presses racing each other and the end of a song, as a host with two windows
// might press them. Each try puts a new turn on stage, then either the main window presses
// `first` or the song ends by itself (auto-advance on), and `gap` ms later the lyrics window
// presses `second` (Play and Pause are its Play/Pause button, whatever it reads by then, as a
// host presses a button that has just changed under the pointer). However they land:
// nobody is skipped, nobody starts twice, no turn that began is ended unless a Stop decided on
// it ended it, and the show is never paused with nobody on stage.
const RACES = [
  { name: 'Play and Play after the song ended', stage: 'finished', first: 'Play', second: 'Play' },
  { name: 'Play and Stop after the song ended', stage: 'finished', first: 'Play', second: 'Stop' },
  { name: 'Stop and Pause while it plays', stage: 'playing', first: 'Stop', second: 'Pause' },
  { name: "the song's end and Pause", stage: 'ending', first: null, second: 'Pause' },
  { name: "the song's end and Stop", stage: 'ending', first: null, second: 'Stop' },
];
const RACE_GAPS_MS = [0, 100, 500];
// The race's songs are long enough that none ends in a try unless the try seeks it to its end,
// however loaded the machine: a turn the race ends is ended by a press or by that end.
const RACE_SONG_S = 20;
const RACE_SONG_TAIL_S = 0.5;

test('presses of two windows racing each other and the end of the song leave the show whole', { skip }, async () => {
  adapter = await host();
  const names = Array.from({ length: 2 * RACES.length * RACE_GAPS_MS.length + 2 }, (_, i) => `S${String(i + 1).padStart(2, '0')}`);
  const { ids, main, lyrics } = await twoWindows(names, RACE_SONG_S);
  const windows = [main, lyrics];
  const answers = (win) => win.page.evaluate(() => window.__answers.length);
  const answersSince = (win, from) => win.page.evaluate((n) => window.__answers.slice(n), from);
  const stage = async () => {
    const info = await invoke(adapter, 'audio_get_info');
    return { singer: await onStage(), state: info.state, playback: info.stage_playback };
  };
  const press = (win, label) => (label === 'Stop' ? click(win, label) : win.page.evaluate(() => document.querySelector('.play-button').click()));
  const tally = { tries: 0, refused: 0, skipped: 0, startedTwice: 0, endedUnsung: 0, pausedWithNobody: 0 };

  for (const race of RACES) {
    for (const gap of RACE_GAPS_MS) {
      const what = `${race.name}, ${gap} ms apart`;
      // A new turn on stage, its song playing.
      await invoke(adapter, 'audio_set_auto_advance', { enabled: race.stage === 'ending' });
      if ((await onStage()) !== null) {
        await invoke(adapter, 'audio_stop');
        await invoke(adapter, 'complete_current');
      }
      const { singer_names: [now] } = await invoke(adapter, 'start_playing');
      await eventually(async () => (await audioState()) === 'playing', 5000, `${now}'s song (${what})`);
      const toTheEnd = () => invoke(adapter, 'audio_seek', { position: RACE_SONG_S - RACE_SONG_TAIL_S });
      if (race.stage === 'finished') {
        await toTheEnd();
        await eventually(async () => (await audioState()) === 'stopped', 5000, `the end of ${now}'s song (${what})`);
      }
      for (const win of windows) await shows(win, now, race.stage === 'finished' ? 'Play' : 'Pause');
      const before = await allStatuses(ids);
      const from = await Promise.all(windows.map(answers));

      if (race.first !== null) {
        await press(main, race.first);
      } else {
        await toTheEnd();
        // Its end stops the song, and the main window may start the next one straight away.
        const over = async () => (await audioState()) === 'stopped' || (await onStage()) !== now;
        await eventually(over, 5000, `the end of ${now}'s song (${what})`);
      }
      await sleep(gap);
      await press(lyrics, race.second);

      // Settled: every call answered, and the stage the same over three looks (the main window
      // starts the next turn once its poll reads the end of the song).
      let last = '';
      let same = 0;
      await eventually(async () => {
        const now = JSON.stringify(await stage());
        same = now === last ? same + 1 : 0;
        last = now;
        return same >= 3;
      }, 8000, `a settled stage (${what})`);
      await settled(windows, what);

      const after = await allStatuses(ids);
      const { singer, state, playback } = await stage();
      const made = (await Promise.all(windows.map((win, k) => answersSince(win, from[k])))).flat().filter(([c]) => SHOW_COMMANDS.includes(c));
      tally.tries += 1;
      tally.refused += made.filter(([, ok]) => !ok).length;
      // Nobody skipped: a singer's turn is over only once every turn before it is.
      const order = after.map((st) => (st === 'Completed' ? 'C' : st === 'Playing' ? 'P' : st === 'Queued' ? 'Q' : '?')).join('');
      if (!/^C*P?Q*$/.test(order)) tally.skipped += 1;
      // Nobody starts twice: each turn that began did so at one start's word.
      const began = after.filter((st, k) => before[k] === 'Queued' && st !== 'Queued').length;
      const starts = made.filter(([c, ok]) => c === 'start_playing' && ok).length;
      if (began !== starts) tally.startedTwice += 1;
      // No turn that began is over unless a Stop decided on it ended it.
      const stoppedIds = made.filter(([c, ok]) => c === 'audio_stop' && ok).map(([, , args]) => args.requestId);
      for (const [k, st] of after.entries()) {
        if (before[k] !== 'Queued' || st !== 'Completed') continue;
        const history = await invoke(adapter, 'get_singer_history', { singerId: ids[k] });
        if (!stoppedIds.includes(history[0].request_id)) tally.endedUnsung += 1;
      }
      if ((state === 'paused' || playback === 'paused') && singer === null) tally.pausedWithNobody += 1;
      assert.deepEqual(
        { order: /^C*P?Q*$/.test(order), began, endedUnsung: tally.endedUnsung, paused: (state === 'paused' || playback === 'paused') && singer === null },
        { order: true, began: starts, endedUnsung: 0, paused: false },
        `${what}: ${order}, ${JSON.stringify(made.map(([c, ok]) => `${c}${ok ? '' : ' (refused)'}`))}`,
      );
      for (const win of windows) {
        assert.equal(await win.page.$('.status-message:text-matches("^Error")'), null, `${what}: no error`);
      }
    }
  }
  console.log(`race tries: ${JSON.stringify(tally)}`);
  await closeBoth(main, lyrics);
});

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
  await closeBoth(main, lyrics);
});
