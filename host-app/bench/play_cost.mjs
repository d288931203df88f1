// What the real program costs while idle and while a CD+G song plays: CPU and memory of its
// processes (the program and its WebKit helper processes), on a virtual X display with no GPU.
//
//   node host-app/bench/play_cost.mjs PROGRAM [--idle S] [--play S] [--every S] [--lyrics] [--threads]
//
// PROGRAM is a built corvella-karaoke (a Release build, e.g. build-bench/host-app/corvella-karaoke).
// The script makes a long karaoke song (MP3 through Debian's `lame`, and a CD+G partner whose
// picture changes several times a second, as sung lyrics do), starts Xvfb and the program in a
// fresh folder, and drives the program's own page through WebKit's remote inspector: it adds a
// singer, requests the song and presses Play. The inspector is closed again before anything is
// measured. With --lyrics the lyrics window is shown while the song plays; --threads adds the
// busiest threads of each interval.
//
// CPU is the CPU time the program's processes consumed (utime + stime from /proc, children
// included while they run) divided by the wall time of the interval, so 100% is one core. It is
// independent of what else loads the machine, apart from cache and frequency effects. RSS is
// each process's resident set (the rss of /proc/PID/stat, in pages of the system's page size:
// the figure VmRSS shows), and their sum. Xvfb's own CPU is printed beside, not counted. Needs
// Xvfb, Debian's `lame`, and the web interface's npm packages (host-app/ui, for `ws`).
import { execFileSync, spawn } from 'node:child_process';
import { createRequire } from 'node:module';
import { mkdtempSync, openSync, readFileSync, readdirSync, rmSync, writeFileSync, closeSync, writeSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import {
  PACKET,
  PACKETS_PER_SECOND,
  borderPreset,
  loadColours,
  memoryPreset,
  tile,
  toneWav,
} from '../ui/e2e/songFixture.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const TICKS_PER_SECOND = Number(execFileSync('getconf', ['CLK_TCK']).toString().trim());
const PAGE_SIZE_KB = Number(execFileSync('getconf', ['PAGESIZE']).toString().trim()) / 1024;
const WARMUP_S = 5;
const DEADLINE_MS = 60000;

// ---------------------------------------------------------------------------------------------
// Arguments.

function parseArgs(argv) {
  const options = { idle: 20, play: 60, every: 10, lyrics: false, threads: false, program: null };
  for (let i = 0; i < argv.length; i += 1) {
    const arg = argv[i];
    if (arg === '--lyrics') options.lyrics = true;
    else if (arg === '--threads') options.threads = true;
    else if (['--idle', '--play', '--every'].includes(arg)) options[arg.slice(2)] = Number(argv[++i]);
    else if (options.program === null) options.program = resolve(arg);
    else throw new Error(`unknown argument ${arg}`);
  }
  if (options.program === null || ![options.idle, options.play, options.every].every((n) => n > 0)) {
    throw new Error('usage: node host-app/bench/play_cost.mjs PROGRAM [--idle S] [--play S] [--every S] [--lyrics] [--threads]');
  }
  return options;
}

// ---------------------------------------------------------------------------------------------
// The song: a quiet tone as a 128 kbit/s MP3, and CD+G data in 10 s verses. Each verse writes a
// line of 30 tiles, highlights one tile after another for 7 s (about 4 changes a second) and
// clears the screen; the last 3 s of a verse leave the picture still.

const VERSE_S = 10;

function verse(number) {
  const packets = new Array(VERSE_S * PACKETS_PER_SECOND).fill(null);
  const row = 4 + (number % 10);
  const columns = Array.from({ length: 30 }, (_, i) => 10 + i);
  packets[0] = memoryPreset(1);
  columns.forEach((column, i) => (packets[1 + i] = tile(0, 2, row, column)));
  // Highlights spread over 7 s.
  const step = Math.floor((7 * PACKETS_PER_SECOND) / columns.length);
  columns.forEach((column, i) => (packets[PACKETS_PER_SECOND / 2 + i * step] = tile(0, 3, row, column)));
  return packets.map((p) => p ?? Buffer.alloc(PACKET));
}

function writeSong(folder, seconds) {
  const stem = join(folder, 'Bench Singers - Long Song');
  const verses = Math.ceil(seconds / VERSE_S);
  const cdg = openSync(`${stem}.cdg`, 'w');
  writeSync(cdg, Buffer.concat([loadColours([0x000, 0x126, 0xfff, 0xfa2, 0, 0, 0, 0]), borderPreset(1)]));
  for (let v = 0; v < verses; v += 1) writeSync(cdg, Buffer.concat(verse(v)));
  closeSync(cdg);

  // One verse of tone, encoded without a tag so that copies of it join into one long stream.
  const wav = join(folder, 'tone.wav');
  writeFileSync(wav, toneWav(VERSE_S));
  const piece = join(folder, 'tone.mp3');
  execFileSync('lame', ['--quiet', '-t', '-b', '128', wav, piece]);
  const one = readFileSync(piece);
  writeFileSync(`${stem}.mp3`, Buffer.concat(Array(verses).fill(one)));
  rmSync(wav);
  rmSync(piece);
  return `${stem}.mp3`;
}

// ---------------------------------------------------------------------------------------------
// Processes.

/** Every descendant of `root`, with `root` itself. */
function processTree(root) {
  const parents = new Map();
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      parents.set(Number(name), Number(fields[1]));
    } catch {
      // ended meanwhile
    }
  }
  const tree = [root];
  for (let i = 0; i < tree.length; i += 1) {
    for (const [pid, ppid] of parents) if (ppid === tree[i]) tree.push(pid);
  }
  return tree;
}

