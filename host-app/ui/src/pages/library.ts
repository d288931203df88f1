// The library page's duplicate groups and manufacturer preference edits.
import type { Song } from '../api/types';

export const DUPLICATE_PAGE_SIZE = 500;
export const PREFS_STATUS_CLEAR_MS = 3000;

export interface DuplicateGroup {
  artist: string;
  title: string;
  version_group_id: number;
}

/** One group per version group id above 0, in order of first occurrence,
 *  named after the group's last song in the page. */
export function duplicateGroups(songs: readonly Song[]): DuplicateGroup[] {
  const groups = new Map<number, DuplicateGroup>();
  for (const song of songs) {
    if (song.version_group_id <= 0) continue;
    groups.set(song.version_group_id, {
      artist: song.artist,
      title: song.title,
      version_group_id: song.version_group_id,
    });
  }
  return [...groups.values()];
}

export type AddCodeResult =
  | { kind: 'ignored' }
  | { kind: 'exists' }
  | { kind: 'added'; codes: string[] };

/** Adds a typed code: blanks count as empty, the code is trimmed and
 *  upper-cased, and a code already listed is refused. */
export function addCode(codes: readonly string[], typed: string): AddCodeResult {
  const code = typed.trim().toUpperCase();
  if (code === '') return { kind: 'ignored' };
  if (codes.includes(code)) return { kind: 'exists' };
  return { kind: 'added', codes: [...codes, code] };
}

/** Swaps a code with its neighbour (delta -1 or +1); null at the ends. */
export function swapCode(codes: readonly string[], index: number, delta: number): string[] | null {
  const other = index + delta;
  if (index < 0 || index >= codes.length || other < 0 || other >= codes.length) return null;
  const next = [...codes];
  [next[index], next[other]] = [next[other], next[index]];
  return next;
}

export function removeCode(codes: readonly string[], index: number): string[] {
  return codes.filter((_, i) => i !== index);
}

/** The saved form: each code with its position from 0. */
export function prefsPayload(codes: readonly string[]): [string, number][] {
  return codes.map((code, i) => [code, i]);
}

export function groupLabel(group: DuplicateGroup): string {
  return `${group.artist} - ${group.title}`;
}
