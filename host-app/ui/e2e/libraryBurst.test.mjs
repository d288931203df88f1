// A song pack copied into the watched library folder during a turn, through the loopback test
// adapter (a host of its own; skipped without CORVELLA_ADAPTER_PROGRAM and CORVELLA_PAGE_DIR):
// the page follows every new song in its count while no call fails, the audio poll keeps its
// pace and Play starts the next singer at once.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { copyFile } from 'node:fs/promises';
import { mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { adapterProgramFromEnv, startAdapter } from './adapterProcess.mjs';
import { openPage } from './harness.mjs';
import { addSingers, eventually, invoke, requestSong, screenshot } from './hostShow.mjs';
import { writeKaraokeSong } from './songFixture.mjs';

const program = adapterProgramFromEnv();
const skip = program === null ? 'no test adapter program given' : false;
const PACK_SIZE = 2000;
const MAX_POLL_GAP_MS = 1000;
const MAX_PLAY_TO_LIVE_MS = 1000;
let root;
let adapter;

before(() => {
  if (skip) return;
  root = mkdtempSync(join(tmpdir(), 'corvella-burst-'));
});
after(async () => {
  await adapter?.stop();
  if (root) rmSync(root, { recursive: true, force: true });
});

// Runs in the page after the test bridge: notes when each audio poll answered and every call
// that failed on its way (a host's refusal is a string; a failed request is not).
function recordCalls() {
  const bridge = window.corvella;
  const invoke = bridge.invoke.bind(bridge);
  const log = { polls: [], failures: [] };
  window.__burst = log;
  bridge.invoke = async (command, args) => {
    try {
      const value = await invoke(command, args);
      if (command === 'audio_get_info') log.polls.push(performance.now());
      return value;
    } catch (error) {
      if (typeof error !== 'string') log.failures.push(`${command}: ${error}`);
      throw error;
    }
  };
}

// Runs in the page: presses Play and answers how many ms passed until the deck showed `title`
// live, or null after `limitMs`.
function playToLive({ title, limitMs }) {
  return new Promise((done) => {
    const live = () =>
      document.querySelector('.badge-live') !== null &&
      document.querySelector('.now-title')?.textContent === title;
    const start = performance.now();
    const observer = new MutationObserver(() => {
      if (!live()) return;
      observer.disconnect();
      done(performance.now() - start);
    });
    observer.observe(document.body, { subtree: true, childList: true, characterData: true });
    setTimeout(() => (observer.disconnect(), done(null)), limitMs);
    document.querySelector('.play-button').click();
  });
}

// The pack's discs: its songs are spread over folders made before the watcher starts.
const DISCS = Array.from({ length: 20 }, (_, i) => `Pack/Disc ${i + 1}`);

/** Copies `file` into the discs under `library` as `count` songs of a pack, a few at a time. */
async function copyPack(file, library, count) {
  const names = Array.from(
    { length: count },
    (_, i) => `${DISCS[i % DISCS.length]}/Pack Artist - Pack Song ${String(i + 1).padStart(4, '0')}.mp3`,
  );
  for (let i = 0; i < names.length; i += 50) {
    await Promise.all(names.slice(i, i + 50).map((name) => copyFile(file, join(library, name))));
  }
}

test('a song pack copied in during a turn floods nothing: no call fails, the poll keeps its pace, Play stays quick', { skip }, async () => {
  const library = join(root, 'library');
  [library, join(root, 'source'), ...DISCS.map((disc) => join(library, disc))].forEach((dir) =>
    mkdirSync(dir, { recursive: true }),
  );
  const ann = writeKaraokeSong(library, 'Ann Band - Ann Song', 30);
  const ben = writeKaraokeSong(library, 'Ben Band - Ben Song', 30);
  const packSong = writeKaraokeSong(join(root, 'source'), 'Source - Tiny', 0.3);
  adapter = await startAdapter(program.program, program.pageDir);
  assert.equal((await invoke(adapter, 'scan_library_cmd', { libraryPath: library })).total_songs, 2);
  await invoke(adapter, 'start_library_watcher', { libraryPath: library });
  await addSingers(adapter, ['Ann', 'Ben']);
  await requestSong(adapter, 'Ann', { path: ann, title: 'Ann Song', artist: 'Ann Band' });
  await requestSong(adapter, 'Ben', { path: ben, title: 'Ben Song', artist: 'Ben Band' });

  const win = await openPage({ ...adapter, init: recordCalls });
  try {
    const { page } = win;
    const failedRequests = [];
    page.on('requestfailed', (r) => failedRequests.push(`${r.url()}: ${r.failure()?.errorText}`));
    const songCount = async () => Number((await page.textContent('.search-counts span')).replace(/\D/g, ''));
    await page.waitForSelector('.search-counts span:text-is("2 songs")');
    await page.click('.play-button[aria-label="Play"]');
    await page.waitForSelector('.now-title:text-is("Ann Song")');
    await page.waitForSelector('.play-button[aria-label="Pause"]');

    const burstStart = await page.evaluate(() => performance.now());
    const copied = copyPack(packSong, library, PACK_SIZE);
    await eventually(async () => (await songCount()) >= 200, 60000, 'the pack to start arriving');
    await screenshot(page, 'library-burst-during');
    await page.click('.transport-button[aria-label="Stop"]');
    await page.waitForSelector('.play-button[aria-label="Play"]');
    const playMs = await page.evaluate(playToLive, { title: 'Ben Song', limitMs: 30000 });
    const countAtPlay = await songCount();
    await copied;
    await eventually(async () => (await songCount()) === 2 + PACK_SIZE, 120000, 'every song of the pack counted');
    const burstEnd = await page.evaluate(() => performance.now());
    // The search that waited behind the others read the catalog as it was at the end.
    await page.waitForFunction(
      (total) => Number(document.querySelectorAll('.search-counts span')[1]?.textContent.replace(/\D/g, '')) === total,
      2 + PACK_SIZE,
      { timeout: 10000 },
    );
    assert.match(await page.textContent('.library-status'), /^Added Pack Artist - Pack Song \d{4}$/);
    await screenshot(page, 'library-burst-after');

    assert.ok(countAtPlay < 2 + PACK_SIZE, `Play was pressed during the burst (${countAtPlay} songs then)`);
    assert.ok(playMs !== null && playMs < MAX_PLAY_TO_LIVE_MS, `Play to the next singer live took ${playMs} ms`);
    const { polls, failures } = await page.evaluate(() => window.__burst);
    const during = [burstStart, ...polls.filter((t) => t > burstStart && t < burstEnd), burstEnd];
    const gaps = during.slice(1).map((t, i) => t - during[i]);
    assert.ok(Math.max(...gaps) <= MAX_POLL_GAP_MS, `the longest gap between poll answers was ${Math.round(Math.max(...gaps))} ms`);
    assert.deepEqual(failures, []);
    assert.deepEqual(failedRequests, []);
    assert.deepEqual(win.errors, []);
  } finally {
    await win.close();
  }
});
