// Fixtures of the page tests: temp folders of tiny song and music files, direct
// host calls over the adapter, and small page helpers (tabs, sliders, texts seen).
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { randomInt } from 'node:crypto';
import assert from 'node:assert/strict';
import { after, before } from 'node:test';
import { launch } from './browser.mjs';
import { adapterFromEnv, openPage } from './harness.mjs';
import { invoke, screenshot } from './hostShow.mjs';

/** The adapter of this test file (tests skip without one) and one browser for
 *  all its tests; `open` opens a main window, `finish` checks it had no page
 *  errors and closes it. Temp folders go when the file's tests end. */
export function adapterSuite() {
  const adapter = adapterFromEnv();
  let context = null;
  before(async () => {
    if (adapter !== null) context = await launch();
  });
  after(async () => {
    await context?.close();
    removeAll();
  });
  return {
    adapter,
    skip: adapter === null ? 'CORVELLA_ADAPTER_URL is not set' : false,
    open: () => openPage({ ...adapter, context }),
    finish: async (win) => {
      assert.deepEqual(win.errors, []);
      await win.close();
    },
  };
}

/** A word no other song of the run carries, for searches that must match only ours. */
export function uniqueWord(prefix) {
  return `${prefix}${randomInt(100000, 999999)}`;
}

/** A fresh temp folder; `removeAll` deletes every folder made so far. */
const made = [];
export function tempFolder(prefix) {
  const folder = mkdtempSync(join(tmpdir(), `corvella-${prefix}-`));
  made.push(folder);
  return folder;
}
export function removeAll() {
  made.splice(0).forEach((folder) => rmSync(folder, { recursive: true, force: true }));
}

/** Writes one-byte files: the scanners read names and sizes only. */
export function writeFiles(folder, names) {
  for (const name of names) {
    const path = join(folder, name);
    mkdirSync(join(path, '..'), { recursive: true });
    writeFileSync(path, 'x');
  }
  return folder;
}

const pad = (n) => String(n).padStart(3, '0');

/** `count` songs by artists "{word} 001".. without a manufacturer code. */
export function pagedSongNames(word, count) {
  return Array.from({ length: count }, (_, i) => `${word} ${pad(i + 1)} - Tune ${pad(i + 1)}.mp3`);
}

/** One song in several versions, one per manufacturer code. */
export function versionNames(artist, title, codes) {
  return codes.map((code, i) => `${code}${100 + i}-0${i + 1} - ${artist} - ${title}.mp3`);
}

/** A skip reason when the host has no command of that name, else false. */
export async function lacksCommand(adapter, command, args = {}) {
  if (adapter === null) return 'CORVELLA_ADAPTER_URL is not set';
  try {
    await invoke(adapter, command, args);
    return false;
  } catch (error) {
    return String(error.message).endsWith(`Command ${command} not found`) ? `the host has no ${command}` : false;
  }
}

/** Empties the break-music playlist. */
export async function clearBreakTracks(adapter) {
  const { tracks } = await invoke(adapter, 'get_break_track_playlist');
  for (let i = 0; i < tracks.length; i++) await invoke(adapter, 'remove_break_track', { index: 0 });
}

export async function openTab(page, label) {
  await page.click(`.tab:has-text("${label}")`);
}

/** Moves a slider as a drag would: sets the value and fires "input". */
export async function setRange(locator, value) {
  await locator.evaluate((input, v) => {
    input.value = String(v);
    input.dispatchEvent(new Event('input', { bubbles: true }));
  }, value);
}

/** The calls of one command the page sent so far. */
export async function callsOf(win, command) {
  return (await win.calls()).filter((c) => c.command === command).map((c) => c.args);
}

/** Starts recording every text the element under `selector` shows (it may come
 *  and go); `seen` answers them in order, without repeats in a row. */
export async function recordTexts(page, selector) {
  await page.evaluate((sel) => {
    const seen = [];
    const note = () => {
      const text = document.querySelector(sel)?.textContent ?? null;
      if (text !== null && seen.at(-1) !== text) seen.push(text);
    };
    note();
    new MutationObserver(note).observe(document.body, { subtree: true, childList: true, characterData: true, attributes: true });
    window.__seenTexts = { ...window.__seenTexts, [sel]: seen };
  }, selector);
  return { seen: () => page.evaluate((sel) => window.__seenTexts[sel], selector) };
}

/** The texts of the cells in one column of a table's body rows. */
export async function columnTexts(page, tableSelector, column) {
  return page.$$eval(`${tableSelector} tbody tr td:nth-child(${column})`, (cells) => cells.map((c) => c.textContent));
}

/** Polls a host read until it answers `expected` (the page's own call may still be in flight). */
export async function hostAnswers(adapter, command, expected, timeoutMs = 3000) {
  const deadline = Date.now() + timeoutMs;
  let last;
  for (;;) {
    last = await invoke(adapter, command);
    if (JSON.stringify(last) === JSON.stringify(expected) || Date.now() > deadline) break;
    await new Promise((resolve) => setTimeout(resolve, 25));
  }
  assert.deepEqual(last, expected, `${command} answers`);
}

/** Waits until the elements under `selector` show exactly `expected`, in order. */
export async function waitForTexts(page, selector, expected) {
  await page
    .waitForFunction(
      ([sel, want]) => JSON.stringify([...document.querySelectorAll(sel)].map((e) => e.textContent)) === want,
      [selector, JSON.stringify(expected)],
      { timeout: 5000 },
    )
    .catch(async () => {
      const got = await page.$$eval(selector, (els) => els.map((e) => e.textContent));
      assert.deepEqual(got, expected, `texts of ${selector}`);
    });
}

/** With screenshots on, pictures the song search while a library scan imports:
 *  the scan's answer is held until the picture is taken, and its "done"
 *  progress event (which ends the found count) is not passed on. */
export async function shotDuringScan(page, name) {
  if (!process.env.CORVELLA_SCREENSHOT_DIR) return;
  // A long poll may still be open when its window closes; then there is nothing to answer.
  const withoutDone = (route) =>
    (async () => {
      const response = await route.fetch();
      const body = await response.json();
      body.events = body.events?.filter((e) => !(e.event === 'scan-progress' && e.payload.phase === 'done'));
      await route.fulfill({ response, json: body });
    })().catch(() => {});
  const held = async (route) => {
    if (route.request().postDataJSON()?.command !== 'scan_library_cmd') return route.fallback();
    const response = await route.fetch();
    await page.waitForSelector('.library-status:has-text("found)")');
    await screenshot(page, name);
    await route.fulfill({ response });
    await page.unroute('**/invoke', held);
    await page.unroute('**/events*', withoutDone);
  };
  await page.route('**/events*', withoutDone);
  await page.route('**/invoke', held);
}
