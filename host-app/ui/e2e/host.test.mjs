// Browser tests against the real host commands, through the loopback test
// adapter named by CORVELLA_ADAPTER_URL and CORVELLA_ADAPTER_TOKEN. Skipped
// when no adapter is given.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { launch } from './browser.mjs';
import { adapterFromEnv, openPage } from './harness.mjs';

const adapter = adapterFromEnv();
const skip = adapter === null ? 'CORVELLA_ADAPTER_URL is not set' : false;
let context;

before(async () => {
  if (!skip) context = await launch();
});

after(async () => {
  await context?.close();
});

test('a singer added on the page shows in the rotation, and the status clears after 4 s', { skip }, async () => {
  const win = await openPage({ ...adapter, context });
  const name = `Singer ${Date.now() % 100000}`;
  await win.page.fill('.add-singer-field', name);
  await win.page.press('.add-singer-field', 'Enter');
  await win.page.waitForSelector(`.status-message:text("${name} added to rotation")`);
  await win.page.waitForSelector(`.rotation-row:has-text("${name}")`);
  await win.page.waitForSelector('.status-message', { state: 'detached', timeout: 6000 });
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
  assert.deepEqual(win.errors, []);
  await win.close();
});
