// The song search's library line when library jobs wait for each other, against hosts of their
// own (skipped without CORVELLA_ADAPTER_PROGRAM and CORVELLA_PAGE_DIR): the main and the lyrics
// window (each in a browser of its own) choosing folders a moment apart, and a change of folder
// that gives way to a later one. A pack of empty song files makes a job last long enough for
// the next one to wait for it.
import { after, afterEach, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { adapterProgramFromEnv, startAdapter } from './adapterProcess.mjs';
import { launch } from './browser.mjs';
import { openPage } from './harness.mjs';
import { invoke, screenshot } from './hostShow.mjs';
import { recordTexts } from './pageFixtures.mjs';

const program = adapterProgramFromEnv();
const skip = program === null ? 'no test adapter program given' : false;
const PACK_SIZE = 10000;
const JOBS_TIMEOUT_MS = 60000;
let root;
let pack;
let one;
let contexts = [];
let adapter;

/** A folder under the test's root holding `count` empty song files of `artist`. */
function songFolder(name, artist, count) {
  const folder = join(root, name);
  mkdirSync(folder);
  for (let i = 1; i <= count; i++) writeFileSync(join(folder, `${artist} - Song ${i}.mp3`), '');
  return folder;
}

before(async () => {
  if (skip) return;
  root = mkdtempSync(join(tmpdir(), 'corvella-lines-'));
  pack = songFolder('pack', 'Pack Artist', PACK_SIZE);
  one = songFolder('one', 'Solo Artist', 1);
  contexts = [await launch(), await launch()];
});

afterEach(async () => {
  await adapter?.stop();
  adapter = undefined;
});

after(async () => {
  await Promise.all(contexts.map((c) => c.close()));
  if (root) rmSync(root, { recursive: true, force: true });
});

const waitLine = (folder) => `Waiting for the library's other scan or folder change to end: ${folder}`;
const STATUS = '.library-status';

/** Opens a window that records every library line it shows. */
async function libraryWindow(context, label) {
  const win = await openPage({ ...adapter, context, label });
  await win.page.waitForFunction(() => window.__corvellaTest.calls.some((c) => c.command === 'get_song_count_cmd'));
  return { ...win, lines: await recordTexts(win.page, STATUS) };
}

/** With screenshots on, pictures the window once `selector` shows, if it does within a while. */
async function shotWhen(page, selector, name) {
  if (!process.env.CORVELLA_SCREENSHOT_DIR) return;
  if (await page.waitForSelector(selector, { timeout: 10000 }).catch(() => null)) await screenshot(page, name);
}

test('two windows choosing folders a moment apart: each line ends on its own result', { skip }, async () => {
  adapter = await startAdapter(program.program, program.pageDir);
  const lyrics = await libraryWindow(contexts[0], 'lyrics');
  const main = await libraryWindow(contexts[1], 'main');
  await lyrics.queueFolder(pack);
  await main.queueFolder(one);
  await lyrics.page.click('button:has-text("Browse Library")');
  await lyrics.page.waitForFunction(() => window.__corvellaTest.calls.some((c) => c.command === 'scan_library_cmd'));
  await main.page.click('button:has-text("Browse Library")');
  const waitShot = shotWhen(main.page, `${STATUS}:has-text("Waiting for")`, 'library-waiting-main');

  for (const win of [lyrics, main]) {
    await win.page.waitForSelector('.browse-button:text-is("Browse Library"):enabled', { timeout: JOBS_TIMEOUT_MS });
  }
  await waitShot;
  const seen = { lyrics: await lyrics.lines.seen(), main: await main.lines.seen() };
  assert.ok(
    seen.lyrics.includes(waitLine(pack)) && seen.main.includes(waitLine(one)),
    `each window's job waited for the other's: ${JSON.stringify(seen)}`,
  );
  assert.equal(await lyrics.page.textContent(STATUS), `Imported ${PACK_SIZE.toLocaleString('en-US')} songs`, JSON.stringify(seen));
  assert.equal(await main.page.textContent(STATUS), 'Imported 1 songs', JSON.stringify(seen));
  // Neither window took the other's progress or wait for its own.
  assert.deepEqual(seen.main.filter((t) => t.includes(`Found ${PACK_SIZE} songs`) || t === waitLine(pack)), []);
  assert.deepEqual(seen.lyrics.filter((t) => t.includes('Found 1 songs') || t === waitLine(one)), []);
  // Both count the songs of both scans, the lyrics window's after the main window's scan.
  const total = `${(PACK_SIZE + 1).toLocaleString('en-US')} songs`;
  for (const win of [lyrics, main]) await win.page.waitForSelector(`.search-counts span:text-is("${total}")`);
  await screenshot(lyrics.page, 'library-lines-lyrics');
  await screenshot(main.page, 'library-lines-main');
  for (const win of [lyrics, main]) {
    assert.deepEqual(win.errors, []);
    await win.close();
  }
});

test('a change of folder that gave way to a later one says so, not as an error', { skip }, async () => {
  // The page's watcher start comes this long after its scan ran, behind the pack's scan.
  adapter = await startAdapter(program.program, program.pageDir, ['--answer-delay', 'scan_library_cmd=300']);
  const later = join(root, 'later');
  mkdirSync(later, { recursive: true });
  const main = await libraryWindow(contexts[0], 'main');
  await main.queueFolder(one);
  await main.page.click('button:has-text("Browse Library")');
  await main.page.waitForSelector(`${STATUS}:has-text("Found 1 songs, importing...")`);
  const packScan = invoke(adapter, 'scan_library_cmd', { libraryPath: pack });
  await main.page.waitForSelector(`${STATUS}:text-is("${waitLine(one)}")`, { timeout: JOBS_TIMEOUT_MS });
  await invoke(adapter, 'start_library_watcher', { libraryPath: later });

  const note = `Imported 1 songs; gave way to a later change of the library folder to ${later}`;
  await main.page.waitForSelector(`${STATUS}:text-is("${note}")`, { timeout: JOBS_TIMEOUT_MS });
  await main.page.waitForSelector('.browse-button:text-is("Browse Library"):enabled');
  assert.deepEqual((await main.lines.seen()).filter((t) => t.startsWith('Error')), []);
  assert.deepEqual(await invoke(adapter, 'get_library_watcher_status'), { running: true, library_path: later });
  await screenshot(main.page, 'library-superseded-note');
  await packScan;
  assert.deepEqual(main.errors, []);
  await main.close();
});
