// Small rules of the break tracks page.
import { formatTime } from '../shared/texts';

export const SCAN_STATUS_CLEAR_MS = 4000;
export const SHUFFLE_STATUS_CLEAR_MS = 3000;
export const PLAY_STATUS_CLEAR_MS = 4000;

/** The index a row moves to (delta -1 up, +1 down), or null past either end. */
export function moveTarget(index: number, delta: number, length: number): number | null {
  const to = index + delta;
  return to >= 0 && to < length ? to : null;
}

export function importedStatus(count: number): string {
  return `Successfully imported ${count} break tracks!`;
}

/** A track's length as m:ss. Tracks carry no length yet, so it reads "0:00". */
export function trackLength(): string {
  return formatTime(undefined);
}
