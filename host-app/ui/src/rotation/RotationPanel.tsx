// The left column of the Rotation tab: waiting singers, then every round with
// a request. Selects, adds, removes and reorders singers and requests.
import { useEffect, useRef, useState } from 'preact/hooks';
import type { NowPlayingInfo, RichOccupiedEntry, RichRotationView, SingerView } from '../api/types';
import { AddSingerRow } from './AddSingerRow';
import { RemovalDialog } from './RemovalDialog';
import { RotationRow } from './RotationRow';
import { rowDrag } from './rowDrag';
import {
  applyLocalMove,
  drawnRounds,
  entryLabel,
  playingRequest,
  removalTargetFor,
  waitingSingers,
  type RemovalTarget,
} from './rotationView';
import { selectionKey } from './selection';
import './rotation-panel.css';

export interface RotationPanelProps {
  rotation: RichRotationView | null;
  /** The turn on stage, from the same answers as `rotation`. */
  nowPlaying: NowPlayingInfo | null;
  singers: SingerView[];
  selectedSinger: string;
  selectedSingerIds: string[];
  onSelect: (ids: string[]) => void;
  onAddSinger: (name: string, lateArrival: boolean) => Promise<void>;
  onDeleteSinger: (ids: string[], label: string) => Promise<void>;
  onPlaceWaitingSinger: (draggedId: string, targetId: string) => void;
  /** Moves a request to a slot of another round; resolves to whether the host moved it. */
  onMoveRequest: (requestId: string, round: number, slot: number) => Promise<boolean>;
}

/** True when the key press belongs to a text field and not to the list. */
function typingInField(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  if (target.isContentEditable || target instanceof HTMLTextAreaElement) return true;
  return target instanceof HTMLInputElement && !['checkbox', 'radio', 'range', 'button'].includes(target.type);
}

export function RotationPanel(props: RotationPanelProps) {
  const [pendingRemoval, setPendingRemoval] = useState<RemovalTarget | null>(null);
  const [draggedSinger, setDraggedSinger] = useState<string | null>(null);
  const [singerTarget, setSingerTarget] = useState<string | null>(null);
  const [draggedEntry, setDraggedEntry] = useState<string | null>(null);
  const [entryTarget, setEntryTarget] = useState<string | null>(null);
  // The page's copy after a move, shown until the next answer replaces it.
  const [moved, setMoved] = useState<{ base: RichRotationView; view: RichRotationView } | null>(null);

  const rotation = moved !== null && moved.base === props.rotation ? moved.view : props.rotation;
  const waiting = waitingSingers(props.singers, rotation);
  // Found in the host's copy, whose slots the turn on stage names; a move keeps its request.
  const rounds = drawnRounds(rotation, playingRequest(props.rotation, props.nowPlaying));
  const selected = new Set(props.selectedSingerIds);
  const key = selectionKey(props.selectedSingerIds);

  const latest = useRef({ pendingRemoval, waiting, rotation, ids: props.selectedSingerIds });
  latest.current = { pendingRemoval, waiting, rotation, ids: props.selectedSingerIds };

  useEffect(() => {
    const onKeyDown = (e: KeyboardEvent) => {
      if (e.key !== 'Delete' && e.key !== 'Backspace') return;
      const now = latest.current;
      if (now.pendingRemoval !== null || now.ids.length === 0 || typingInField(e.target)) return;
      const target = removalTargetFor(now.ids, now.waiting, now.rotation);
      if (target === null) return;
      e.preventDefault();
      setPendingRemoval(target);
    };
    window.addEventListener('keydown', onKeyDown);
    return () => window.removeEventListener('keydown', onKeyDown);
  }, []);

  const confirmRemoval = async () => {
    const target = pendingRemoval;
    setPendingRemoval(null);
    if (target === null) return;
    try {
      await props.onDeleteSinger(target.ids, target.label);
    } catch (error) {
      console.error('Delete error:', error);
    }
  };

  const moveEntry = async (requestId: string, round: number, slot: number) => {
    if (!(await props.onMoveRequest(requestId, round, slot))) return;
    if (rotation !== null && props.rotation !== null) {
      setMoved({ base: props.rotation, view: applyLocalMove(rotation, requestId, round, slot) });
    }
  };

  const singerDrag = (singer: SingerView) =>
    rowDrag(singer.id, draggedSinger, setDraggedSinger, setSingerTarget, (id) => props.onPlaceWaitingSinger(id, singer.id), endDrag);

  const entryDrag = (entry: RichOccupiedEntry, round: number, slot: number) =>
    rowDrag(entry.request_id, draggedEntry, setDraggedEntry, setEntryTarget, (id) => void moveEntry(id, round, slot), endDrag);

  const endDrag = () => {
    setDraggedSinger(null);
    setSingerTarget(null);
    setDraggedEntry(null);
    setEntryTarget(null);
  };

  const empty = waiting.length === 0 && rounds.length === 0;

  return (
    <section class="rotation-panel">
      <div class="panel-header">
        <span class="panel-title">Rotation</span>
        {props.selectedSinger !== '' && <span class="panel-hint">→ {props.selectedSinger}</span>}
      </div>
      {empty ? (
        <div class="rotation-empty">
          <div class="rotation-empty-emoji">🎤</div>
          <div class="rotation-empty-text">No singers yet</div>
          <div class="rotation-empty-hint">Add a singer below to start</div>
        </div>
      ) : (
        <div class="rotation-list">
          {waiting.length > 0 && <div class="round-divider">Waiting for song</div>}
          {waiting.map((singer, index) => (
            <RotationRow
              key={`w-${singer.id}`}
              number={index + 1}
              name={singer.name}
              detail="Select a song"
              badge={singer.is_paused ? 'PAUSED' : selected.has(singer.id) ? '✓' : null}
              waiting
              selected={selected.has(singer.id)}
              dragOver={singerTarget === singer.id}
              onSelect={() => props.onSelect([singer.id])}
              onRemove={() => setPendingRemoval({ ids: [singer.id], label: singer.name })}
              drag={singerDrag(singer)}
            />
          ))}
          {rounds.map((round) => [
            <div key={`r-${round.number}`} class="round-divider">
              Round {round.number}
            </div>,
            ...round.entries.map(({ entry, slot, playing }) => {
              const isSelected = key !== '' && selectionKey(entry.singer_ids) === key;
              const song = [entry.song_title, entry.song_artist].join(' — ');
              return (
                <RotationRow
                  key={`e-${entry.request_id}`}
                  number={slot + 1}
                  name={entryLabel(entry)}
                  detail={playing ? `▶ ${song}` : song}
                  badge={playing ? 'NOW' : isSelected ? '✓' : null}
                  selected={isSelected}
                  playing={playing}
                  dragOver={entryTarget === entry.request_id}
                  onSelect={() => props.onSelect([...entry.singer_ids])}
                  onRemove={() =>
                    setPendingRemoval({ ids: [...entry.singer_ids], label: entryLabel(entry) })
                  }
                  drag={entryDrag(entry, round.number, slot)}
                />
              );
            }),
          ])}
        </div>
      )}
      <AddSingerRow onAddSinger={props.onAddSinger} />
      <RemovalDialog
        label={pendingRemoval?.label ?? null}
        onConfirm={() => void confirmRemoval()}
        onCancel={() => setPendingRemoval(null)}
      />
    </section>
  );
}
