// The selected singers' Active Queue and History, below the song search.
import { useState } from 'preact/hooks';
import type { HistoryEntryView, RichOccupiedEntry } from '../api/types';
import { submittedTime } from './singerRequests';
import './singer-details.css';

export interface SingerDetailsProps {
  selectedSinger: string;
  history: HistoryEntryView[];
  activeQueue: RichOccupiedEntry[];
  onRequestAgain: (entry: HistoryEntryView) => void;
}

const HISTORY_TYPE = 'application/json';

function EmptyNote({ strong, text }: { strong: string; text: string }) {
  return (
    <div class="detail-empty">
      <strong>{strong}</strong>
      <span>{text}</span>
    </div>
  );
}

export function SingerDetails({ selectedSinger, history, activeQueue, onRequestAgain }: SingerDetailsProps) {
  const [dragOver, setDragOver] = useState(false);
  const hasSelection = selectedSinger !== '';

  const onDrop = (e: DragEvent) => {
    e.preventDefault();
    setDragOver(false);
    if (!hasSelection) return;
    try {
      const item = JSON.parse(e.dataTransfer?.getData(HISTORY_TYPE) ?? '') as HistoryEntryView;
      if (item && item.song_id) onRequestAgain(item);
    } catch (error) {
      console.error('Drop error:', error);
    }
  };

  return (
    <section class="singer-details">
      <div class="details-header">
        <div class="details-title">
          {hasSelection ? `Singer: ${selectedSinger}` : 'Selected Singer Details'}
        </div>
        <div class="details-subtitle">
          {hasSelection
            ? 'Queue on the left. History on the right.'
            : 'Pick a singer to start filling these panels.'}
        </div>
      </div>
      <div class="details-columns">
        <div
          class={`details-column${dragOver ? ' drag-over' : ''}`}
          onDragOver={(e) => {
            if (!hasSelection) return;
            e.preventDefault();
            setDragOver(true);
          }}
          onDragLeave={() => setDragOver(false)}
          onDrop={onDrop}
        >
          <div class="column-title">Active Queue</div>
          <div class="column-items">
            {activeQueue.length === 0 ? (
              hasSelection ? (
                <EmptyNote strong="No active requests" text="Search a song above or drag one here from history." />
              ) : (
                <EmptyNote strong="No singer selected" text="This queue fills once a singer is highlighted in rotation." />
              )
            ) : (
              activeQueue.map((entry) => (
                <div key={entry.request_id} class="detail-item">
                  <div class="detail-title">{entry.song_title}</div>
                  <div class="detail-artist">{entry.song_artist}</div>
                  <div class="detail-meta">Request: {entry.request_id.slice(0, 8)}</div>
                </div>
              ))
            )}
          </div>
        </div>
        <div class="details-column">
          <div class="column-title">History</div>
          <div class="column-items">
            {history.length === 0 ? (
              hasSelection ? (
                <EmptyNote strong="No history yet" text="Songs played for this singer will show up here." />
              ) : (
                <EmptyNote strong="No singer selected" text="Recent requests appear here once a singer is selected." />
              )
            ) : (
              history.map((item) => (
                <div
                  key={item.request_id}
                  class="detail-item history-item"
                  tabIndex={0}
                  draggable
                  title="Double-click or drag to Active Queue to request again"
                  onDblClick={() => onRequestAgain(item)}
                  onKeyDown={(e) => {
                    if (e.key === 'Enter') onRequestAgain(item);
                  }}
                  onDragStart={(e) => {
                    e.dataTransfer?.setData(HISTORY_TYPE, JSON.stringify(item));
                    if (e.dataTransfer) e.dataTransfer.effectAllowed = 'copy';
                  }}
                >
                  <div class="detail-title">{item.song_title}</div>
                  <div class="detail-artist">{item.song_artist}</div>
                  <div class="detail-meta">
                    <span>{item.status}</span>
                    <span>{submittedTime(item.submitted_at)}</span>
                  </div>
                </div>
              ))
            )}
          </div>
        </div>
      </div>
    </section>
  );
}
