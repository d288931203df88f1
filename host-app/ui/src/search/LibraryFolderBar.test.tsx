import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { LibraryFolderBar } from './LibraryFolderBar';
import { installFakeBridge, type FakeBridge } from '../testing/fakeBridge';
import { byText, click, mount, settle, type Mounted } from '../testing/mount';

let bridge: FakeBridge;
let view: Mounted | null = null;
const onCount = vi.fn();
const onSongsChanged = vi.fn();

async function mountBar() {
  view = await mount(
    <LibraryFolderBar onCount={onCount} onSongsChanged={onSongsChanged}>
      <input class="search-field" />
    </LibraryFolderBar>,
  );
  return view.root;
}

beforeEach(() => {
  onCount.mockReset();
  onSongsChanged.mockReset();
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
    bridge.emit('scan-progress', { found: 1234, imported: 0, phase: 'importing' });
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
    bridge.emit('scan-progress', { found: 1234, imported: 0, phase: 'importing' });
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
    expect(root.querySelector('.library-status')?.textContent).toBe('Caught up with /music: 1,250 songs added');
    expect(onCount.mock.calls).toEqual([[101250]]);
    expect(onSongsChanged).toHaveBeenCalledTimes(1);
    bridge.emit('library-catch-up', { added: 0, folder: '/music', phase: 'done', total_songs: 101250 });
    await settle();
    expect(root.querySelector('.library-status')?.textContent).toBe('Caught up with /music: 0 songs added');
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
    bridge.emit('library-waiting', { folder: '/music/new' });
    await settle();
    expect(root.querySelector('.library-status')?.textContent).toBe(
      "Waiting for the library's other scan or folder change to end: /music/new",
    );
    await view!.unmount();
    view = null;
    for (const e of ['scan-progress', 'library-file-added', 'library-watcher-error', 'library-waiting', 'library-catch-up']) {
      expect(bridge.listenerCount(e)).toBe(0);
    }
  });
});
