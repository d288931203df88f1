// Browser tests of starting turns, each against a host of its own started with the adapter's
// options: two quick presses of Play while the host's poll answers come late, as on a busy host,
// a song that cannot play while the start's own answer comes late, and a host without a sound
// device. Skipped without CORVELLA_ADAPTER_PROGRAM and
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
  const onStage = async () => (await invoke(adapter, 'get_now_playing'))?.singer_names.join() ?? null;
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
