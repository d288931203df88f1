// Helpers of the browser tests that drive a real host through the loopback test adapter: calls
// made by the test itself (outside any page), and screenshots.
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';

/**
 * Calls a host command from the test. By default it goes in as a "lyrics" window's call, so it
 * never takes the song-completed flag that the page under test waits for.
 */
export async function invoke({ url, token }, command, args = {}, window = 'lyrics') {
  const response = await fetch(`${url}/invoke`, {
    method: 'POST',
    headers: { 'content-type': 'application/json', authorization: `Bearer ${token}` },
    body: JSON.stringify({ command, args, window }),
  });
  const answer = await response.json();
  if (!answer.ok) throw new Error(`${command}: ${answer.error}`);
  return answer.value;
}

/** Adds singers by name, in order; resolves with their ids. */
export async function addSingers(adapter, names) {
  const ids = [];
  for (const name of names) ids.push(await invoke(adapter, 'add_singer', { name }));
  return ids;
}

/** Requests the song file at `path` for the singer named `singerName`. */
export function requestSong(adapter, singerName, { path, title, artist }) {
  return invoke(adapter, 'add_song_request', {
    singerName,
    songFilepath: path,
    songTitle: title,
    songArtist: artist,
  });
}

/**
 * Saves a PNG of the page as `{name}.png` into CORVELLA_SCREENSHOT_DIR; does nothing when it is
 * not set (the suite takes no screenshots in CI).
 */
export async function screenshot(page, name) {
  const dir = process.env.CORVELLA_SCREENSHOT_DIR;
  if (!dir) return;
  mkdirSync(dir, { recursive: true });
  await page.screenshot({ path: join(dir, `${name}.png`) });
}

/** The texts of every element matching `selector`, in document order. */
export function texts(page, selector) {
  return page.$$eval(selector, (elements) => elements.map((e) => e.textContent.trim()));
}

/**
 * Resolves once `check` (async) answers true, asking again every 50 ms; rejects after
 * `timeoutMs`. For host state the page does not show at once (the audio thread applies a
 * command at its next pass).
 */
export async function eventually(check, timeoutMs = 5000, what = 'the condition') {
  const deadline = Date.now() + timeoutMs;
  while (!(await check())) {
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

/** The rotation panel's row of the singer or entry labelled `name`. */
export const row = (name) => `.rotation-row:has(.row-name:text-is("${name}"))`;

/** Waits until the page's status message reads `text`. */
export const statusReads = (win, text) => win.page.waitForSelector(`.status-message:text-is("${text}")`);
