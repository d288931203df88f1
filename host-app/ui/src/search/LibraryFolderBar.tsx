// The song search's bottom bar: chooses, scans and watches the library folder. The scan's
// status stands above the row; the Browse Library button sits beside the search field, which
// the bar holds as its child.
import type { ComponentChildren } from 'preact';
import { useEffect, useRef, useState } from 'preact/hooks';
import { errorText } from '../api/bridge';
import { api } from '../api/commands';
import { events } from '../api/events';
import type { ScanProgress } from '../api/types';
import { grouped } from './searchResults';

export interface LibraryFolderBarProps {
  /** The catalog's song count, after a scan or a file the watcher added. */
  onCount: (total: number) => void;
  /** The catalog's songs changed: a scan whose folder is now watched, or an added file. */
  onSongsChanged: () => void;
  children: ComponentChildren;
}

export function LibraryFolderBar({ onCount, onSongsChanged, children }: LibraryFolderBarProps) {
  const [scanning, setScanning] = useState(false);
  const [status, setStatus] = useState('');
  const [progress, setProgress] = useState<ScanProgress | null>(null);
  // True from the scan's start until its answer: progress events travel apart from the answer and
  // may arrive after it, when they must not replace the result.
  const scanActive = useRef(false);
  const report = useRef({ onCount, onSongsChanged });
  report.current = { onCount, onSongsChanged };

  useEffect(() => {
    const subscriptions = [
      events.onScanProgress((p) => {
        if (!scanActive.current) return;
        setProgress(p);
        if (p.phase === 'importing') setStatus(`Found ${p.found} songs, importing...`);
      }),
      events.onLibraryFileAdded((p) => {
        report.current.onCount(p.total_songs);
        setStatus(`Added ${p.artist} - ${p.title}`);
        report.current.onSongsChanged();
      }),
      events.onLibraryWatcherError((p) => setStatus(`Watcher error: ${p.error}`)),
      events.onLibraryWaiting((p) =>
        setStatus(`Waiting for the library's other scan or folder change to end: ${p.folder}`),
      ),
      events.onLibraryCatchUp((p) => {
        if (p.phase === 'listing') {
          setStatus(`Catching up with changes missed in ${p.folder}...`);
          return;
        }
        setStatus(`Caught up with ${p.folder}: ${grouped(p.added ?? 0)} songs added`);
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
    setScanning(true);
    setStatus('Scanning library...');
    setProgress(null);
    scanActive.current = true;
    try {
      const result = await api.scanLibrary(path).finally(() => (scanActive.current = false));
      setStatus(`Imported ${grouped(result.songs_imported)} songs`);
      report.current.onCount(result.total_songs);
      setProgress(null);
      await api.startLibraryWatcher(path);
      report.current.onSongsChanged();
    } catch (error) {
      setStatus(`Error: ${errorText(error)}`);
    }
    setScanning(false);
  };

  return (
    <div class="search-bottom">
      {status !== '' && (
        <div class="library-status">
          {status}
          {progress?.phase === 'importing' && ` (${progress.found} found)`}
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
