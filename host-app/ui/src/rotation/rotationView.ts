// What the rotation panel derives from the rotation and the singers.
import type {
  NowPlayingInfo,
  RichEntryView,
  RichOccupiedEntry,
  RichRotationView,
  SingerView,
} from '../api/types';
import { selectionKey } from './selection';

export function isOccupied(entry: RichEntryView): entry is RichOccupiedEntry {
  return entry.type === 'Occupied';
}

export function entryLabel(entry: RichOccupiedEntry): string {
  return entry.singer_names.join(' + ');
}

/** Every singer id of every occupied entry of every round. */
export function singersInRotation(rotation: RichRotationView | null): Set<string> {
  const ids = new Set<string>();
  for (const round of rotation?.rounds ?? []) {
    for (const entry of round.entries) {
      if (isOccupied(entry)) entry.singer_ids.forEach((id) => ids.add(id));
    }
  }
  return ids;
}

/** The singers, in their order, who have no request in the rotation. */
export function waitingSingers(
  singers: readonly SingerView[],
  rotation: RichRotationView | null,
): SingerView[] {
  const inRotation = singersInRotation(rotation);
  return singers.filter((s) => !inRotation.has(s.id));
}

/** The entry in the slot a turn stands in (its round's number, its slot index), if one does:
 *  the slot is emptied when the turn ends. */
export function entryOfTurn(
  rotation: RichRotationView | null,
  turn: Pick<NowPlayingInfo, 'round' | 'position'>,
): RichOccupiedEntry | null {
  const entry = rotation?.rounds.find((r) => r.number === turn.round)?.entries[turn.position];
  return entry !== undefined && isOccupied(entry) ? entry : null;
}

/** Whether any round holds the request `requestId`: its slot is emptied when its turn ends. */
export function holdsRequest(rotation: RichRotationView | null, requestId: string): boolean {
  return (rotation?.rounds ?? []).some((round) =>
    round.entries.some((entry) => isOccupied(entry) && entry.request_id === requestId),
  );
}

/** The request of the playing entry: the turn on stage's, where the rotation shows it (a drag
 *  may have moved it away from the play pointer), else the one at the play pointer. */
export function playingRequest(
  rotation: RichRotationView | null,
  nowPlaying: NowPlayingInfo | null,
): string | null {
  const onStage = nowPlaying !== null ? entryOfTurn(rotation, nowPlaying) : null;
  if (onStage !== null) return onStage.request_id;
  const atPointer = rotation?.rounds[rotation.current_round]?.entries[rotation.current_position];
  return atPointer !== undefined && isOccupied(atPointer) ? atPointer.request_id : null;
}

export interface DrawnEntry {
  entry: RichOccupiedEntry;
  /** Slot index within the round, counting Empty slots too. */
  slot: number;
  playing: boolean;
}

export interface DrawnRound {
  number: number;
  entries: DrawnEntry[];
}

/** The rounds that hold at least one occupied entry, with their entries; the request
 *  `playing` is the playing entry. */
export function drawnRounds(rotation: RichRotationView | null, playing: string | null): DrawnRound[] {
  if (!rotation) return [];
  return rotation.rounds.flatMap((round) => {
    const entries = round.entries.flatMap((entry, slot) =>
      isOccupied(entry) ? [{ entry, slot, playing: entry.request_id === playing }] : [],
    );
    return entries.length > 0 ? [{ number: round.number, entries }] : [];
  });
}

/** Occupied entries in round and slot order. */
export function occupiedEntries(rotation: RichRotationView | null): RichOccupiedEntry[] {
  return (rotation?.rounds ?? []).flatMap((round) => round.entries.filter(isOccupied));
}

/** The host's move of a request, done on the page's copy: the old slot turns
 *  Empty in place, and the entry is inserted at the slot index of the target
 *  round (or at its end when the index is past the last slot). */
export function applyLocalMove(
  rotation: RichRotationView,
  requestId: string,
  toRound: number,
  toPosition: number,
): RichRotationView {
  let moved: RichOccupiedEntry | null = null;
  const emptied = rotation.rounds.map((round) => ({
    ...round,
    entries: round.entries.map((entry): RichEntryView => {
      if (isOccupied(entry) && entry.request_id === requestId && moved === null) {
        moved = entry;
        return { type: 'Empty' };
      }
      return entry;
    }),
  }));
  const entry = moved as RichOccupiedEntry | null;
  if (entry === null || !emptied.some((r) => r.number === toRound)) return rotation;
  const rounds = emptied.map((round) => {
    if (round.number !== toRound) return round;
    const entries = [...round.entries];
    entries.splice(Math.min(toPosition, entries.length), 0, entry);
    return { ...round, entries };
  });
  return { ...rotation, rounds };
}

export interface RemovalTarget {
  ids: string[];
  label: string;
}

/** What Delete removes for a selection: the waiting singer whose id alone has
 *  the selection's key, else the first entry whose singers have that key. */
export function removalTargetFor(
  selectedIds: readonly string[],
  waiting: readonly SingerView[],
  rotation: RichRotationView | null,
): RemovalTarget | null {
  if (selectedIds.length === 0) return null;
  const key = selectionKey(selectedIds);
  const singer = waiting.find((s) => selectionKey([s.id]) === key);
  if (singer) return { ids: [singer.id], label: singer.name };
  const entry = occupiedEntries(rotation).find((e) => selectionKey(e.singer_ids) === key);
  return entry ? { ids: [...entry.singer_ids], label: entryLabel(entry) } : null;
}
