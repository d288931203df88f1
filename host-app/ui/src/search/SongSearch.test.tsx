import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { SearchResult } from '../api/types';
import { SongSearch } from './SongSearch';
import { installFakeBridge, type FakeBridge } from '../testing/fakeBridge';
import { song } from '../testing/fixtures';
import { advance, byText, click, mount, settle, typeInto, type Mounted } from '../testing/mount';
import { SONGS_CHANGED_REST_MS } from './searchResults';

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
  it('opens on the first page and pages with Load more', async () => {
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

  it('quick typing sends one search, 180 ms after the last key, unchanged', async () => {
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

  it('shows the format without a code; hands the song on', async () => {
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

describe('new songs from the library folder bar', () => {
  it.each([
    ['a scan of the chosen folder', 1300],
    ['a file the watcher added', 121],
  ])('%s shows the new count and searches the query again', async (how, count) => {
    bridge.folder = '/music/karaoke';
    const root = await mountSearch();
    await typeInto(root.querySelector('.search-field input'), 'abc');
    await advance(180);
    if (how.startsWith('a scan')) await click(byText(root, 'Browse Library', 'button'));
    else bridge.emit('library-file-added', { artist: 'Toto', filepath: 'Toto - Africa.zip', format: 'mp3g', title: 'Africa', total_songs: 121 });
    await settle();
    expect(byText(root, `${count.toLocaleString()} songs`)).toBeDefined();
    expect(bridge.callsOf('search_songs_cmd').slice(1)).toEqual([
      { query: 'abc', page: 1, pageSize: 50 },
      { query: 'abc', page: 1, pageSize: 50 },
    ]);
    expect(onScanComplete).toHaveBeenCalledTimes(1);
  });
});

describe("another window's scan", () => {
  it('a search that opened on an empty catalog shows the songs it imported', async () => {
    total = 0;
    const root = await mountSearch();
    expect(byText(root, 'No songs in library')).toBeDefined();
    total = 64;
    bridge.emit('scan-progress', { folder: '/music/other', found: 64, imported: 0, phase: 'importing' });
    bridge.emit('scan-progress', { folder: '/music/other', found: 64, imported: 64, phase: 'done' });
    await settle();
    expect(byText(root, '64 songs')).toBeDefined();
    expect(root.querySelectorAll('.result-row')).toHaveLength(50);
    expect(onScanComplete).toHaveBeenCalledTimes(1);
  });
});

describe('a burst of new songs', () => {
  it('the count and status follow each song; the search and the show are fetched twice', async () => {
    const root = await mountSearch();
    const held: (() => void)[] = [];
    bridge.handlers.search_songs_cmd = (args) =>
      new Promise((resolve) => held.push(() => resolve(searchAnswer(args))));
    const added = (i: number) => ({ artist: 'Pack', filepath: `p/${i}.mp3`, format: 'mp3', title: `Song ${i}`, total_songs: 120 + i });
    const status = () => root.querySelector('.library-status')?.textContent;
    const answerSearches = async () => {
      held.splice(0).forEach((answer) => answer());
      await settle();
    };

    bridge.emit('library-file-added', added(1));
    await settle();
    expect(byText(root, '121 songs')).toBeDefined();
    expect(status()).toBe('Added Pack - Song 1');
    for (let i = 2; i <= 2000; i++) bridge.emit('library-file-added', added(i));
    await settle();
    expect(byText(root, (2120).toLocaleString() + ' songs')).toBeDefined();
    expect(status()).toBe('Added Pack - Song 2000');

    await answerSearches();
    await advance(SONGS_CHANGED_REST_MS - 1);
    expect(held).toHaveLength(0); // resting after the first
    await advance(1);
    await answerSearches();
    await advance(SONGS_CHANGED_REST_MS);
    expect(bridge.callsOf('search_songs_cmd').slice(1)).toHaveLength(2);
    expect(onScanComplete).toHaveBeenCalledTimes(2);
  });
});
