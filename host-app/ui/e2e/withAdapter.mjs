// Runs the browser test files, each against a fresh loopback test adapter (a real host over a
// new catalog), and stops the adapter after it:
//
//   node e2e/withAdapter.mjs ADAPTER PAGE_DIR [TEST_FILE...]
//
// ADAPTER is the corvella-test-adapter program, PAGE_DIR the built page; both are passed on as
// CORVELLA_ADAPTER_PROGRAM and CORVELLA_PAGE_DIR, for tests that start hosts of their own.
// Without test files, every *.test.mjs beside this script runs, one file at a time. Exits
// non-zero when any fails.
import { spawn } from 'node:child_process';
import { readdirSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { startAdapter } from './adapterProcess.mjs';

const here = dirname(fileURLToPath(import.meta.url));

/** Runs one test file with Node's test runner; resolves with its exit code. */
function runTestFile(file, env) {
  const child = spawn(process.execPath, ['--test', file], { stdio: 'inherit', env: { ...process.env, ...env } });
  return new Promise((done) => child.once('exit', (code) => done(code ?? 1)));
}

async function runWithAdapter(program, pageDir, file) {
  let adapter;
  try {
    adapter = await startAdapter(program, pageDir);
    return await runTestFile(file, {
      CORVELLA_ADAPTER_URL: adapter.url,
      CORVELLA_ADAPTER_TOKEN: adapter.token,
      CORVELLA_ADAPTER_PROGRAM: program,
      CORVELLA_PAGE_DIR: pageDir,
    });
  } catch (error) {
    console.error(`${file}: ${error.message}`);
    return 1;
  } finally {
    await adapter?.stop();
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
