// A stand-in for the native bridge in tests: answers commands from handlers,
// records every call, and delivers events on demand and, as the host does,
// "rotation-changed" after each command that changed the show.
import { announcedCommands } from '../../e2e/hostCommands.mjs';
import type { CorvellaEvent } from '../api/bridge';

/** The commands whose success the host announces with "rotation-changed", as the host's own
 *  command list marks them. */
const ROTATION_CHANGING_COMMANDS: ReadonlySet<string> = new Set(announcedCommands());

export type Handler = (args: Record<string, unknown>) => unknown;

export interface FakeBridge {
  calls: { command: string; args: Record<string, unknown> }[];
  handlers: Record<string, Handler>;
  callsOf(command: string): Record<string, unknown>[];
  emit(event: string, payload: unknown): void;
  listenerCount(event: string): number;
  folder: string | null;
}

/** Installs a fake window.corvella. A handler that throws rejects the call
 *  with the thrown value, as the host rejects with its error text, and then
 *  no "rotation-changed" follows. */
export function installFakeBridge(handlers: Record<string, Handler> = {}, label?: string): FakeBridge {
  const listeners = new Map<string, Set<(e: CorvellaEvent) => void>>();
  const fake: FakeBridge = {
    calls: [],
    handlers,
    folder: null,
    callsOf: (command) => fake.calls.filter((c) => c.command === command).map((c) => c.args),
    emit: (event, payload) => listeners.get(event)?.forEach((h) => h({ event, payload })),
    listenerCount: (event) => listeners.get(event)?.size ?? 0,
  };
  window.corvella = {
    invoke: async (command, args) => {
      fake.calls.push({ command, args });
      const handler = fake.handlers[command];
      if (!handler) throw `Command ${command} not found`;
      if (!ROTATION_CHANGING_COMMANDS.has(command)) return handler(args);
      const value = await handler(args);
      fake.emit('rotation-changed', null);
      return value;
    },
    listen: async (event, handler) => {
      const set = listeners.get(event) ?? new Set();
      set.add(handler);
      listeners.set(event, set);
      return () => set.delete(handler);
    },
    pickFolder: async () => fake.folder,
  };
  window.corvellaWindowLabel = label;
  return fake;
}
