// Browser tests of what the lyrics window asks of the page, against the real host commands
// through the loopback test adapter: the whole interface fits its 800 x 600 (also the main
// window's smallest size), and the settings page's lyrics switch follows the window when it is
// shown or hidden by other means. Skipped without an adapter.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { adapterSuite, openTab, tempFolder } from './pageFixtures.mjs';
import { invoke, requestSong, screenshot } from './hostShow.mjs';
import { writeKaraokeSong } from './songFixture.mjs';

const { adapter, skip, open, finish } = adapterSuite();

/** Sizes of the transport buttons and everything that sticks out to the right or is clipped. */
function layoutProblems(page) {
  return page.evaluate(() => {
    const root = document.documentElement;
    const box = (el) => el.getBoundingClientRect();
    const name = (el) => `${el.tagName.toLowerCase()}.${[...el.classList].join('.')} "${el.textContent.trim().slice(0, 20)}"`;
    const visible = [...document.querySelectorAll('body *')].filter((el) => box(el).width > 0);
    return {
      overflow: root.scrollWidth > root.clientWidth ? `${root.scrollWidth} > ${root.clientWidth}` : null,
      outside: visible.filter((el) => box(el).right > root.clientWidth + 0.5).map(name),
      clipped: [...document.querySelectorAll('.transport-bar *')]
        .filter((el) => el.children.length === 0 && el.scrollWidth > el.clientWidth + 1 && getComputedStyle(el).overflow !== 'visible')
        .map(name),
      buttons: [...document.querySelectorAll('.transport-button')].map((b) => [b.getAttribute('aria-label'), box(b).width, box(b).height]),
    };
  });
}

test('at 800 x 600 every control fits and nothing overflows', { skip }, async () => {
  const library = tempFolder('lyrics-layout');
  const song = { path: writeKaraokeSong(library, 'Alpha Band - First Light', 8), title: 'First Light', artist: 'Alpha Band' };
  await invoke(adapter, 'add_singer', { name: 'Ann' });
  await requestSong(adapter, 'Ann', song);
  const win = await open();
  const { page } = win;
  await page.setViewportSize({ width: 800, height: 600 });
  await page.waitForSelector('.rotation-row:has-text("Ann")');

  const idle = await layoutProblems(page);
  assert.deepEqual(idle, { overflow: null, outside: [], clipped: [], buttons: [['Play', 46, 32], ['Stop', 36, 32]] });
  await page.click('.play-button[aria-label="Play"]');
  await page.waitForSelector('.play-button[aria-label="Pause"]');
  await page.waitForSelector('img.lyrics-frame');
  await page.waitForSelector('.status-message', { state: 'detached', timeout: 6000 });
  const playing = await layoutProblems(page);
  assert.deepEqual(playing, { overflow: null, outside: [], clipped: [], buttons: [['Pause', 46, 32], ['Stop', 36, 32]] });
  await screenshot(page, 'lyrics-800x600-playing');

  const pages = { 'Break Tracks': 'Filler Music & Break Tracks', Library: 'Library Management', Settings: 'Host Preferences & Settings' };
  for (const [tab, title] of Object.entries(pages)) {
    await openTab(page, tab);
    await page.waitForSelector(`text=${title}`);
    const { overflow, outside } = await layoutProblems(page);
    assert.deepEqual({ tab, overflow, outside }, { tab, overflow: null, outside: [] });
  }
  await screenshot(page, 'lyrics-800x600-settings');
  await invoke(adapter, 'audio_stop');
  await finish(win);
});

test('the lyrics switch follows the window when another window shows or hides it', { skip }, async () => {
  const win = await open();
  const { page } = win;
  await openTab(page, 'Settings');
  await page.waitForSelector('text=Status: Inactive (Hidden)');
  // Shown and hidden again by calls that are not this page's own.
  await invoke(adapter, 'set_lyrics_window_visible', { visible: true });
  await page.waitForSelector('text=Status: Active (Visible)');
  await page.waitForSelector('button:has-text("Hide Lyrics Screen")');
  await invoke(adapter, 'set_lyrics_window_visible', { visible: false });
  await page.waitForSelector('text=Status: Inactive (Hidden)');
  await page.waitForSelector('button:has-text("Launch Lyrics Screen")');
  await screenshot(page, 'settings-lyrics-hidden-elsewhere');
  await finish(win);
});