/** CPU ticks (utime + stime), RSS in kB and name of one process, or null once it ended. */
function sample(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    const name = stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')'));
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    // fields[0] is field 3 (state): utime is field 14, stime 15, rss 24.
    return { pid, name, ticks: Number(fields[11]) + Number(fields[12]), rssKb: Number(fields[21]) * PAGE_SIZE_KB };
  } catch {
    return null;
  }
}

/** CPU ticks of every thread of `pids`, by "process/thread[tid]". */
function threadTicks(pids) {
  const ticks = new Map();
  for (const pid of pids) {
    let tids = [];
    try {
      tids = readdirSync(`/proc/${pid}/task`);
    } catch {
      continue;
    }
    for (const tid of tids) {
      const s = sample(`${pid}/task/${tid}`);
      if (s) ticks.set(`${pid}/${s.name}[${tid}]`, s.ticks);
    }
  }
  return ticks;
}

function busiestThreads(first, second, seconds) {
  return [...second]
    .map(([name, t]) => [name, (100 * (t - (first.get(name) ?? 0))) / TICKS_PER_SECOND / seconds])
    .filter(([, cpu]) => cpu >= 0.5)
    .sort((a, b) => b[1] - a[1])
    .slice(0, 10)
    .map(([name, cpu]) => `${name} ${cpu.toFixed(1)}%`)
    .join(', ');
}

function snapshot(roots) {
  const at = process.hrtime.bigint();
  const byPid = new Map();
  for (const root of roots) for (const pid of processTree(root)) {
    const s = sample(pid);
    if (s) byPid.set(pid, s);
  }
  return { at, byPid };
}

/** CPU % of each process between two snapshots, and its RSS at the second. */
function between(first, second) {
  const seconds = Number(second.at - first.at) / 1e9;
  const rows = [];
  for (const [pid, s] of second.byPid) {
    const before = first.byPid.get(pid)?.ticks ?? 0;
    rows.push({ pid, name: s.name, cpu: (100 * (s.ticks - before)) / TICKS_PER_SECOND / seconds, rssKb: s.rssKb });
  }
  return rows;
}

const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

async function until(what, check, ms = DEADLINE_MS) {
  const deadline = Date.now() + ms;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await sleep(200);
  }
}

function freePort() {
  return new Promise((done, fail) => {
    const server = createServer();
    server.once('error', fail);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => done(port));
    });
  });
}

