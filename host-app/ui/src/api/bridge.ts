// The native host's bridge, injected as window.corvella before the page runs.

export interface CorvellaEvent {
  event: string;
  payload: unknown;
}

export interface CorvellaBridge {
  invoke(command: string, args: Record<string, unknown>): Promise<unknown>;
  listen(event: string, handler: (e: CorvellaEvent) => void): Promise<() => void>;
  pickFolder(): Promise<string | null>;
}

declare global {
  interface Window {
    corvella: CorvellaBridge;
    corvellaWindowLabel?: string;
  }
}

export function bridge(): CorvellaBridge {
  return window.corvella;
}

/** Only the host's own window ("main") acts on a finished song. A page
 *  without a label (a single window in development) counts as main. */
export function isMainWindow(): boolean {
  const label = window.corvellaWindowLabel;
  return label === undefined || label === 'main';
}

/** The text of a rejection: the host rejects with its error text. */
export function errorText(error: unknown): string {
  if (typeof error === 'string') return error;
  if (error instanceof Error) return error.message;
  return String(error);
}
