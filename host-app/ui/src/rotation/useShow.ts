// The client state that the Rotation tab's parts share, and the actions that
// change the show: the components call these, never the rotation's commands
// themselves. Owned by AppShell; survives tab switches. The host says "rotation-changed"
// after every command that changed the show and after an auto-advance; the rotation is
// fetched again on that, so the actions themselves fetch it only where they must wait for it.
import { useCallback, useEffect, useMemo, useRef, useState } from 'preact/hooks';
import { errorText } from '../api/bridge';
import { api } from '../api/commands';
import { events } from '../api/events';
import type {
  HistoryEntryView,
  NowPlayingInfo,
  RichOccupiedEntry,
  RichRotationView,
  SingerView,
  SongChoice,
} from '../api/types';
import { removesLiveTurn } from './liveTurn';
import { selectedSingerName } from './selection';
import { activeQueueFor, mergeHistories } from './singerRequests';
import { arrangeSingers, mergeSingerOrder, placeBefore } from './singerOrder';
import {
  addedSingerStatus,
  autoAdvanceFailedStatus,
  autoAdvancedStatus,
  errorStatus,
  playFailedStatus,
  startedStatus,
} from './showTexts';

/** State whose latest value async actions read: a state and a ref kept equal. */
function useLatest<T>(initial: T): [T, { readonly current: T }, (value: T) => void] {
  const [value, setValue] = useState(initial);
  const ref = useRef(initial);
  const set = useCallback((next: T) => {
    ref.current = next;
    setValue(next);
  }, []);
  return [value, ref, set];
}