function startXvfb() {
  return new Promise((done, fail) => {
    const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1600x1200x24', '-nolisten', 'tcp'], {
      stdio: ['ignore', 'ignore', 'ignore', 'pipe'],
    });
    let text = '';
    xvfb.stdio[3].on('data', (d) => {
      text += d;
      if (text.includes('\n')) done({ process: xvfb, display: `:${text.trim()}` });
    });
    xvfb.once('exit', (code) => fail(new Error(`Xvfb ended with ${code}`)));
  });
}

// ---------------------------------------------------------------------------------------------
// The page, through WebKit's remote inspector (one page target per socket).

async function webSocketClass() {
  const require = createRequire(join(here, '..', 'ui', 'package.json'));
  return require('ws').WebSocket;
}

class InspectedPage {
  static async open(WebSocketType, url) {
    const page = new InspectedPage(new WebSocketType(url));
    await page.ready;
    return page;
  }

  constructor(socket) {
    this.socket = socket;
    this.pending = new Map();
    this.nextId = 1;
    this.ready = new Promise((done, fail) => {
      socket.onerror = () => fail(new Error('inspector socket failed'));
      socket.onmessage = (m) => {
        const message = JSON.parse(typeof m.data === 'string' ? m.data : m.data.toString());
        if (message.method === 'Target.targetCreated') {
          this.target = message.params.targetInfo.targetId;
          done();
        } else if (message.method === 'Target.dispatchMessageFromTarget') {
          const inner = JSON.parse(message.params.message);
          this.pending.get(inner.id)?.(inner);
          this.pending.delete(inner.id);
        }
      };
    });
  }

  /** The value of `expression`, awaited when it is a promise. */
  async evaluate(expression) {
    const promise = this.resultOf(await this.send('Runtime.evaluate', { expression: `Promise.resolve(${expression})` }));
    const reply = await this.send('Runtime.awaitPromise', { promiseObjectId: promise.objectId, returnByValue: true });
    return this.resultOf(reply).value;
  }

  resultOf(reply) {
    if (reply.error || reply.result?.wasThrown) throw new Error(JSON.stringify(reply.error ?? reply.result.result));
    return reply.result.result;
  }

  /** Sends one inspector command to the page and resolves with its reply. */
  send(method, params) {
    const id = this.nextId++;
    const answer = new Promise((done) => this.pending.set(id, done));
    const message = JSON.stringify({ id, method, params });
    this.socket.send(JSON.stringify({ id: 100000 + id, method: 'Target.sendMessageToTarget', params: { targetId: this.target, message } }));
    return answer;
  }

  close() {
    this.socket.close();
  }
}

/** The inspector socket addresses of the program's pages. */
async function pageSockets(port) {
  const html = await fetch(`http://127.0.0.1:${port}/`).then((r) => r.text());
  return [...html.matchAll(/(\/socket\/\d+\/\d+\/WebPage)/g)].map((m) => `ws://127.0.0.1:${port}${m[1]}`);
}

async function openMainPage(port) {
  const WebSocketType = await webSocketClass();
  const sockets = await until('both pages', async () => {
    const found = await pageSockets(port).catch(() => []);
    return found.length >= 2 ? found : null;
  });
  for (const url of sockets) {
    const page = await InspectedPage.open(WebSocketType, url);
    const label = await until('the page bridge', () => page.evaluate('window.corvellaWindowLabel ?? null').catch(() => null));
    if (label === 'main') return page;
    page.close();
  }
  throw new Error('no main page');
}

async function startSong(page, songPath, lyrics) {
  await until('the page', () => page.evaluate("document.querySelector('.play-button') !== null"));
  const invoke = (command, args) => page.evaluate(`window.corvella.invoke(${JSON.stringify(command)}, ${JSON.stringify(args)})`);
  await invoke('add_singer', { name: 'Bench' });
  await invoke('add_song_request', { singerName: 'Bench', songFilepath: songPath, songTitle: 'Long Song', songArtist: 'Bench Singers' });
  if (lyrics) await invoke('set_lyrics_window_visible', { visible: true });
  await page.evaluate("document.querySelector('.play-button').click()");
  await until('the song to play', () => page.evaluate("document.querySelector('.play-button[aria-label=\"Pause\"]') !== null"));
  await until('the lyrics picture', () => page.evaluate("document.querySelector('img.lyrics-frame') !== null"));
}

