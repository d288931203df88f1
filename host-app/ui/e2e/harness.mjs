// Opens the built page from a loopback test adapter in Debian's Chromium, with
// the test bridge injected before the page's scripts run.
//
// The adapter is named by CORVELLA_ADAPTER_URL (http://127.0.0.1:PORT) and
// CORVELLA_ADAPTER_TOKEN, or by the options.
import { afterEach, beforeEach } from 'node:test';
import { startAdapter } from './adapterProcess.mjs';
import { launch } from './browser.mjs';
import { bridgeScript } from './bridgeScript.mjs';

export function adapterFromEnv() {
  const url = process.env.CORVELLA_ADAPTER_URL;
  const token = process.env.CORVELLA_ADAPTER_TOKEN ?? '';
  return url ? { url, token } : null;
}

/**
 * Gives each test of the file a host of its own: an adapter from `program` (see
 * adapterProgramFromEnv) started before the test and stopped after it, handed to `use` (and
 * `undefined` once stopped). Nothing is started when `skip` is set.
 */
export function adapterPerTest(program, skip, use) {
  let current;
  beforeEach(async () => {
    if (skip) return;
    current = await startAdapter(program.program, program.pageDir);
    use(current);
  });
  afterEach(async () => {
    await current?.stop();
    current = undefined;
    use(undefined);
  });
}

/** Opens one window of the page ("main" or "lyrics") on the adapter; `init`, when given, runs
 *  in the page after the bridge is installed and before the page's scripts. */
export async function openPage({ url, token, label = 'main', context = null, init = null }) {
  const ctx = context ?? (await launch());
  const page = await ctx.newPage();
  await page.addInitScript({ content: bridgeScript({ url, token, label }) });
  if (init) await page.addInitScript(init);
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(url.replace(/\/$/, '') + '/');
  await page.waitForSelector('.app-header');
  return {
    context: ctx,
    page,
    errors,
    /** Queues the folder the next folder picker answers. */
    queueFolder: (path) => page.evaluate((p) => window.__corvellaTest.folders.push(p), path),
    /** The commands the page has sent so far, in order. */
    calls: () => page.evaluate(() => window.__corvellaTest.calls),
    close: () => (context ? page.close() : ctx.close()),
  };
}
