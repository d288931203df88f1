import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { SearchResult } from '../api/types';
import { SongSearch } from './SongSearch';
import { installFakeBridge, type FakeBridge } from '../testing/fakeBridge';
import { song } from '../testing/fixtures';
import { advance, byText, click, mount, settle, typeInto, type Mounted } from '../testing/mount';

let bridge: FakeBridge;
let view: Mounted | null = null;
let total: number;
const onAddSong = vi.fn();
const onScanComplete = vi.fn();

function searchAnswer({ query, page, pageSize }: Record<string, unknown>): SearchResult {
  const size = pageSize as number;
  const n = (page as number) - 1;
  const count = query === 'zzz' ? 0 : total;
  const songs = Array.from({ length: Math.max(0, Math.min(size, count - n * size)) }, (_, i) =>
    song(n * size + i + 1, i === 0 ? { manufacturer_code: '' } : {}),
  );
  return { songs, total_count: count, page: page as number, page_size: size, has_more: n * size + songs.length < count };
}

async function mountSearch(selectedSinger = 'Ann') {
  view = await mount(<SongSearch selectedSinger={selectedSinger} onAddSong={onAddSong} onScanComplete={onScanComplete} />);
  return view.root;
}

beforeEach(() => {
  vi.useFakeTimers();
  onAddSong.mockReset();
  onScanComplete.mockReset();
  total = 120;
  bridge = installFakeBridge({
    get_song_count_cmd: () => total,
    search_songs_cmd: searchAnswer,
    scan_library_cmd: () => ({ songs_imported: 1234, total_songs: 1300 }),
    start_library_watcher: () => null,
  });
});

afterEach(async () => {
  await view?.unmount();
  view = null;
  vi.useRealTimers();
});

describe('searching', () => {
  it('opens on the first page of the catalog and pages through with Load more', async () => {
    const root = await mountSearch();
    expect(bridge.callsOf('search_songs_cmd')).toEqual([{ query: '', page: 1, pageSize: 50 }]);
    expect(root.querySelectorAll('.result-row')).toHaveLength(50);
    expect(byText(root, '120 songs')).toBeDefined();
    expect(byText(root, '120 matches')).toBeDefined();
    await click(byText(root, 'Load more', 'button'));
    await click(byText(root, 'Load more', 'button'));
    expect(bridge.callsOf('search_songs_cmd').map((a) => a.page)).toEqual([1, 2, 3]);
    expect(root.querySelectorAll('.result-row')).toHaveLength(120);
    expect(byText(root, 'Load more', 'button')).toBeUndefined();
  });

  it('typing quickly sends one search, 180 ms after the last key, with the text unchanged', async () => {
    const root = await mountSearch();
    const field = root.querySelector('.search-field input');
    for (const text of ['a', 'ab', 'abc ']) {
      await typeInto(field, text);
      await advance(100);
    }
    expect(bridge.callsOf('search_songs_cmd')).toHaveLength(1);
    await advance(80);
    expect(bridge.callsOf('search_songs_cmd').slice(1)).toEqual([{ query: 'abc ', page: 1, pageSize: 50 }]);
  });

  it('shows the format when a song has no manufacturer code, and hands the song to the request', async () => {
    const root = await mountSearch();
    const first = root.querySelector('.result-row')!;
    expect(first.querySelector('.result-code')?.textContent).toBe('mp3g');
    const add = first.querySelector<HTMLButtonElement>('.add-button')!;
    expect(add.title).toBe('Add to Ann');
    await click(add);
    expect(onAddSong).toHaveBeenCalledWith({ filepath: 'dir/song1.zip', title: 'Title 1', artist: 'Artist 1' });
  });

  it.each([
    ['an empty catalog whatever the query', 0, 'abc', 'Ann', 'No songs in library'],
    ['no matches', 120, 'zzz', 'Ann', 'No results for “zzz”'],
    ['no singer and no query', 120, '', '', 'Pick a singer first'],
  ])('%s', async (_name, count, query, singerName, text) => {
    total = count;
    bridge.handlers.search_songs_cmd = (args) => ({ ...searchAnswer(args), songs: [], total_count: 0, has_more: false });
    const root = await mountSearch(singerName);
    if (query !== '') {
      await typeInto(root.querySelector('.search-field input'), query);
      await advance(180);
    }
    expect(byText(root, text)).toBeDefined();
  });
});

