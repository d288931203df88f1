// A stand-in for the host's loopback test adapter, for testing the harness
// itself: the adapter protocol over a few in-memory commands.
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import { randomBytes } from 'node:crypto';
import { extname, join, normalize } from 'node:path';

const TYPES = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.css': 'text/css' };

export async function startMockAdapter(distDir, commands) {
  const token = randomBytes(16).toString('hex');
  const events = [];
  const waiting = new Set();
  const authorized = (req) => req.headers.authorization === `Bearer ${token}`;
  const json = (res, status, body) => res.writeHead(status, { 'content-type': 'application/json' }).end(JSON.stringify(body));

  const server = createServer(async (req, res) => {
    const url = new URL(req.url, 'http://x');
    if (url.pathname === '/invoke' && req.method === 'POST') {
      if (!authorized(req)) return json(res, 403, {});
      let body = '';
      for await (const chunk of req) body += chunk;
      const { command, args } = JSON.parse(body);
      const handler = commands[command];
      if (!handler) return json(res, 200, { ok: false, error: `Command ${command} not found` });
      try {
        return json(res, 200, { ok: true, value: (await handler(args)) ?? null });
      } catch (error) {
        return json(res, 200, { ok: false, error: String(error) });
      }
    }
    if (url.pathname === '/events' && req.method === 'GET') {
      if (!authorized(req)) return json(res, 403, {});
      const after = url.searchParams.get('after');
      const answer = () => {
        const since = after === null ? events.length : Number(after);
        json(res, 200, { events: events.slice(since), last: events.length });
      };
      if (after === null || Number(after) < events.length) return answer();
      const wake = () => {
        clearTimeout(timer);
        waiting.delete(wake);
        answer();
      };
      const timer = setTimeout(wake, 2000);
      waiting.add(wake);
      return;
    }
    const path = normalize(decodeURIComponent(url.pathname));
    try {
      const body = await readFile(join(distDir, path === '/' ? 'index.html' : path));
      res.writeHead(200, { 'content-type': TYPES[extname(path) || '.html'] ?? TYPES['.html'] }).end(body);
    } catch {
      res.writeHead(404).end();
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    url: `http://127.0.0.1:${server.address().port}`,
    token,
    emit(event, payload) {
      events.push({ seq: events.length + 1, event, payload });
      [...waiting].forEach((wake) => wake());
    },
    close: () => {
      [...waiting].forEach((wake) => wake());
      server.closeAllConnections?.();
      server.close();
    },
  };
}
