// The library status line of the song search's bottom bar, as a plain model: what this window's
// library action (a scan, then the watcher's start on the same folder) and the host's library
// events say, the newest word last. The host sends its library events to every window, so a
// window takes a scan's progress or a wait for the library's turn as its own only while its own
// action runs on that folder; another window's job leaves the line alone, since this window
// would not hear when that job ends.
import type { LibraryCatchUp, ScanProgress, ScanResult } from '../api/types';
import { grouped } from './searchResults';

/** This window's library action: none, its scan of `folder`, or the watcher's start there after
 *  the scan imported `imported` songs. */
export type LibraryAction =
  | { stage: 'idle' }
  | { stage: 'scanning'; folder: string }
  | { stage: 'watching'; folder: string; imported: number };

export interface LibraryLine {
  action: LibraryAction;
  /** The line's text; empty hides it. */
  text: string;
  /** The number found, shown after the text while this window's scan imports. */
  importing: number | null;
  /** The text says this window's action waits for the library's turn: the action's end gives
   *  way to its result. */
  waiting: boolean;
}

export const EMPTY_LINE: LibraryLine = { action: { stage: 'idle' }, text: '', importing: null, waiting: false };

/** The host's answer to a change of folder that gave way to a later one, before that folder. */
const SUPERSEDED_PREFIX = 'Superseded by a later change of the library folder to ';

/** A folder's text as the host writes it: no doubled or trailing separators, no "." steps. The
 *  host also follows links, which the page cannot: a folder chosen through a link is not
 *  recognised in the host's events, and its action's progress and waits go unshown. */
export function folderKey(folder: string): string {
  const steps = folder.split('/').filter((step) => step !== '' && step !== '.');
  return (folder.startsWith('/') ? '/' : '') + steps.join('/');
}

function ownFolder(action: LibraryAction, folder: string | undefined): boolean {
  return action.stage !== 'idle' && folder !== undefined && folderKey(folder) === folderKey(action.folder);
}

/** Whether a scan's progress may be this window's own: its action runs on that folder. (Only
 *  progress that comes while its scan runs is shown; a late one leaves the result.) */
export function mayBeOwnScan(line: LibraryLine, progress: ScanProgress): boolean {
  return ownFolder(line.action, progress.folder);
}

/** Whether a change of folder's error says it gave way to a later change: nothing failed. */
export function isSuperseded(error: string): boolean {
  return error.startsWith(SUPERSEDED_PREFIX);
}

const importedText = (n: number) => `Imported ${grouped(n)} songs`;

/** A plain message: the newest word, about nothing this window waits for. */
export function say(line: LibraryLine, text: string): LibraryLine {
  return { ...line, text, importing: null, waiting: false };
}

export function scanStarted(folder: string): LibraryLine {
  return { action: { stage: 'scanning', folder }, text: 'Scanning library...', importing: null, waiting: false };
}

export function scanAnswered(line: LibraryLine, result: ScanResult): LibraryLine {
  if (line.action.stage !== 'scanning') return line;
  const action: LibraryAction = { stage: 'watching', folder: line.action.folder, imported: result.songs_imported };
  return { action, text: importedText(result.songs_imported), importing: null, waiting: false };
}

/** The scan or the watcher's start failed: the action ends with the error, or, for a change of
 *  folder that gave way to a later one, with what happened. */
export function actionFailed(line: LibraryLine, error: string): LibraryLine {
  const idle: LibraryLine = { ...EMPTY_LINE, text: `Error: ${error}` };
  if (line.action.stage !== 'watching' || !isSuperseded(error)) return idle;
  const later = error.slice(SUPERSEDED_PREFIX.length);
  return {
    ...idle,
    text: `${importedText(line.action.imported)}; gave way to a later change of the library folder to ${later}`,
  };
}

/** The watcher runs on the folder: a wait shown meanwhile gives way to the scan's result. */
export function watchAnswered(line: LibraryLine): LibraryLine {
  if (line.action.stage !== 'watching') return line;
  const text = line.waiting ? importedText(line.action.imported) : line.text;
  return { ...EMPTY_LINE, text };
}

export function progressed(line: LibraryLine, progress: ScanProgress): LibraryLine {
  if (line.action.stage !== 'scanning' || !mayBeOwnScan(line, progress)) return line;
  if (progress.phase !== 'importing') return { ...line, importing: null };
  return { ...line, text: `Found ${progress.found} songs, importing...`, importing: progress.found, waiting: false };
}

export function waitingFor(line: LibraryLine, folder: string): LibraryLine {
  if (!ownFolder(line.action, folder)) return line;
  return {
    ...line,
    text: `Waiting for the library's other scan or folder change to end: ${folder}`,
    importing: null,
    waiting: true,
  };
}

/** The watcher's catch-up: its listing, then how the catalog stands once the missed songs are
 *  in. Most of a pack copied in usually arrives file by file, so the number added alone would
 *  read as songs lost. */
export function catchUpText(p: LibraryCatchUp): string {
  if (p.phase === 'listing') return `Catching up with changes missed in ${p.folder}...`;
  const added = p.added ?? 0;
  const what = added > 0 ? `${grouped(added)} missed songs added` : 'no songs were missed';
  const total = p.total_songs === undefined ? '' : `, ${grouped(p.total_songs)} songs in the catalog`;
  return `Caught up with ${p.folder}: ${what}${total}`;
}
