// The song search's bottom bar: chooses, scans and watches the library folder. Its library line
// (libraryLine.ts) stands above the row; the Browse Library button sits beside the search field,
// which the bar holds as its child.
import type { ComponentChildren } from 'preact';
import { useEffect, useRef, useState } from 'preact/hooks';
import { errorText } from '../api/bridge';
import { api } from '../api/commands';
import { events } from '../api/events';
import {
  EMPTY_LINE,
  actionFailed,
  catchUpText,
  isSuperseded,
  mayBeOwnScan,
  progressed,
  say,
  scanAnswered,
  scanStarted,
  waitingFor,
  watchAnswered,
  type LibraryLine,
} from './libraryLine';

export interface LibraryFolderBarProps {
  /** The catalog's song count, after a scan or a file the watcher added. */
  onCount: (total: number) => void;
  /** The catalog's songs changed: a scan whose folder is now watched, or an added file. */
  onSongsChanged: () => void;
  /** Another window's scan changed the catalog: its count is to be read again. */
  onCatalogChanged: () => void;
  children: ComponentChildren;
}

export function LibraryFolderBar({ onCount, onSongsChanged, onCatalogChanged, children }: LibraryFolderBarProps) {
  const [line, setLine] = useState<LibraryLine>(EMPTY_LINE);
  // The line as the latest handler left it: events and answers each build on the newest one.
  const current = useRef(line);
  const update = (next: (l: LibraryLine) => LibraryLine) => {
    current.current = next(current.current);
    setLine(current.current);
  };
  const report = useRef({ onCount, onSongsChanged, onCatalogChanged });
  report.current = { onCount, onSongsChanged, onCatalogChanged };

  useEffect(() => {
    const subscriptions = [
      events.onScanProgress((p) => {
        // This window's own scan counts its songs in its answer.
        if (p.phase === 'done' && !mayBeOwnScan(current.current, p)) report.current.onCatalogChanged();
        update((l) => progressed(l, p));
      }),
      events.onLibraryFileAdded((p) => {
        report.current.onCount(p.total_songs);
        update((l) => say(l, `Added ${p.artist} - ${p.title}`));
        report.current.onSongsChanged();
      }),
      events.onLibraryWatcherError((p) => update((l) => say(l, `Watcher error: ${p.error}`))),
      events.onLibraryWaiting((p) => update((l) => waitingFor(l, p.folder))),
      events.onLibraryCatchUp((p) => {
        update((l) => say(l, catchUpText(p)));
        if (p.phase !== 'done') return;
        if (p.total_songs !== undefined) report.current.onCount(p.total_songs);
        if ((p.added ?? 0) > 0) report.current.onSongsChanged();
      }),
    ];
    return () => subscriptions.forEach((s) => s.then((unlisten) => unlisten(), () => {}));
  }, []);

  const browse = async () => {
    let path: string | null;
    try {
      path = await api.pickFolder();
    } catch {
      return;
    }
    if (typeof path !== 'string') return;
    const folder = path;
    update(() => scanStarted(folder));
    try {
      const result = await api.scanLibrary(folder);
      update((l) => scanAnswered(l, result));
      report.current.onCount(result.total_songs);
    } catch (error) {
      update((l) => actionFailed(l, errorText(error)));
      return;
    }
    try {
      await api.startLibraryWatcher(folder);
      update(watchAnswered);
    } catch (error) {
      const text = errorText(error);
      update((l) => actionFailed(l, text));
      // A failed start leaves the list as it was; one that gave way still imported its songs.
      if (!isSuperseded(text)) return;
    }
    report.current.onSongsChanged();
  };

  const scanning = line.action.stage !== 'idle';
  return (
    <div class="search-bottom">
      {line.text !== '' && (
        <div class="library-status">
          {line.text}
          {line.importing !== null && ` (${line.importing} found)`}
        </div>
      )}
      <div class="field-row">
        {children}
        <button type="button" class="browse-button" disabled={scanning} onClick={() => void browse()}>
          {scanning ? 'Scanning...' : 'Browse Library'}
        </button>
      </div>
    </div>
  );
}
