import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { LibraryFolderBar } from './LibraryFolderBar';
import { installFakeBridge, type FakeBridge } from '../testing/fakeBridge';
import { byText, click, mount, settle, type Mounted } from '../testing/mount';

let bridge: FakeBridge;
let view: Mounted | null = null;
const onCount = vi.fn();
const onSongsChanged = vi.fn();
const onCatalogChanged = vi.fn();

async function mountBar() {
  view = await mount(
    <LibraryFolderBar onCount={onCount} onSongsChanged={onSongsChanged} onCatalogChanged={onCatalogChanged}>
      <input class="search-field" />
    </LibraryFolderBar>,
  );
  return view.root;
}

beforeEach(() => {
  onCount.mockReset();
  onSongsChanged.mockReset();
  onCatalogChanged.mockReset();
  bridge = installFakeBridge({
    scan_library_cmd: () => ({ songs_imported: 1234, total_songs: 1300 }),
    start_library_watcher: () => null,
  });
});

afterEach(async () => {
  await view?.unmount();
  view = null;
});

describe('library folder', () => {
  it('holds the search field before its button', async () => {
    const root = await mountBar();
    expect([...root.querySelector('.field-row')!.children].map((el) => el.className)).toEqual([
      'search-field',
      'browse-button',
    ]);
  });

  it('scans with progress, starts the watcher, reports new songs', async () => {
    let finish: (v: unknown) => void = () => {};
    bridge.handlers.scan_library_cmd = () => new Promise((resolve) => (finish = resolve));
    bridge.folder = '/music/karaoke';
    const root = await mountBar();
    await click(byText(root, 'Browse Library', 'button'));
    expect(byText(root, 'Scanning...', 'button')?.hasAttribute('disabled')).toBe(true);
    expect(root.querySelector('.library-status')?.textContent).toBe('Scanning library...');
    bridge.emit('scan-progress', { folder: '/music/karaoke', found: 1234, imported: 0, phase: 'importing' });
    await settle();
    expect(root.querySelector('.library-status')?.textContent).toBe('Found 1234 songs, importing... (1234 found)');
    finish({ songs_imported: 1234, total_songs: 1300 });
    await settle();
    expect(root.querySelector('.library-status')?.textContent).toBe(`Imported ${(1234).toLocaleString()} songs`);
    expect(onCount.mock.calls).toEqual([[1300]]);
    expect(bridge.callsOf('scan_library_cmd')).toEqual([{ libraryPath: '/music/karaoke' }]);
    expect(bridge.callsOf('start_library_watcher')).toEqual([{ libraryPath: '/music/karaoke' }]);
    expect(onSongsChanged).toHaveBeenCalledTimes(1);
    expect(byText(root, 'Browse Library', 'button')?.hasAttribute('disabled')).toBe(false);
  });

  it('a late progress event leaves the result shown', async () => {
    bridge.folder = '/music/karaoke';
    const root = await mountBar();
    await click(byText(root, 'Browse Library', 'button'));
    bridge.emit('scan-progress', { folder: '/music/karaoke', found: 1234, imported: 0, phase: 'importing' });
    await settle();
    expect(root.querySelector('.library-status')?.textContent).toBe(`Imported ${(1234).toLocaleString()} songs`);
  });

  it('a cancelled picker changes nothing', async () => {
    const root = await mountBar();
    await click(byText(root, 'Browse Library', 'button'));
    expect(bridge.callsOf('scan_library_cmd')).toEqual([]);
    expect(root.querySelector('.library-status')).toBeNull();
  });

  it('a failed watcher start shows its error after the import', async () => {
    bridge.handlers.start_library_watcher = () => {
      throw 'No such directory';
    };
    bridge.folder = '/gone';
    const root = await mountBar();
    await click(byText(root, 'Browse Library', 'button'));
    expect(root.querySelector('.library-status')?.textContent).toBe('Error: No such directory');
    expect(onSongsChanged).not.toHaveBeenCalled();
  });

  it('says the watcher catches up, then counts what it added', async () => {
    const root = await mountBar();
    bridge.emit('library-catch-up', { folder: '/music', phase: 'listing' });
    await settle();
    expect(root.querySelector('.library-status')?.textContent).toBe('Catching up with changes missed in /music...');
    expect(onCount).not.toHaveBeenCalled();
    bridge.emit('library-catch-up', { added: 1250, folder: '/music', phase: 'done', total_songs: 101250 });
    await settle();
    expect(root.querySelector('.library-status')?.textContent).toBe(
      'Caught up with /music: 1,250 missed songs added, 101,250 songs in the catalog',
    );
    expect(onCount.mock.calls).toEqual([[101250]]);
    expect(onSongsChanged).toHaveBeenCalledTimes(1);
    bridge.emit('library-catch-up', { added: 0, folder: '/music', phase: 'done', total_songs: 101250 });
    await settle();
    expect(root.querySelector('.library-status')?.textContent).toBe(
      'Caught up with /music: no songs were missed, 101,250 songs in the catalog',
    );
    expect(onSongsChanged).toHaveBeenCalledTimes(1);
  });

  it('follows the watcher events and drops them when removed', async () => {
    const root = await mountBar();
    bridge.emit('library-file-added', { artist: 'Toto', filepath: 'Toto - Africa.zip', format: 'mp3g', title: 'Africa', total_songs: 121 });
    await settle();
    expect(root.querySelector('.library-status')?.textContent).toBe('Added Toto - Africa');
    expect(onCount.mock.calls).toEqual([[121]]);
    expect(onSongsChanged).toHaveBeenCalledTimes(1);
    bridge.emit('library-watcher-error', { error: 'inotify limit reached' });
    await settle();
    expect(root.querySelector('.library-status')?.textContent).toBe('Watcher error: inotify limit reached');
    await view!.unmount();
    view = null;
    for (const e of ['scan-progress', 'library-file-added', 'library-watcher-error', 'library-waiting', 'library-catch-up']) {
      expect(bridge.listenerCount(e)).toBe(0);
    }
  });
});

