import { afterEach, describe, expect, it, vi } from 'vitest';
import type { SearchResult } from '../api/types';
import { song } from '../testing/fixtures';
import { codeColumn, debounce, firstPage, nextPage, resultsView } from './searchResults';

/** One page of a catalog of `total` songs, as the host pages it. */
function page(total: number, n: number, size = 50): SearchResult {
  const start = (n - 1) * size;
  const songs = Array.from({ length: Math.max(0, Math.min(size, total - start)) }, (_, i) => song(start + i + 1));
  return { songs, total_count: total, page: n, page_size: size, has_more: start + songs.length < total };
}

describe('paging', () => {
  it('120 songs: 50 first, two more pages reach 120 and the end', () => {
    let state = firstPage(page(120, 1));
    const seen: [number, boolean, number][] = [[state.results.length, state.hasMore, state.page]];
    while (state.hasMore) {
      state = nextPage(state, page(120, state.page + 1));
      seen.push([state.results.length, state.hasMore, state.page]);
    }
    expect(seen).toEqual([
      [50, true, 1],
      [100, true, 2],
      [120, false, 3],
    ]);
    expect(state.matches).toBe(120);
    expect(new Set(state.results.map((s) => s.id)).size).toBe(120);
  });
});

describe('result area', () => {
  const base = { results: 0, libraryCount: 10, query: '', searching: false, singerSelected: false };
  it.each([
    ['results', { results: 3 }, 'results'],
    ['empty catalog whatever the query', { libraryCount: 0, query: 'abc' }, 'empty-library'],
    ['a query without matches', { query: 'zzz' }, 'no-results'],
    ['a query being searched', { query: 'zzz', searching: true }, 'nothing'],
    ['a singer and no query', { singerSelected: true }, 'hint'],
    ['no singer and no query', {}, 'pick-singer'],
  ])('%s', (_name, over, view) => {
    expect(resultsView({ ...base, ...over })).toBe(view);
  });

  it.each([
    ['SC', 'mp3g', 'SC'],
    ['', 'mp3g', 'mp3g'],
  ])('code %j with format %j shows %j', (code, format, shown) => {
    expect(codeColumn(song(1, { manufacturer_code: code, format }))).toBe(shown);
  });
});

describe('debounce', () => {
  afterEach(() => vi.useRealTimers());

  it('one pause runs once, with the last text, after 180 ms', () => {
    vi.useFakeTimers();
    const runs: string[] = [];
    const typed = debounce((q: string) => runs.push(q), 180);
    typed('a');
    vi.advanceTimersByTime(100);
    typed('ab');
    vi.advanceTimersByTime(100);
    typed('abc');
    vi.advanceTimersByTime(179);
    expect(runs).toEqual([]);
    vi.advanceTimersByTime(1);
    expect(runs).toEqual(['abc']);
    typed('abcd');
    vi.advanceTimersByTime(180);
    expect(runs).toEqual(['abc', 'abcd']);
  });

  it('a cancelled wait runs nothing', () => {
    vi.useFakeTimers();
    const fn = vi.fn();
    const typed = debounce(fn, 180);
    typed();
    typed.cancel();
    vi.advanceTimersByTime(1000);
    expect(fn).not.toHaveBeenCalled();
  });
});
