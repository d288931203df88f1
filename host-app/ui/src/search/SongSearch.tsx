// Finds songs in the catalog and hands them to the selected singer's request; the library
// folder bar under the results chooses, scans and watches the library folder.
import { useEffect, useMemo, useRef, useState } from 'preact/hooks';
import { api } from '../api/commands';
import { Coalesced } from '../shared/coalesced';
import type { SongChoice } from '../api/types';
import { LibraryFolderBar } from './LibraryFolderBar';
import {
  EMPTY_SEARCH,
  PAGE_SIZE,
  SEARCH_DEBOUNCE_MS,
  SONGS_CHANGED_REST_MS,
  codeColumn,
  debounce,
  firstPage,
  grouped,
  nextPage,
  resultsView,
  type SearchState,
} from './searchResults';
import './song-search.css';

export interface SongSearchProps {
  selectedSinger: string;
  onAddSong: (song: SongChoice) => void;
  /** The catalog's songs changed; refreshes the show. */
  onScanComplete: () => void | Promise<void>;
}

function EmptyState({ emoji, text, hint, compact }: { emoji?: string; text: string; hint?: string; compact?: boolean }) {
  return (
    <div class={`search-empty${compact ? ' compact' : ''}`}>
      {emoji && <div class="search-empty-emoji">{emoji}</div>}
      <div class="search-empty-text">{text}</div>
      {hint && <div class="search-empty-hint">{hint}</div>}
    </div>
  );
}

export function SongSearch({ selectedSinger, onAddSong, onScanComplete }: SongSearchProps) {
  const [query, setQuery] = useState('');
  const [search, setSearch] = useState<SearchState>(EMPTY_SEARCH);
  const [searching, setSearching] = useState(false);
  const [libraryCount, setLibraryCount] = useState(0);
  const queryRef = useRef(query);
  queryRef.current = query;
  const stateRef = useRef(search);
  stateRef.current = search;

  // Searches for the query as it is when the search starts. Typing and new songs in the catalog
  // ask for searches; a burst of them costs one in flight and one waiting behind it.
  const runSearch = async () => {
    setSearching(true);
    try {
      setSearch(firstPage(await api.searchSongs(queryRef.current, 1, PAGE_SIZE)));
    } catch {
      setSearch(EMPTY_SEARCH);
    }
    setSearching(false);
  };
  const runRef = useRef(runSearch);
  runRef.current = runSearch;
  const [searches] = useState(() => new Coalesced(() => runRef.current()));
  const scanComplete = useRef(onScanComplete);
  scanComplete.current = onScanComplete;
  // New songs in the catalog: the current query is searched again and the show refreshed, at
  // most once per rest while a pack of songs arrives.
  const [songChanges] = useState(
    () =>
      new Coalesced(async () => {
        await Promise.all([searches.request(), scanComplete.current()]);
      }, SONGS_CHANGED_REST_MS),
  );
  const debounced = useMemo(() => debounce(() => void searches.request(), SEARCH_DEBOUNCE_MS), []);

  const loadMore = async () => {
    setSearching(true);
    try {
      const answer = await api.searchSongs(queryRef.current, stateRef.current.page + 1, PAGE_SIZE);
      setSearch((s) => nextPage(s, answer));
    } catch {
      // A failed page keeps the list as it was.
    }
    setSearching(false);
  };

  useEffect(() => {
    let alive = true;
    api.getSongCount().then(
      (count) => {
        if (!alive) return;
        setLibraryCount(count);
        if (count > 0) void searches.request();
      },
      () => alive && setLibraryCount(0),
    );
    return () => {
      alive = false;
      debounced.cancel();
    };
  }, []);

  const view = resultsView({
    results: search.results.length,
    libraryCount,
    query,
    searching,
    singerSelected: selectedSinger !== '',
  });
  const hasSinger = selectedSinger !== '';

  return (
    <section class="song-search">
      <div class="search-header">
        <div class="search-heading">
          <div class="search-title">Song search</div>
          {hasSinger ? (
            <div class="search-singer">{selectedSinger}</div>
          ) : (
            <div class="search-singer-placeholder">Pick a singer to add songs</div>
          )}
        </div>
        <div class="search-counts">
          {libraryCount > 0 && <span>{grouped(libraryCount)} songs</span>}
          {search.matches > 0 && <span>{grouped(search.matches)} matches</span>}
        </div>
      </div>
      <div class="search-results">
        {view === 'results' && (
          <>
            {search.results.map((song) => (
              <div key={song.id} class="result-row">
                <div class="result-text">
                  <div class="result-main">
                    <div class="result-title">{song.title}</div>
                    <div class="result-artist">{song.artist}</div>
                  </div>
                  <span class="result-code mono">{codeColumn(song)}</span>
                </div>
                <button
                  type="button"
                  class={`add-button${hasSinger ? ' armed' : ''}`}
                  title={hasSinger ? `Add to ${selectedSinger}` : 'Select a singer first'}
                  onClick={() => onAddSong({ filepath: song.filepath, title: song.title, artist: song.artist })}
                >
                  Add
                </button>
              </div>
            ))}
            {search.hasMore && (
              <button type="button" class="load-more" disabled={searching} onClick={() => void loadMore()}>
                Load more
              </button>
            )}
          </>
        )}
        {view === 'empty-library' && (
          <EmptyState emoji="📁" text="No songs in library" hint="Browse and scan your karaoke folder below" />
        )}
        {view === 'no-results' && <EmptyState text={`No results for “${query}”`} />}
        {view === 'hint' && (
          <EmptyState text="Results appear here" hint="The search box sits under the list so you can work faster." />
        )}
        {view === 'pick-singer' && (
          <EmptyState text="Pick a singer first" hint="Search stays read-only until a singer is active." compact />
        )}
      </div>
      <LibraryFolderBar
        onCount={setLibraryCount}
        onSongsChanged={() => void songChanges.request()}
        onCatalogChanged={() => {
          api.getSongCount().then(setLibraryCount, () => {});
          void songChanges.request();
        }}
      >
        <div class="search-field">
          <svg class="search-icon" width="14" height="14" viewBox="0 0 24 24" aria-hidden="true">
            <circle cx="11" cy="11" r="7" fill="none" stroke="currentColor" stroke-width="2" />
            <line x1="16.5" y1="16.5" x2="21" y2="21" stroke="currentColor" stroke-width="2" stroke-linecap="round" />
          </svg>
          <input
            type="text"
            placeholder="Search artist or title..."
            value={query}
            onInput={(e) => {
              const text = e.currentTarget.value;
              setQuery(text);
              queryRef.current = text;
              debounced();
            }}
          />
          {searching && <span class="search-spinner" aria-hidden="true" />}
        </div>
      </LibraryFolderBar>
    </section>
  );
}
