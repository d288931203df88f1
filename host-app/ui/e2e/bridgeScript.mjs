// The browser tests' window.corvella: the same interface as the native bridge,
// carried to a loopback test adapter over HTTP. Injected before the page runs.

/** Source of the init script for an adapter at `url` with its `token`. */
export function bridgeScript({ url, token, label = 'main' }) {
  return `(${install.toString()})(${JSON.stringify({ url, token, label })});`;
}

// Runs in the page. Kept free of outside names: it is sent as source text.
function install({ url, token, label }) {
  const base = url.replace(/\/$/, '');
  const headers = { 'content-type': 'application/json', authorization: `Bearer ${token}` };
  const listeners = new Map();
  let polling = false;

  const post = async (path, body) => {
    const response = await fetch(base + path, { method: 'POST', headers, body: JSON.stringify(body) });
    if (!response.ok) throw `adapter answered HTTP ${response.status}`;
    return response.json();
  };

  // Long poll: the first request answers at once with the newest sequence
  // number; each later one waits for events after the last one seen.
  const poll = async () => {
    let last = null;
    for (;;) {
      try {
        const query = last === null ? '' : `?after=${last}`;
        const response = await fetch(`${base}/events${query}`, { headers });
        const body = await response.json();
        for (const e of body.events ?? []) {
          (listeners.get(e.event) ?? new Set()).forEach((h) => h({ event: e.event, payload: e.payload }));
        }
        last = body.last;
      } catch {
        await new Promise((resolve) => setTimeout(resolve, 200));
      }
    }
  };

  window.__corvellaTest = { folders: [], calls: [] };
  window.corvellaWindowLabel = label;
  window.corvella = {
    async invoke(command, args) {
      window.__corvellaTest.calls.push({ command, args });
      const answer = await post('/invoke', { command, args, window: label });
      if (answer.ok) return answer.value;
      throw answer.error;
    },
    async listen(event, handler) {
      if (!polling) {
        polling = true;
        void poll();
      }
      const set = listeners.get(event) ?? new Set();
      set.add(handler);
      listeners.set(event, set);
      return () => set.delete(handler);
    },
    // The test queues the folders the picker answers; an empty queue cancels.
    async pickFolder() {
      return window.__corvellaTest.folders.length > 0 ? window.__corvellaTest.folders.shift() : null;
    },
  };
}