describe('the line while library jobs take turns', () => {
  const OTHER = '/music/other';
  const waiting = (folder: string) => ['library-waiting', { folder }] as const;
  const importing = (folder: string, found: number) =>
    ['scan-progress', { folder, found, imported: 0, phase: 'importing' }] as const;
  const done = (folder: string, found: number) =>
    ['scan-progress', { folder, found, imported: found, phase: 'done' }] as const;
  const waitLine = (folder: string) => `Waiting for the library's other scan or folder change to end: ${folder}`;
  const superseded = `Superseded by a later change of the library folder to ${OTHER}`;
  type Event = readonly [string, unknown];

  /** A call whose answer the test gives: `answer` resolves it, `fail` rejects it with a text. */
  function heldCall() {
    let answer: (value: unknown) => void = () => {};
    let fail: (error: string) => void = () => {};
    const promise = new Promise((resolve, reject) => ((answer = resolve), (fail = reject)));
    return { handler: () => promise, answer, fail };
  }

  interface Case {
    chosen?: string;
    /** Events while the scan runs, and the line then. */
    scanning: Event[];
    meanwhile: string;
    /** Events while the watcher's start runs, and the line then. */
    starting: Event[];
    startLine: string;
    /** The start's error; none when it watches. */
    error?: string;
    shown: string;
    /** Other windows' scans that ended meanwhile. */
    otherScans?: number;
  }
  const F = '/music/karaoke';
  const IMPORTED = 'Imported 1,234 songs';
  const cases: [string, Case][] = [
    [
      'its scan waits for its turn, then imports; its progress coming late changes nothing',
      {
        scanning: [waiting(F), importing(F, 1234)],
        meanwhile: 'Found 1234 songs, importing... (1234 found)',
        starting: [importing(F, 1234), done(F, 1234)],
        startLine: IMPORTED,
        shown: IMPORTED,
      },
    ],
    [
      "the watcher's start waits for its turn, then watches",
      { scanning: [], meanwhile: 'Scanning library...', starting: [waiting(F)], startLine: waitLine(F), shown: IMPORTED },
    ],
    [
      "the watcher's start waits, then gives way to a later folder",
      {
        scanning: [],
        meanwhile: 'Scanning library...',
        starting: [waiting(F)],
        startLine: waitLine(F),
        error: superseded,
        shown: `${IMPORTED}; gave way to a later change of the library folder to ${OTHER}`,
      },
    ],
    [
      "another window's job waits and imports while this window's waits",
      {
        scanning: [waiting(F), waiting(OTHER), importing(OTHER, 100000), done(OTHER, 100000)],
        meanwhile: waitLine(F),
        starting: [waiting(OTHER)],
        startLine: IMPORTED,
        shown: IMPORTED,
        otherScans: 1,
      },
    ],
    [
      'a folder chosen with doubled and trailing separators is the one the host names',
      {
        chosen: '/music//karaoke/',
        scanning: [waiting(F)],
        meanwhile: waitLine(F),
        starting: [waiting(F)],
        startLine: waitLine(F),
        shown: IMPORTED,
      },
    ],
  ];

  it.each(cases)('%s', async (_name, c) => {
    const scan = heldCall();
    const start = heldCall();
    bridge.handlers.scan_library_cmd = scan.handler;
    bridge.handlers.start_library_watcher = start.handler;
    bridge.folder = c.chosen ?? F;
    const root = await mountBar();
    const status = () => root.querySelector('.library-status')?.textContent;
    const emitAll = async (list: Event[]) => {
      for (const [name, payload] of list) bridge.emit(name, payload);
      await settle();
    };
    await click(byText(root, 'Browse Library', 'button'));
    await emitAll(c.scanning);
    expect(status()).toBe(c.meanwhile);
    scan.answer({ songs_imported: 1234, total_songs: 1300 });
    await settle();
    await emitAll(c.starting);
    expect(status()).toBe(c.startLine);
    if (c.error === undefined) start.answer(null);
    else start.fail(c.error);
    await settle();
    expect(status()).toBe(c.shown);
    expect(onSongsChanged).toHaveBeenCalledTimes(1);
    expect(onCatalogChanged).toHaveBeenCalledTimes(c.otherScans ?? 0);
    expect(byText(root, 'Browse Library', 'button')?.hasAttribute('disabled')).toBe(false);
  });

  it("another window's scan leaves an idle line alone and has the catalog read again", async () => {
    const root = await mountBar();
    for (const [name, payload] of [waiting(OTHER), importing(OTHER, 64), done(OTHER, 64)]) bridge.emit(name, payload);
    await settle();
    expect(root.querySelector('.library-status')).toBeNull();
    expect(onCatalogChanged).toHaveBeenCalledTimes(1);
  });
});
