// Starts the loopback test adapter (the corvella-test-adapter program) over a fresh temporary
// catalog, and stops it again: each start is a new host with an empty show.
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';

const READY_TIMEOUT_MS = 30000;

/**
 * Resolves with { url, token, stop } once the adapter printed its address and token; `stop`
 * ends it and removes its catalog folder. `options` are the adapter's own (adapter_options.h),
 * e.g. ['--answer-delay', 'audio_get_info=300'] or ['--no-audio-device'].
 */
export async function startAdapter(program, pageDir, options = []) {
  const dataDir = mkdtempSync(join(tmpdir(), 'corvella-e2e-'));
  const child = spawn(program, [...options, pageDir, dataDir], { stdio: ['ignore', 'pipe', 'inherit'] });
  const exited = new Promise((done) => child.once('exit', done));
  const stop = async () => {
    if (child.exitCode === null && child.signalCode === null) child.kill('SIGTERM');
    await exited;
    rmSync(dataDir, { recursive: true, force: true });
  };
  try {
    const line = await new Promise((done, fail) => {
      const timer = setTimeout(() => fail(new Error('the adapter did not start')), READY_TIMEOUT_MS);
      createInterface({ input: child.stdout }).once('line', (text) => {
        clearTimeout(timer);
        done(text);
      });
      child.once('exit', (code) => fail(new Error(`the adapter ended with ${code} before it was ready`)));
    });
    const [url, token] = line.trim().split(' ');
    return { url, token, stop };
  } catch (error) {
    await stop();
    throw error;
  }
}

/** The adapter program and page folder that CORVELLA_ADAPTER_PROGRAM and CORVELLA_PAGE_DIR name. */
export function adapterProgramFromEnv() {
  const program = process.env.CORVELLA_ADAPTER_PROGRAM;
  const pageDir = process.env.CORVELLA_PAGE_DIR;
  return program && pageDir ? { program, pageDir } : null;
}
