// Takes screenshots of the built page's screens over the in-page fake host.
// Usage: node e2e/screenshots.mjs [outDir]  (after npm run build)
import { mkdirSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { launch } from './browser.mjs';
import { announcedCommands } from './hostCommands.mjs';
import { serveFolder } from './serve.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const out = process.argv[2] ?? '/tmp/corvella-shots';
const announced = announcedCommands();
mkdirSync(out, { recursive: true });

const server = await serveFolder(join(here, '..', 'dist'));
const context = await launch();
const page = context.pages()[0] ?? (await context.newPage());
page.on('console', (m) => m.type() === 'error' && console.log('console:', m.text()));
page.on('pageerror', (e) => console.log('page error:', e.message));
// The fake host announces what the host's command list says the host announces.
await context.addInitScript((names) => {
  window.__fakeAnnounced = names;
}, announced);
await context.addInitScript({ path: join(here, 'fakeHost.js') });

const shot = (name) => page.screenshot({ path: join(out, `${name}.png`) });
const addSinger = async (name, late = false) => {
  await page.fill('.add-singer-field', name);
  if (late) await page.check('.late-arrival input');
  await page.press('.add-singer-field', 'Enter');
  await page.waitForTimeout(150);
};

await page.goto(server.url);
await page.waitForSelector('.rotation-panel');
await page.waitForTimeout(400);
await shot('01-empty');

await addSinger('Ann');
await addSinger('Bob');
await addSinger('Cy', true);
await shot('02-singers');

await page.click('.rotation-row:has-text("Ann")');
await page.fill('.search-field input', 'queen');
await page.waitForTimeout(400);
await page.click('.result-row .add-button');
await page.click('.rotation-row:has-text("Bob")');
await page.fill('.search-field input', '');
await page.waitForTimeout(400);
await page.click('.result-row:nth-child(2) .add-button');
await page.waitForTimeout(300);
await shot('03-requests');

// A host slow to act on the start: until it does, Play is busy.
await page.evaluate(() => {
  window.__startDelay = 1500;
});
await page.click('.play-button');
await page.waitForSelector('.play-button[aria-busy="true"]');
await shot('04a-start-in-flight');
await page.evaluate(() => {
  window.__startDelay = 0;
});
await page.waitForSelector('.play-button[aria-label="Pause"]');
await page.waitForTimeout(1200);
await shot('04-playing');

// Paused: Play resumes.
await page.click('.play-button[aria-label="Pause"]');
await page.waitForSelector('.play-button[aria-label="Play"]');
await shot('04b-paused');
await page.click('.play-button[aria-label="Play"]');
await page.waitForSelector('.play-button[aria-label="Pause"]');

await page.click('.rotation-row:has-text("Bob")');
await page.keyboard.press('Delete');
await page.waitForTimeout(300);
await shot('05-dialog');
await page.click('.dialog-cancel');

await page.click('.tab:has-text("Break Tracks")');
await page.fill('.text-field', '/music/break');
await page.click('text=Scan Directory');
await page.waitForTimeout(300);
await shot('06-break-tracks');

await page.click('.tab:has-text("Library")');
await page.waitForTimeout(300);
await page.click('.group-button');
await page.waitForTimeout(300);
await shot('07-library');

await page.click('.tab:has-text("Settings")');
await page.waitForTimeout(300);
await shot('08-settings');

await page.click('text=Launch Lyrics Screen');
await page.waitForTimeout(200);
await shot('09-settings-lyrics-on');

// Back on the Rotation tab: stop the song, then look at a singer's history,
// a group entry and a paused singer.
await page.click('text=← Back');
await page.waitForTimeout(300);
await page.click('[aria-label="Stop"]');
await page.waitForTimeout(300);
await page.evaluate(() => {
  const host = window.__fakeHost;
  const [ann, bob, cy] = host.singers;
  cy.is_paused = true;
  host.rounds[1] = [{ request_id: 'group-req', song_id: 'group-song', singer_ids: [ann.id, bob.id], title: 'Islands in the Stream', artist: 'Kenny Rogers & Dolly Parton', filepath: 'x.zip' }];
});
await addSinger('Dee');
await page.click('.rotation-row:has-text("Ann + Bob")');
await page.waitForTimeout(200);
await page.click('.rotation-row:has-text("Ann"):not(:has-text("+"))').catch(() => {});
await page.waitForTimeout(300);
await shot('10-history-group-paused');

await page.click('.rotation-row:has-text("Ann + Bob")');
await page.waitForTimeout(300);
await shot('11-group-selected');

// The watcher caught up with a pack copied in faster than it could follow.
await page.evaluate(() =>
  window.__fakeEmit('library-catch-up', { added: 830, folder: '/music/karaoke/New Pack', phase: 'done', total_songs: 6120 }),
);
await page.waitForSelector('text=Caught up with /music/karaoke/New Pack');
await shot('12-caught-up');

await page.evaluate(() => {
  window.__emptyCatalog = true;
});
await page.click('.tab:has-text("Library")');
await page.click('.tab:has-text("Rotation")');
await page.waitForTimeout(400);
await shot('13-empty-catalog');
await context.close();
server.close();
console.log(`screenshots in ${out}`);
