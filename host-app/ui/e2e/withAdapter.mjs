// Runs the browser test files, each against a fresh loopback test adapter (a real host over a
// new catalog), and stops the adapter after it:
//
//   node e2e/withAdapter.mjs ADAPTER PAGE_DIR [TEST_FILE...]
//
// ADAPTER is the corvella-test-adapter program, PAGE_DIR the built page. Without test files,
// every *.test.mjs beside this script runs, one file at a time. Exits non-zero when any fails.
import { spawn } from 'node:child_process';
import { mkdtempSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const READY_TIMEOUT_MS = 30000;

/** Starts the adapter and resolves once it printed its address and token. */
function startAdapter(program, pageDir, dataDir) {
  const child = spawn(program, [pageDir, dataDir], { stdio: ['ignore', 'pipe', 'inherit'] });
  const exited = new Promise((done) => child.once('exit', done));
  const ready = new Promise((done, fail) => {
    const timer = setTimeout(() => fail(new Error('the adapter did not start')), READY_TIMEOUT_MS);
    createInterface({ input: child.stdout }).once('line', (line) => {
      clearTimeout(timer);
      const [url, token] = line.trim().split(' ');
      done({ url, token });
    });
    child.once('exit', (code) => fail(new Error(`the adapter ended with ${code} before it was ready`)));
  });
  return { ready, stop: () => (child.kill('SIGTERM'), exited) };
}

/** Runs one test file with Node's test runner; resolves with its exit code. */
function runTestFile(file, env) {
  const child = spawn(process.execPath, ['--test', file], { stdio: 'inherit', env: { ...process.env, ...env } });
  return new Promise((done) => child.once('exit', (code) => done(code ?? 1)));
}

async function runWithAdapter(program, pageDir, file) {
  const dataDir = mkdtempSync(join(tmpdir(), 'corvella-e2e-'));
  const adapter = startAdapter(program, pageDir, dataDir);
  try {
    const { url, token } = await adapter.ready;
    return await runTestFile(file, {
      CORVELLA_ADAPTER_URL: url,
      CORVELLA_ADAPTER_TOKEN: token,
      CORVELLA_PAGE_DIR: pageDir,
    });
  } catch (error) {
    console.error(`${file}: ${error.message}`);
    return 1;
  } finally {
    await adapter.stop();
    rmSync(dataDir, { recursive: true, force: true });
  }
}

const [program, pageDir, ...named] = process.argv.slice(2);
if (!program || !pageDir) {
  console.error('usage: node e2e/withAdapter.mjs ADAPTER PAGE_DIR [TEST_FILE...]');
  process.exit(2);
}
const files = named.length > 0
  ? named.map((f) => resolve(f))
  : readdirSync(here).filter((f) => f.endsWith('.test.mjs')).sort().map((f) => join(here, f));
let failed = 0;
for (const file of files) {
  if ((await runWithAdapter(resolve(program), resolve(pageDir), file)) !== 0) failed += 1;
}
console.log(`browser test files: ${files.length - failed} of ${files.length} passed`);
process.exit(failed === 0 ? 0 : 1);
