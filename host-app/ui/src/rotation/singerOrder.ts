// The host's own order of singers. Only the page keeps it: it survives
// refreshes and is never sent to the host.
import type { SingerView } from '../api/types';

/** Keeps the known ids that are still present in their order, then appends
 *  the answer's new ids in the answer's order. */
export function mergeSingerOrder(order: readonly string[], answer: readonly SingerView[]): string[] {
  const present = new Set(answer.map((s) => s.id));
  const kept = order.filter((id) => present.has(id));
  const known = new Set(kept);
  return [...kept, ...answer.filter((s) => !known.has(s.id)).map((s) => s.id)];
}

/** The singers arranged in the given order; ids without a singer are skipped. */
export function arrangeSingers(order: readonly string[], singers: readonly SingerView[]): SingerView[] {
  const byId = new Map(singers.map((s) => [s.id, s]));
  return order.flatMap((id) => {
    const singer = byId.get(id);
    return singer ? [singer] : [];
  });
}

/** Moves the dragged id just before the target id. Null means no change:
 *  the two ids are equal, or either is not in the order. */
export function placeBefore(
  order: readonly string[],
  draggedId: string,
  targetId: string,
): string[] | null {
  if (draggedId === targetId || !order.includes(draggedId)) return null;
  const rest = order.filter((id) => id !== draggedId);
  const at = rest.indexOf(targetId);
  if (at < 0) return null;
  return [...rest.slice(0, at), draggedId, ...rest.slice(at)];
}
