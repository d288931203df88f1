// The selection: one waiting singer, or all singers of one rotation entry.
import type { SingerView } from '../api/types';

/** The distinct ids, sorted and joined by "|": equal keys select the same thing. */
export function selectionKey(ids: readonly string[]): string {
  return [...new Set(ids)].sort().join('|');
}

/** The selected singers that are known; unknown ids are dropped. */
export function selectedSingers(
  ids: readonly string[],
  byId: ReadonlyMap<string, SingerView>,
): SingerView[] {
  return ids.flatMap((id) => {
    const singer = byId.get(id);
    return singer ? [singer] : [];
  });
}

/** The selection's display name: the names joined by " + ", empty when none. */
export function selectedSingerName(
  ids: readonly string[],
  byId: ReadonlyMap<string, SingerView>,
): string {
  return selectedSingers(ids, byId)
    .map((s) => s.name)
    .join(' + ');
}