describe('library folder', () => {
  it('scans the chosen folder with progress, starts the watcher and searches again', async () => {
    let finish: (v: unknown) => void = () => {};
    bridge.handlers.scan_library_cmd = () => new Promise((resolve) => (finish = resolve));
    bridge.folder = '/music/karaoke';
    const root = await mountSearch();
    await click(byText(root, 'Browse Library', 'button'));
    expect(byText(root, 'Scanning...', 'button')?.hasAttribute('disabled')).toBe(true);
    expect(root.querySelector('.library-status')?.textContent).toBe('Scanning library...');
    bridge.emit('scan-progress', { found: 1234, imported: 0, phase: 'importing' });
    await settle();
    expect(root.querySelector('.library-status')?.textContent).toBe('Found 1234 songs, importing... (1234 found)');
    finish({ songs_imported: 1234, total_songs: 1300 });
    await settle();
    expect(root.querySelector('.library-status')?.textContent).toBe(`Imported ${(1234).toLocaleString()} songs`);
    expect(byText(root, `${(1300).toLocaleString()} songs`)).toBeDefined();
    expect(bridge.callsOf('scan_library_cmd')).toEqual([{ libraryPath: '/music/karaoke' }]);
    expect(bridge.callsOf('start_library_watcher')).toEqual([{ libraryPath: '/music/karaoke' }]);
    expect(bridge.callsOf('search_songs_cmd')).toHaveLength(2);
    expect(onScanComplete).toHaveBeenCalledTimes(1);
  });

  it('a progress event that arrives after the answer leaves the result shown', async () => {
    bridge.folder = '/music/karaoke';
    const root = await mountSearch();
    await click(byText(root, 'Browse Library', 'button'));
    bridge.emit('scan-progress', { found: 1234, imported: 0, phase: 'importing' });
    await settle();
    expect(root.querySelector('.library-status')?.textContent).toBe(`Imported ${(1234).toLocaleString()} songs`);
  });

  it('a cancelled picker changes nothing', async () => {
    const root = await mountSearch();
    await click(byText(root, 'Browse Library', 'button'));
    expect(bridge.callsOf('scan_library_cmd')).toEqual([]);
    expect(root.querySelector('.library-status')).toBeNull();
  });

  it('a failed watcher start shows its error after the import', async () => {
    bridge.handlers.start_library_watcher = () => {
      throw 'No such directory';
    };
    bridge.folder = '/gone';
    const root = await mountSearch();
    await click(byText(root, 'Browse Library', 'button'));
    expect(root.querySelector('.library-status')?.textContent).toBe('Error: No such directory');
    expect(onScanComplete).not.toHaveBeenCalled();
  });

  it('follows the watcher events and drops them when removed', async () => {
    const root = await mountSearch();
    bridge.emit('library-file-added', { artist: 'Toto', filepath: 'Toto - Africa.zip', format: 'mp3g', title: 'Africa', total_songs: 121 });
    await settle();
    expect(root.querySelector('.library-status')?.textContent).toBe('Added Toto - Africa');
    expect(byText(root, '121 songs')).toBeDefined();
    expect(bridge.callsOf('search_songs_cmd')).toHaveLength(2);
    expect(onScanComplete).toHaveBeenCalledTimes(1);
    bridge.emit('library-watcher-error', { error: 'inotify limit reached' });
    await settle();
    expect(root.querySelector('.library-status')?.textContent).toBe('Watcher error: inotify limit reached');
    await view!.unmount();
    view = null;
    for (const e of ['scan-progress', 'library-file-added', 'library-watcher-error']) expect(bridge.listenerCount(e)).toBe(0);
  });
});