// ---------------------------------------------------------------------------------------------
// Report.

const mb = (kb) => (kb / 1024).toFixed(0);

function printInterval(title, rows, xvfbCpu) {
  const total = rows.reduce((sum, r) => sum + r.cpu, 0);
  const rss = rows.reduce((sum, r) => sum + r.rssKb, 0);
  const parts = rows
    .filter((r) => r.cpu >= 0.05 || r.rssKb > 10 * 1024)
    .map((r) => `${r.name}[${r.pid}] ${r.cpu.toFixed(1)}% ${mb(r.rssKb)}MB`);
  console.log(`${title}: CPU ${total.toFixed(1)}%  RSS ${mb(rss)} MB  (${parts.join(', ')}; Xvfb ${xvfbCpu.toFixed(1)}%)`);
  return { total, rss };
}

async function measure(title, programPid, xvfbPid, seconds, every, threads) {
  const results = [];
  let done = 0;
  while (done < seconds) {
    const step = Math.min(every, seconds - done);
    const a = snapshot([programPid]);
    const xa = snapshot([xvfbPid]);
    const ta = threads ? threadTicks(a.byPid.keys()) : null;
    await sleep(step * 1000);
    const b = snapshot([programPid]);
    const xb = snapshot([xvfbPid]);
    done += step;
    const xvfbCpu = between(xa, xb).reduce((sum, r) => sum + r.cpu, 0);
    results.push(printInterval(`${title} ${String(done).padStart(5)} s`, between(a, b), xvfbCpu));
    if (ta) console.log(`  threads: ${busiestThreads(ta, threadTicks(b.byPid.keys()), step)}`);
  }
  const mean = results.reduce((sum, r) => sum + r.total, 0) / results.length;
  console.log(`${title} mean CPU ${mean.toFixed(1)}%, RSS first ${mb(results[0].rss)} MB, last ${mb(results.at(-1).rss)} MB`);
}

async function main() {
  const options = parseArgs(process.argv.slice(2));
  const folder = mkdtempSync(join(tmpdir(), 'corvella-play-cost-'));
  let xvfb;
  let program;
  let exited;
  try {
    const song = writeSong(folder, options.play + 4 * WARMUP_S + 60);
    xvfb = await startXvfb();
    const port = await freePort();
    const env = {
      ...process.env,
      DISPLAY: xvfb.display,
      WEBKIT_INSPECTOR_HTTP_SERVER: `127.0.0.1:${port}`,
      SDL_AUDIODRIVER: process.env.SDL_AUDIODRIVER ?? 'dummy',
      NO_AT_BRIDGE: '1',
    };
    delete env.WAYLAND_DISPLAY;
    program = spawn(options.program, [], { cwd: folder, env, stdio: ['ignore', 'ignore', 'inherit'] });
    exited = new Promise((done) => program.once('exit', done));

    const page = await openMainPage(port);
    await until('the page', () => page.evaluate("document.querySelector('.app-header') !== null"));
    page.close();
    await sleep(WARMUP_S * 1000);
    await measure('idle   ', program.pid, xvfb.process.pid, options.idle, options.every, options.threads);

    const driver = await openMainPage(port);
    await startSong(driver, song, options.lyrics);
    driver.close();
    await sleep(WARMUP_S * 1000);
    await measure(options.lyrics ? 'playing+lyrics' : 'playing', program.pid, xvfb.process.pid, options.play, options.every, options.threads);
  } finally {
    if (program && program.exitCode === null) {
      program.kill('SIGTERM');
      await Promise.race([exited, sleep(10000)]);
    }
    xvfb?.process.kill('SIGTERM');
    rmSync(folder, { recursive: true, force: true });
  }
}

main().then(
  () => process.exit(0),
  (error) => {
    console.error(`play_cost: ${error.message}`);
    process.exit(1);
  },
);
