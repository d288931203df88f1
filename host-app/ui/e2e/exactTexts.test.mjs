// Exact texts of the host at the edges of what it takes, through the loopback test adapter that
// CORVELLA_ADAPTER_URL and CORVELLA_ADAPTER_TOKEN name (skipped without one): 32-bit float
// arguments at the ends of their range, and files that are no song to read (a socket, a zip
// archive over 1 GiB).
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { closeSync, mkdtempSync, openSync, rmSync, ftruncateSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { adapterFromEnv } from './harness.mjs';
import { eventually, invoke } from './hostShow.mjs';

const adapter = adapterFromEnv();
const skip = adapter === null ? 'no test adapter given' : false;
let folder;

before(() => {
  if (skip) return;
  folder = mkdtempSync(join(tmpdir(), 'corvella-texts-'));
});
after(() => {
  if (folder) rmSync(folder, { recursive: true, force: true });
});

/** Calls a command with its arguments written as raw JSON text, so numbers keep their digits. */
async function invokeRaw(command, argsJson) {
  const response = await fetch(`${adapter.url}/invoke`, {
    method: 'POST',
    headers: { 'content-type': 'application/json', authorization: `Bearer ${adapter.token}` },
    body: `{"command":"${command}","args":${argsJson},"window":"lyrics"}`,
  });
  return response.json();
}

test('a volume is taken if it rounds to a finite f32, refused beyond', { skip }, async () => {
  // The largest float, as the host writes it back: its shortest text, read as a double.
  const max = 3.4028235e38;
  // [number text, the volume the host then reports or null when refused, the number as the
  // refusal shows it (its nearest double) when not the text]
  const cases = [
    ['3.4028235e38', max],
    ['-3.4028235e38', -max],
    ['3.4028235677973366e38', max],
    ['-3.4028235677973366e38', -max],
    ['3.40282356779733661637539395458142568448e38', null, '3.4028235677973366e38'],
    ['-3.40282356779733661637539395458142568448e38', null, '-3.4028235677973366e38'],
    ['3.4028236e38', null],
    ['-3.4028236e38', null],
    ['1e-50', 0],
    ['0.5', 0.5],
  ];
  for (const [text, volume, shown = text] of cases) {
    const answer = await invokeRaw('audio_set_volume', `{"volume":${text}}`);
    if (volume === null) {
      assert.deepEqual(answer, {
        ok: false,
        error: `invalid args \`volume\` for command \`audio_set_volume\`: invalid value: floating point \`${shown}\`, expected f32`,
      }, text);
      continue;
    }
    assert.deepEqual(answer, { ok: true, value: null }, text);
    // The audio thread takes the value at its next pass.
    await eventually(async () => Object.is((await invoke(adapter, 'audio_get_info')).volume, volume), 5000, `volume ${text}`);
  }
});

test('a socket named .mp3 and a zip over 1 GiB are refused before a read', { skip }, async () => {
  const socketPath = join(folder, 'Socket - Song.mp3');
  const server = createServer();
  await new Promise((done) => server.listen(socketPath, done));
  const zipPath = join(folder, 'Huge - Song.zip');
  const zip = openSync(zipPath, 'w');
  ftruncateSync(zip, 2 ** 30 + 1);
  closeSync(zip);
  try {
    for (const [path, error] of [
      [socketPath, `Playback error: Not a regular file: ${socketPath}`],
      [zipPath, `Playback error: File larger than 1 GiB: ${zipPath}`],
    ]) {
      await invoke(adapter, 'audio_play_file', { filePath: path });
      await eventually(async () => (await invoke(adapter, 'audio_get_info')).play_error === error, 5000, error);
    }
  } finally {
    server.close();
  }
});
