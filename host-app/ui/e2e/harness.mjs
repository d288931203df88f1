// Opens the built page from a loopback test adapter in Debian's Chromium, with
// the test bridge injected before the page's scripts run.
//
// The adapter is named by CORVELLA_ADAPTER_URL (http://127.0.0.1:PORT) and
// CORVELLA_ADAPTER_TOKEN, or by the options.
import { launch } from './browser.mjs';
import { bridgeScript } from './bridgeScript.mjs';

export function adapterFromEnv() {
  const url = process.env.CORVELLA_ADAPTER_URL;
  const token = process.env.CORVELLA_ADAPTER_TOKEN ?? '';
  return url ? { url, token } : null;
}

/** Opens one window of the page ("main" or "lyrics") on the adapter. */
export async function openPage({ url, token, label = 'main', context = null }) {
  const ctx = context ?? (await launch());
  const page = await ctx.newPage();
  await page.addInitScript({ content: bridgeScript({ url, token, label }) });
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
