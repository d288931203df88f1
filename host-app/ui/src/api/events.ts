// The only place where the page writes host event names.
import { bridge } from './bridge';
import type {
  LibraryCatchUp,
  LibraryFileAdded,
  LibraryWaiting,
  LibraryWatcherError,
  ScanProgress,
  WindowVisibility,
} from './types';

/** Every host event the page follows. */
export const PAGE_EVENTS = [
  'scan-progress',
  'library-file-added',
  'library-watcher-error',
  'rotation-changed',
  'window-visibility-changed',
  'library-waiting',
  'library-catch-up',
] as const;

export type EventName = (typeof PAGE_EVENTS)[number];

type Unlisten = () => void;

function on<T>(event: EventName, handler: (payload: T) => void): Promise<Unlisten> {
  return bridge().listen(event, (e) => handler(e.payload as T));
}

export const events = {
  onScanProgress: (handler: (p: ScanProgress) => void) => on('scan-progress', handler),
  onLibraryFileAdded: (handler: (p: LibraryFileAdded) => void) =>
    on('library-file-added', handler),
  onLibraryWatcherError: (handler: (p: LibraryWatcherError) => void) =>
    on('library-watcher-error', handler),
  /** A scan or a watcher start waits for the library's other scan or folder change to end. */
  onLibraryWaiting: (handler: (p: LibraryWaiting) => void) => on('library-waiting', handler),
  /** The watcher catches up with changes it missed in a folder. */
  onLibraryCatchUp: (handler: (p: LibraryCatchUp) => void) => on('library-catch-up', handler),
  /** A command or the audio thread changed the rotation or the singers. */
  onRotationChanged: (handler: () => void) => on('rotation-changed', handler),
  onWindowVisibility: (handler: (p: WindowVisibility) => void) =>
    on('window-visibility-changed', handler),
};