export function useShow(showStatus: (text: string) => void) {
  const [rotation, rotationRef, setRotation] = useLatest<RichRotationView | null>(null);
  const [singers, singersRef, setSingers] = useLatest<SingerView[]>([]);
  const [, orderRef, setOrder] = useLatest<string[]>([]);
  const [nowPlaying, nowPlayingRef, setNowPlaying] = useLatest<NowPlayingInfo | null>(null);
  const [selectedIds, selectedIdsRef, setSelectedIds] = useLatest<string[]>([]);
  const pendingLate = useRef(new Set<string>());
  const [singerCount, setSingerCount] = useState(0);
  const [history, setHistory] = useState<HistoryEntryView[]>([]);
  const [activeQueue, setActiveQueue] = useState<RichOccupiedEntry[]>([]);
  const detailsGeneration = useRef(0);
  const refreshGeneration = useRef(0);
  const [playError, playErrorRef, setPlayError] = useLatest<string | null>(null);

  const byId = useMemo(() => new Map(singers.map((s) => [s.id, s])), [singers]);
  const selectedSinger = selectedSingerName(selectedIds, byId);
  const selectedSingerRef = useRef(selectedSinger);
  selectedSingerRef.current = selectedSinger;

  const loadDetails = useCallback(async (ids: string[]) => {
    const generation = ++detailsGeneration.current;
    if (ids.length === 0) {
      setHistory([]);
      setActiveQueue([]);
      return;
    }
    try {
      const lists = await Promise.all(ids.map((id) => api.getSingerHistory(id)));
      if (generation !== detailsGeneration.current) return;
      setHistory(mergeHistories(lists));
    } catch (error) {
      if (generation !== detailsGeneration.current) return;
      console.error('Error loading singer history:', error);
      setHistory([]);
    }
    setActiveQueue(activeQueueFor(rotationRef.current, ids));
  }, []);

  // Fetches the rotation, the singers and the turn on stage from the host. Refreshes may overlap
  // (Play may announce a completed turn and then a started one; adding a singer waits for a
  // refresh of its own beside the announced one): only the newest one's answers are shown. The selected singers' details follow the new rotation.
  const refresh = useCallback(async () => {
    const generation = ++refreshGeneration.current;
    try {
      const [rich, answer, onStage] = await Promise.all([
        api.getRotationRich(),
        api.getSingers(),
        api.getNowPlaying(),
      ]);
      if (generation !== refreshGeneration.current) return;
      setRotation(rich);
      const order = mergeSingerOrder(orderRef.current, answer);
      setOrder(order);
      setSingers(arrangeSingers(order, answer));
      setSingerCount(answer.length);
      setNowPlaying(onStage);
    } catch (error) {
      console.error('Refresh error:', error);
      return;
    }
    if (selectedIdsRef.current.length > 0) void loadDetails(selectedIdsRef.current);
  }, []);

  // The rotation is fetched at mount and again whenever the host says it changed, whoever
  // changed it: this window, the other window, or the audio thread at the end of a song.
  useEffect(() => {
    void refresh();
    const unlisten = events.onRotationChanged(() => void refresh());
    return () => void unlisten.then((off) => off(), () => {});
  }, []);

  const select = useCallback((ids: string[]) => {
    setSelectedIds(ids);
    void loadDetails(ids);
  }, []);

  const addSinger = useCallback(async (name: string, lateArrival: boolean) => {
    try {
      const id = await api.addSinger(name);
      if (lateArrival) pendingLate.current.add(id);
      else pendingLate.current.delete(id);
      showStatus(addedSingerStatus(name, lateArrival));
      // The new singer is selected once the list shows them, and the add field waits for both.
      await refresh();
      select([id]);
    } catch (error) {
      showStatus(errorStatus(errorText(error)));
    }
  }, []);

  const deleteSingers = useCallback(async (ids: string[], label: string) => {
    const names = ids.flatMap((id) => singersRef.current.find((s) => s.id === id)?.name ?? []);
    let message = '';
    try {
      for (const id of new Set(ids)) message = await api.deleteSinger(id);
    } catch (error) {
      showStatus(errorStatus(errorText(error)));
      return;
    }
    const removed = new Set(ids);
    setOrder(orderRef.current.filter((id) => !removed.has(id)));
    removed.forEach((id) => pendingLate.current.delete(id));
    if (selectedIdsRef.current.some((id) => removed.has(id))) select([]);
    if (removesLiveTurn(nowPlayingRef.current, label, names)) setNowPlaying(null);
    showStatus(message);
  }, []);

  const addSong = useCallback(async (song: SongChoice) => {
    const singerName = selectedSingerRef.current;
    if (singerName === '') {
      showStatus('Select a singer first');
      return;
    }
    const ids = selectedIdsRef.current;
    const late = ids.some((id) => pendingLate.current.has(id));
    const args = {
      singerName,
      songFilepath: song.filepath,
      songTitle: song.title,
      songArtist: song.artist,
    };
    try {
      const message = late
        ? await api.addLateArrivalSongRequest(args)
        : await api.addSongRequest(args);
      if (late) ids.forEach((id) => pendingLate.current.delete(id));
      showStatus(message);
    } catch (error) {
      showStatus(errorStatus(errorText(error)));
    }
  }, []);

  const requestAgain = useCallback(async (entry: HistoryEntryView) => {
    if (selectedSingerRef.current === '') {
      showStatus('Select a singer first');
      return;
    }
    let info;
    try {
      info = (await api.getSongInfoBatch([entry.song_id]))[entry.song_id];
    } catch (error) {
      showStatus(errorStatus(errorText(error)));
      return;
    }
    if (!info) {
      showStatus('Could not find song filepath in session cache');
      return;
    }
    await addSong({ filepath: info.filepath, title: info.title, artist: info.artist });
  }, []);

  const start = useCallback(async () => {
    // A turn still shown while nothing plays has ended by itself (auto-advance
    // off): complete it first, so Play moves on instead of singing it again.
    if (nowPlayingRef.current !== null) {
      try {
        await api.completeCurrent();
      } catch {
        // Nothing is playing on the host any more: there is nothing to complete.
      }
    }
    try {
      const info = await api.startPlaying();
      setNowPlaying(info);
      showStatus(startedStatus(info));
    } catch (error) {
      showStatus(errorText(error));
    }
  }, []);

  const stop = useCallback(async () => {
    try {
      await api.audioStop();
      await api.completeCurrent();
      setNowPlaying(null);
      showStatus('Song completed');
    } catch (error) {
      showStatus(errorStatus(errorText(error)));
    }
  }, []);

  // The audio thread has completed the turn and announced that; Play's start announces the next.
  const songCompleted = useCallback(async () => {
    try {
      const info = await api.startPlaying();
      setNowPlaying(info);
      showStatus(autoAdvancedStatus(info));
    } catch (error) {
      showStatus(autoAdvanceFailedStatus(errorText(error)));
      setNowPlaying(null);
    }
  }, []);

  // The transport bar's poll tells why the last song queued could not be played, or that
  // nothing failed; a new failure is also shown in the status message.
  const playFailed = useCallback((error: string | null) => {
    if (error === playErrorRef.current) return;
    setPlayError(error);
    if (error !== null) showStatus(playFailedStatus(nowPlayingRef.current, error));
  }, []);

  // Moves a request to a slot of another round; the host announces a move it made. Answers
  // whether it made it.
  const moveRequest = useCallback(async (requestId: string, round: number, slot: number) => {
    try {
      await api.moveSinger(requestId, round, slot);
    } catch (error) {
      console.error('Move singer error:', error);
      return false;
    }
    return true;
  }, []);

  const placeWaitingSinger = useCallback((draggedId: string, targetId: string) => {
    const order = placeBefore(orderRef.current, draggedId, targetId);
    if (order === null) return;
    setOrder(order);
    setSingers(arrangeSingers(order, singersRef.current));
  }, []);

  return {
    rotation,
    singers,
    nowPlaying,
    playError,
    selectedIds,
    selectedSinger,
    singerCount,
    history,
    activeQueue,
    refresh,
    select,
    addSinger,
    deleteSingers,
    addSong,
    requestAgain,
    start,
    stop,
    songCompleted,
    playFailed,
    moveRequest,
    placeWaitingSinger,
  };
}

export type Show = ReturnType<typeof useShow>;
