// The song search's paging, result view choice and small texts.
import type { SearchResult, Song } from '../api/types';

export const SEARCH_DEBOUNCE_MS = 180;
export const PAGE_SIZE = 50;
/** While new songs keep arriving, the search and the show are fetched again at most once per
 *  this rest. */
export const SONGS_CHANGED_REST_MS = 500;

export interface SearchState {
  results: Song[];
  matches: number;
  hasMore: boolean;
  page: number;
}

export const EMPTY_SEARCH: SearchState = { results: [], matches: 0, hasMore: false, page: 1 };

/** A new search's first page replaces everything. */
export function firstPage(answer: SearchResult): SearchState {
  return { results: answer.songs, matches: answer.total_count, hasMore: answer.has_more, page: 1 };
}

/** "Load more" appends the next page; matches stay those of the first page. */
export function nextPage(state: SearchState, answer: SearchResult): SearchState {
  return {
    results: [...state.results, ...answer.songs],
    matches: state.matches,
    hasMore: answer.has_more,
    page: state.page + 1,
  };
}

export type ResultsView = 'results' | 'empty-library' | 'no-results' | 'nothing' | 'hint' | 'pick-singer';

/** Which of the result area's contents shows, in order of precedence. */
export function resultsView(v: {
  results: number;
  libraryCount: number;
  query: string;
  searching: boolean;
  singerSelected: boolean;
}): ResultsView {
  if (v.results > 0) return 'results';
  if (v.libraryCount === 0) return 'empty-library';
  if (v.query !== '' && !v.searching) return 'no-results';
  if (v.query !== '') return 'nothing';
  if (v.singerSelected) return 'hint';
  return 'pick-singer';
}

/** The small code column: the manufacturer code, else the format. */
export function codeColumn(song: Song): string {
  return song.manufacturer_code !== '' ? song.manufacturer_code : song.format;
}

/** A count in the locale's digit grouping. */
export function grouped(n: number): string {
  return n.toLocaleString();
}

/** Runs `fn` once `ms` after the last call; each call restarts the wait. */
export function debounce<A extends unknown[]>(fn: (...args: A) => void, ms: number) {
  let timer: ReturnType<typeof setTimeout> | null = null;
  const call = (...args: A) => {
    if (timer !== null) clearTimeout(timer);
    timer = setTimeout(() => {
      timer = null;
      fn(...args);
    }, ms);
  };
  call.cancel = () => {
    if (timer !== null) clearTimeout(timer);
    timer = null;
  };
  return call;
}
