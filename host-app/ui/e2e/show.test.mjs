// Browser tests of the page during a show, against the real host through the loopback test
// adapter: quick slider steps while a song plays, changes of the rotation made outside the page,
// songs that cannot be played, the lyrics window's now deck, and the layout of a laptop screen
// and of small screens.
// Each test has a host of its own (an empty show), started from CORVELLA_ADAPTER_PROGRAM over
// CORVELLA_PAGE_DIR; skipped when they are not given (withAdapter.mjs gives them).
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { adapterProgramFromEnv } from './adapterProcess.mjs';
import { launch } from './browser.mjs';
import { adapterPerTest, openPage } from './harness.mjs';
import { addSingers, eventually, invoke, requestSong, row, screenshot, statusReads, texts } from './hostShow.mjs';
import { writeKaraokeSong } from './songFixture.mjs';

const program = adapterProgramFromEnv();
const skip = program === null ? 'no test adapter program given' : false;
const SHORT_SECONDS = 2;
let context;
let library;
let songs; // by singer: a short song each, and a long one to change the controls over
let adapter; // this test's own host

before(async () => {
  if (skip) return;
  library = mkdtempSync(join(tmpdir(), 'corvella-show-'));
  const song = (stem, seconds) => {
    const [artist, title] = stem.split(' - ');
    return { path: writeKaraokeSong(library, stem, seconds), title, artist };
  };
  songs = {
    ann: song('Alpha Band - First Light', SHORT_SECONDS + 3), // long enough to change the show meanwhile
    ben: song('Beta Crew - Second Wind', SHORT_SECONDS),
    cal: song('Gamma Trio - Third Time', SHORT_SECONDS),
    long: song('Delta Choir - Long Night', 30),
  };
  context = await launch();
});

adapterPerTest(program, skip, (started) => (adapter = started));

after(async () => {
  await context?.close();
  if (library) rmSync(library, { recursive: true, force: true });
});

const entryNames = (page) => texts(page, '.rotation-row:not(.waiting) .row-name');
const info = () => invoke(adapter, 'audio_get_info');

/** Resolves once the page has polled the audio state `count` more times. */
async function polls(win, count) {
  const done = (await win.calls()).filter((c) => c.command === 'audio_get_info').length;
  await win.page.waitForFunction(
    (at) => window.__corvellaTest.calls.filter((c) => c.command === 'audio_get_info').length >= at,
    done + count,
  );
}

