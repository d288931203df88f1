// The selected singers' history and requests still in the rotation.
import type { HistoryEntryView, RichOccupiedEntry, RichRotationView } from '../api/types';
import { occupiedEntries } from './rotationView';

/** Joins the singers' histories newest first (comparing the time texts) and
 *  keeps one item per request: a group request comes back once per singer. */
export function mergeHistories(lists: readonly HistoryEntryView[][]): HistoryEntryView[] {
  const all = lists.flat();
  all.sort((a, b) => (a.submitted_at < b.submitted_at ? 1 : a.submitted_at > b.submitted_at ? -1 : 0));
  const seen = new Set<string>();
  return all.filter((item) => {
    if (seen.has(item.request_id)) return false;
    seen.add(item.request_id);
    return true;
  });
}

/** The rotation's entries, in order, that hold at least one selected singer. */
export function activeQueueFor(
  rotation: RichRotationView | null,
  selectedIds: readonly string[],
): RichOccupiedEntry[] {
  const selected = new Set(selectedIds);
  return occupiedEntries(rotation).filter((e) => e.singer_ids.some((id) => selected.has(id)));
}

/** The submission time shown in local time of day. */
export function submittedTime(submittedAt: string): string {
  const date = new Date(submittedAt);
  return Number.isNaN(date.getTime()) ? submittedAt : date.toLocaleTimeString();
}