/** Whether two element boxes overlap. */
function overlaps(a, b) {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

// Each slider, pressed ten times each way at the keyboard's repeat rate while a song plays, ends
// exactly ten steps away on the host and back again; so does the switch clicked thrice. Polls
// and the audio thread's passes fall between the presses.
const REPEAT_MS = 35;
const pressTimes = async (page, key, times) => {
  for (let i = 0; i < times; i += 1) {
    await page.keyboard.press(key);
    await page.waitForTimeout(REPEAT_MS);
  }
};
const SLIDERS = [
  { label: 'Vol', key: 'volume', start: 1, low: 0.9, startText: '100%', lowText: '90%' },
  { label: 'Key', key: 'pitch', start: 0, low: -5, startText: '0', lowText: '-5' },
  { label: 'Tempo', key: 'tempo', start: 1, low: 0.5, startText: '1.00x', lowText: '0.50x' },
];

test('quick slider keys during a song move the host value one step each', { skip }, async () => {
  await addSingers(adapter, ['Ann']);
  await requestSong(adapter, 'Ann', songs.long);
  const win = await openPage({ ...adapter, context });
  const { page } = win;
  await page.click('.play-button[aria-label="Play"]');
  await page.waitForSelector('.play-button[aria-label="Pause"]');
  for (const s of SLIDERS) {
    const group = page.locator(`.slider-group:has(.slider-label:text-is("${s.label}"))`);
    const shows = async (value, text) => {
      let seen;
      await eventually(async () => (seen = (await info())[s.key]) === value, 5000, `${s.label} at ${value}`).catch(
        (error) => assert.fail(`${error.message}; the host holds ${seen}`),
      );
      await polls(win, 3);
      assert.equal((await info())[s.key], value, `${s.label} stays at ${value}`);
      assert.equal(await group.locator('.slider-value').textContent(), text);
    };
    await group.locator('input').focus();
    await pressTimes(page, 'ArrowLeft', 10);
    await shows(s.low, s.lowText);
    if (s.label === 'Vol') await screenshot(page, 'sliders-after-quick-steps');
    await pressTimes(page, 'ArrowRight', 10);
    await shows(s.start, s.startText);
  }
  const toggle = page.locator('.auto-advance input');
  for (let i = 0; i < 3; i += 1) {
    await toggle.click();
    await page.waitForTimeout(REPEAT_MS);
  }
  await eventually(async () => (await info()).auto_advance === false, 5000, 'auto-advance off');
  await polls(win, 3);
  assert.equal((await info()).auto_advance, false);
  assert.equal(await toggle.isChecked(), false);
  assert.equal((await info()).state, 'playing', 'the song played on all along');
  assert.deepEqual(win.errors, []);
  await win.close();
});

test('a pause and unpause made outside show at once; the unpaused singer is next', { skip }, async () => {
  await addSingers(adapter, ['Ann', 'Ben', 'Cal']);
  await requestSong(adapter, 'Ann', songs.ann);
  await requestSong(adapter, 'Ben', songs.ben);
  await requestSong(adapter, 'Cal', songs.cal);
  const win = await openPage({ ...adapter, context });
  const { page } = win;
  await page.waitForSelector(row('Cal'));

  await invoke(adapter, 'pause_singer', { singerName: 'Cal' });
  await page.waitForSelector(row('Cal [PAUSED]'), { timeout: 3000 });
  await page.click('.play-button[aria-label="Play"]');
  await statusReads(win, 'Now playing: First Light');

  // Unpaused while Ann sings: Cal goes directly behind her, ahead of Ben.
  await invoke(adapter, 'unpause_singer', { singerName: 'Cal' });
  await page.waitForFunction(() =>
    [...document.querySelectorAll('.rotation-row:not(.waiting) .row-name')].map((e) => e.textContent).join() === 'Ann,Cal,Ben',
  );
  await page.waitForSelector(`${row('Ann')}.playing .badge-now`);
  await screenshot(page, 'unpaused-behind-the-turn-on-stage');
  await statusReads(win, 'Auto-advance: Third Time');
  await page.waitForSelector(`${row('Cal')}.playing .badge-now`);
  await statusReads(win, 'Auto-advance: Second Wind');
  await page.waitForSelector('.status-message:text-is("Rotation complete")', { timeout: 10000 });
  const started = (await win.calls()).filter((c) => c.command === 'start_playing').length;
  assert.equal(started, 4, 'Ann, Cal and Ben, then nobody');
  assert.deepEqual(await entryNames(page), []);
  assert.deepEqual(win.errors, []);
  await win.close();
});

test('a requested song shows in the Active Queue and the history at once', { skip }, async () => {
  await invoke(adapter, 'scan_library_cmd', { libraryPath: library });
  await addSingers(adapter, ['Ann']);
  const win = await openPage({ ...adapter, context });
  const { page } = win;
  await page.click(row('Ann'));
  await page.waitForSelector('.details-title:text-is("Singer: Ann")');
  await page.waitForSelector('.detail-empty:has-text("No active requests")');
  await page.fill('input[placeholder="Search artist or title..."]', 'Second');
  await page.click('.result-row:has(.result-title:text-is("Second Wind")) .add-button.armed');
  await statusReads(win, 'Added: Ann → Second Wind (Round 1, Position 1)');
  const column = (title) => `.details-column:has(.column-title:text-is("${title}"))`;
  await page.waitForSelector(`${column('Active Queue')} .detail-item .detail-title:text-is("Second Wind")`, { timeout: 3000 });
  await page.waitForSelector(`${column('History')} .detail-item .detail-title:text-is("Second Wind")`);
  assert.equal(await page.textContent(`${column('History')} .detail-meta span`), 'Queued');
  await screenshot(page, 'active-queue-after-request');
  assert.deepEqual(win.errors, []);
  await win.close();
});

// Songs the engine cannot play: an MP4 (listed and requested like any other song) and an MP3 cut
// off after its first few hundred bytes.
const UNPLAYABLE = [
  {
    name: 'an MP4',
    stem: 'Ed Sheeran - Perfect',
    ext: 'mp4',
    bytes: () => Buffer.concat([Buffer.from([0, 0, 0, 0x18]), Buffer.from('ftypmp42\0\0\0\0mp42isom'), Buffer.alloc(64)]),
  },
  {
    name: 'a damaged MP3',
    stem: 'Broken Band - Cut Short',
    ext: 'mp3',
    bytes: () => readFileSync(songs.ann.path).subarray(0, 300),
  },
];

for (const song of UNPLAYABLE) {
  test(`${song.name} that cannot play shows the engine's text; Play moves on unsung`, { skip }, async () => {
    const folder = mkdtempSync(join(tmpdir(), 'corvella-unplayable-'));
    try {
      writeFileSync(join(folder, `${song.stem}.${song.ext}`), song.bytes());
      const title = song.stem.split(' - ')[1];
      await invoke(adapter, 'scan_library_cmd', { libraryPath: folder });
      const [annId] = await addSingers(adapter, ['Ann', 'Ben']);
      const main = await openPage({ ...adapter, context });
      const lyrics = await openPage({ ...adapter, context, label: 'lyrics' });
      const { page } = main;
      await page.click(row('Ann'));
      await page.fill('input[placeholder="Search artist or title..."]', title);
      await page.click(`.result-row:has(.result-title:text-is("${title}")) .add-button.armed`);
      await page.waitForSelector(`${row('Ann')}:has-text("${title}")`);
      await requestSong(adapter, 'Ben', songs.ben);
      await page.waitForSelector(`${row('Ben')}:has-text("Second Wind")`);
      await page.click('.play-button[aria-label="Play"]');

      await eventually(async () => (await info()).play_error !== null, 5000, 'the play error');
      const error = (await info()).play_error;
      for (const win of [main, lyrics]) {
        await win.page.waitForSelector(`.now-artist.failed:text-is("Could not play: ${error}")`);
        assert.equal(await win.page.textContent('.now-title'), title);
        assert.equal(await win.page.$('.badge-live'), null, 'not live');
        assert.equal(await win.page.textContent('.lyrics-state'), 'Idle');
      }
      assert.ok((await page.textContent('.status-message')).endsWith(`: ${error}`));
      assert.equal(await page.isDisabled('[aria-label="Stop"]'), false, 'the turn can still be ended');
      await screenshot(page, `play-failed-${song.ext}`);

      // Play ends the turn that could not be played, as not sung, and starts the next singer's.
      await page.click('.play-button[aria-label="Play"]');
      await statusReads(main, 'Now playing: Second Wind');
      await page.waitForSelector('.badge-live');
      await page.waitForSelector('.now-artist:not(.failed):text-is("Beta Crew")');
      await lyrics.page.waitForSelector('.badge-live');
      const history = await invoke(adapter, 'get_singer_history', { singerId: annId });
      assert.deepEqual(history.map((h) => [h.song_title, h.status]), [[title, 'Cancelled']]);
      await page.click(row('Ann'));
      const item = `.details-column:has(.column-title:text-is("History")) .detail-item:has(.detail-title:text-is("${title}"))`;
      await page.waitForSelector(item);
      assert.equal(await page.textContent(`${item} .detail-meta span`), 'Cancelled');
      await screenshot(page, `play-failed-${song.ext}-history`);
      assert.deepEqual([...main.errors, ...lyrics.errors], []);
      await lyrics.close();
      await main.close();
    } finally {
      rmSync(folder, { recursive: true, force: true });
    }
  });
}

test("the lyrics window's now deck follows the turn and the rotation's end", { skip }, async () => {
  await addSingers(adapter, ['Ann', 'Ben']);
  await requestSong(adapter, 'Ann', songs.long);
  await requestSong(adapter, 'Ben', songs.ben);
  const main = await openPage({ ...adapter, context });
  const lyrics = await openPage({ ...adapter, context, label: 'lyrics' });
  const decks = async (title, artist, live) => {
    for (const win of [main, lyrics]) {
      await win.page.waitForSelector(`.now-title:text-is("${title}")`);
      assert.equal(await win.page.textContent('.now-artist'), artist);
      await win.page.waitForSelector('.badge-live', { state: live ? 'attached' : 'detached' });
    }
  };
  await main.page.click('.play-button[aria-label="Play"]');
  await decks('Long Night', 'Delta Choir', true);
  await lyrics.page.waitForSelector('.play-button[aria-label="Pause"]');
  await screenshot(lyrics.page, 'lyrics-window-live');
  await main.page.click('[aria-label="Stop"]');
  await decks('No song loaded', 'Select singer → add song → press play', false);

  // Ben's song ends by itself and nobody is left: the audio thread's completion reaches both.
  await main.page.click('.play-button[aria-label="Play"]');
  await decks('Second Wind', 'Beta Crew', true);
  await statusReads(main, 'Rotation complete');
  await decks('No song loaded', 'Select singer → add song → press play', false);
  assert.equal((await lyrics.calls()).filter((c) => c.command === 'start_playing').length, 0);
  assert.deepEqual([...main.errors, ...lyrics.errors], []);
  await lyrics.close();
  await main.close();
});

test('at 1366 x 768 the search lists 8 songs and the status clears the now deck', { skip }, async () => {
  const folder = mkdtempSync(join(tmpdir(), 'corvella-list-'));
  try {
    for (let i = 0; i < 12; i += 1) writeFileSync(join(folder, `Artist ${i} - Song ${i}.mp3`), '');
    await invoke(adapter, 'scan_library_cmd', { libraryPath: folder });
    await addSingers(adapter, ['Ann']);
    await requestSong(adapter, 'Ann', { ...songs.long, title: 'Long Night (Extended Karaoke Version In The Style Of Delta Choir)' });
    const win = await openPage({ ...adapter, context });
    const { page } = win;
    await page.setViewportSize({ width: 1366, height: 768 });
    await page.waitForSelector('.result-row');
    const visibleRows = await page.evaluate(() => {
      const list = document.querySelector('.search-results').getBoundingClientRect();
      return [...document.querySelectorAll('.result-row')].filter((r) => {
        const b = r.getBoundingClientRect();
        return b.top >= list.top && b.bottom <= list.bottom;
      }).length;
    });
    assert.ok(visibleRows >= 8, `${visibleRows} result rows visible`);

    await page.click('.play-button[aria-label="Play"]');
    await page.waitForSelector('.status-message:has-text("Now playing: Long Night")');
    await page.waitForFunction(() => getComputedStyle(document.querySelector('.status-message')).opacity === '1');
    const title = await page.locator('.now-title').boundingBox();
    const toast = await page.locator('.status-message').boundingBox();
    assert.ok(!overlaps(title, toast), `toast ${JSON.stringify(toast)} over title ${JSON.stringify(title)}`);
    await screenshot(page, 'laptop-1366x768');
    assert.deepEqual(win.errors, []);
    await win.close();
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
});

// A singer's name of 200 characters, and a duo entered as one singer with the names joined by
// " + ", as a host types them.
const LONG_NAME = `Maximilian-Alexander ${'Wolfeschlegelsteinhausenbergerdorff'.repeat(6)}`.slice(0, 200);
const DUET_NAME = `Anastasia Konstantinopoulou-Papadimitriou ${'Featherstonehaugh'.repeat(3)} + Bartholomew Montgomery-Fitzwilliam ${'Cholmondeley'.repeat(4)}`;

/** What sticks out of a small screen: the page's overflow, names not cut with an ellipsis,
 *  result rows fully shown, slider values outside their groups, a status message over a tab,
 *  singer details boxes that cannot show whole in their scrolling list or reach below the
 *  window. */
function smallScreenProblems(page) {
  return page.evaluate(() => {
    const root = document.documentElement;
    const box = (el) => el.getBoundingClientRect();
    const name = (el) => `${el.tagName.toLowerCase()}.${[...el.classList].join('.')}`;
    const list = box(document.querySelector('.search-results'));
    const status = document.querySelector('.status-message');
    const overlaps = (a, b) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
    return {
      overflow: root.scrollWidth > root.clientWidth ? `${root.scrollWidth} > ${root.clientWidth}` : null,
      outside: [...document.querySelectorAll('body *')]
        .filter((el) => box(el).width > 0 && box(el).right > root.clientWidth + 0.5)
        .map(name),
      uncut: ['.details-title', '.search-singer', '.panel-hint', '.rotation-row.selected .row-name']
        .map((s) => document.querySelector(s))
        .filter((el) => el !== null && el.scrollWidth > el.clientWidth && getComputedStyle(el).textOverflow !== 'ellipsis')
        .map(name),
      resultRows: [...document.querySelectorAll('.result-row')].filter((r) => box(r).top >= list.top && box(r).bottom <= list.bottom).length,
      valuesOutside: [...document.querySelectorAll('.slider-group')]
        .filter((g) => {
          const value = g.querySelector('.slider-value');
          return g.scrollWidth > g.clientWidth || box(value).right > box(g).right + 0.5 || value.scrollWidth > value.clientWidth;
        })
        .map((g) => g.querySelector('.slider-label').textContent),
      tabsCovered: status === null ? [] : [...document.querySelectorAll('.tab')].filter((t) => overlaps(box(t), box(status))).map((t) => t.textContent),
      cutDetails: [
        ...[...document.querySelectorAll('.detail-item, .detail-empty')].filter(
          (el) => box(el).height > el.closest('.column-items').clientHeight + 0.5,
        ),
        ...[...document.querySelectorAll('.details-column')].filter((el) => box(el).bottom > root.clientHeight + 0.5),
      ].map(name),
    };
  });
}

for (const [width, height] of [
  [800, 600],
  [1024, 600],
]) {
  test(`on a ${width} x ${height} screen long names are cut, nothing sticks out, and three songs show`, { skip }, async () => {
    const folder = mkdtempSync(join(tmpdir(), 'corvella-small-'));
    try {
      for (let i = 0; i < 12; i += 1) writeFileSync(join(folder, `Artist ${i} - Song ${i}.mp3`), '');
      await invoke(adapter, 'scan_library_cmd', { libraryPath: folder });
      await addSingers(adapter, [LONG_NAME, DUET_NAME]);
      await requestSong(adapter, LONG_NAME, songs.long);
      const win = await openPage({ ...adapter, context });
      const { page } = win;
      await page.setViewportSize({ width, height });
      await page.waitForSelector('.result-row');
      for (const [singer, shot] of [
        [LONG_NAME, 'long-name'],
        [DUET_NAME, 'duet'],
      ]) {
        await page.click(row(singer));
        await page.waitForSelector(`.details-title:text-is("Singer: ${singer}")`);
        // The request makes a status message of the whole name.
        await page.click('.result-row:has(.result-title:text-is("Song 3")) .add-button.armed');
        await page.waitForSelector(`.status-message:has-text("${singer.slice(0, 20)}")`);
        await page.waitForFunction(() => getComputedStyle(document.querySelector('.status-message')).opacity === '1');
        const problems = await smallScreenProblems(page);
        assert.deepEqual(
          { ...problems, resultRows: problems.resultRows >= 3 },
          { overflow: null, outside: [], uncut: [], resultRows: true, valuesOutside: [], tabsCovered: [], cutDetails: [] },
          `${shot}: ${problems.resultRows} result rows`,
        );
        await screenshot(page, `small-${width}x${height}-${shot}`);
      }
      assert.deepEqual(win.errors, []);
      await win.close();
    } finally {
      rmSync(folder, { recursive: true, force: true });
    }
  });
}
