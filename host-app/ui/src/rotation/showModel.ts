// The show as the Rotation tab's parts share it (the rotation, the singers in the host's own
// order, the selection and its details, the turn on stage and why its song could not play) and
// the actions that change it: the components call these, never the rotation's commands
// themselves. The host says "rotation-changed" after every command that changed the show and
// after an auto-advance; the rotation is fetched again on that, so the actions themselves fetch
// it only where they must wait for it. Fetches that events ask for are coalesced: a burst of
// events costs a few fetches, which leaves the host free for the audio poll and the controls.
//
// A plain object that AppShell keeps for its whole life (it survives tab switches); `useShow` is
// its view. Async actions read the model's latest state, never a render's copy. Each change
// replaces `state` with a new object and tells the view.
import { errorText } from '../api/bridge';
import { api } from '../api/commands';
import { events } from '../api/events';
import { Coalesced } from '../shared/coalesced';
import type {
  HistoryEntryView,
  NowPlayingInfo,
  RichOccupiedEntry,
  RichRotationView,
  SingerView,
  SongChoice,
  StagePlayback,
} from '../api/types';
import { isStaleDecision } from '../shared/staleDecision';
import { removesLiveTurn } from './liveTurn';
import { holdsRequest } from './rotationView';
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

export interface ShowState {
  readonly rotation: RichRotationView | null;
  /** The singers of the last answer, in the host's own order. */
  readonly singers: SingerView[];
  readonly singerCount: number;
  /** The turn on stage, as the host last told it. */
  readonly nowPlaying: NowPlayingInfo | null;
  /** Why the last song queued could not be played, as the audio poll last read it. */
  readonly playError: string | null;
  readonly selectedIds: string[];
  /** The selected singers' names joined by " + "; empty without a selection. */
  readonly selectedSinger: string;
  readonly history: HistoryEntryView[];
  readonly activeQueue: RichOccupiedEntry[];
}

const START: ShowState = {
  rotation: null,
  singers: [],
  singerCount: 0,
  nowPlaying: null,
  playError: null,
  selectedIds: [],
  selectedSinger: '',
  history: [],
  activeQueue: [],
};

export class ShowModel {
  private current: ShowState = START;
  private onChange: () => void = () => {};
  private order: string[] = [];
  private readonly pendingLate = new Set<string>();
  private readonly refreshes = new Coalesced(() => this.fetchShow());
  /** Reloads of the selection's details after refreshes; a new selection loads at once. */
  private readonly detailReloads = new Coalesced(() => this.loadDetails(this.current.selectedIds));
  private detailsGeneration = 0;
  /** The number of the last fetch of the show started, and of the one whose answers were shown
   *  last (fetches never overlap). */
  private refreshGeneration = 0;
  private refreshShown = 0;
  /** How many times `nowPlaying` was set: a fetch that saw it set meanwhile keeps it. */
  private stageWrites = 0;
  /** The text of the last start's failure, shown already; null after a start that succeeded. */
  private startFailure: string | null = null;
  /** The number of the last start sent, or ended by a Stop: the answer to an earlier one is no
   *  longer the current start's, and changes nothing. */
  private startsSent = 0;

  constructor(private readonly showStatus: (text: string) => void) {}

  get state(): ShowState {
    return this.current;
  }

  /** Fetches the show and follows the host's "rotation-changed" from then on, telling
   *  `onChange` of every change; answers the function that stops it. */
  open(onChange: () => void): () => void {
    this.onChange = onChange;
    void this.refresh();
    const unlisten = events.onRotationChanged(() => void this.refresh());
    return () => {
      this.onChange = () => {};
      void unlisten.then(
        (off) => off(),
        () => {},
      );
    };
  }

  private update(change: Partial<ShowState>): void {
    const next = { ...this.current, ...change };
    if ('nowPlaying' in change) this.stageWrites++;
    if (change.selectedIds !== undefined || change.singers !== undefined) {
      const byId = new Map(next.singers.map((s) => [s.id, s]));
      next.selectedSinger = selectedSingerName(next.selectedIds, byId);
    }
    this.current = next;
    this.onChange();
  }

  /** Loads the details of the singers `ids`; only the newest load's answer is shown. */
  private async loadDetails(ids: readonly string[]): Promise<void> {
    const generation = ++this.detailsGeneration;
    if (ids.length === 0) {
      this.update({ history: [], activeQueue: [] });
      return;
    }
    try {
      const lists = await Promise.all(ids.map((id) => api.getSingerHistory(id)));
      if (generation !== this.detailsGeneration) return;
      this.update({ history: mergeHistories(lists) });
    } catch (error) {
      if (generation !== this.detailsGeneration) return;
      console.error('Error loading singer history:', error);
      this.update({ history: [] });
    }
    this.update({ activeQueue: activeQueueFor(this.current.rotation, ids) });
  }

  /** Fetches the rotation, the singers and the turn on stage, coalesced with the other refreshes
   *  asked for meanwhile; answers once a fetch that started after the call has been shown.
   *  Fetches never overlap, so the last one to answer is the newest. The selected singers'
   *  details follow the new rotation. */
  readonly refresh = (): Promise<void> => this.refreshes.request();

  private async fetchShow(): Promise<void> {
    const generation = ++this.refreshGeneration;
    const stageWrites = this.stageWrites;
    try {
      const [rich, answer, onStage] = await Promise.all([
        api.getRotationRich(),
        api.getSingers(),
        api.getNowPlaying(),
      ]);
      this.refreshShown = generation;
      this.order = mergeSingerOrder(this.order, answer);
      this.update({
        rotation: rich,
        singers: arrangeSingers(this.order, answer),
        singerCount: answer.length,
        ...(this.takesStage(onStage, stageWrites) ? { nowPlaying: onStage } : {}),
      });
    } catch (error) {
      console.error('Refresh error:', error);
      return;
    }
    if (this.current.selectedIds.length > 0) void this.detailReloads.request();
  }

  /** Whether a fetch started when `nowPlaying` had been set `stageWrites` times shows its word
   *  on the turn on stage, `onStage`. A turn started or ended here while the fetch was out is
   *  newer than its word on it; but a fetch that shows that same turn on stage read it after it
   *  began, and knows better where it stands (a drag may have moved it). */
  private takesStage(onStage: NowPlayingInfo | null, stageWrites: number): boolean {
    if (stageWrites === this.stageWrites) return true;
    return onStage !== null && onStage.request_id === this.current.nowPlaying?.request_id;
  }

  readonly select = (ids: string[]): void => {
    this.update({ selectedIds: ids });
    void this.loadDetails(ids);
  };

  readonly addSinger = async (name: string, lateArrival: boolean): Promise<void> => {
    try {
      const id = await api.addSinger(name);
      if (lateArrival) this.pendingLate.add(id);
      else this.pendingLate.delete(id);
      this.showStatus(addedSingerStatus(name, lateArrival));
      // The new singer is selected once the list shows them, and the add field waits for both.
      await this.refresh();
      this.select([id]);
    } catch (error) {
      this.showStatus(errorStatus(errorText(error)));
    }
  };

  readonly deleteSingers = async (ids: readonly string[], label: string): Promise<void> => {
    const names = ids.flatMap((id) => this.current.singers.find((s) => s.id === id)?.name ?? []);
    let message = '';
    try {
      for (const id of new Set(ids)) message = await api.deleteSinger(id);
    } catch (error) {
      this.showStatus(errorStatus(errorText(error)));
      return;
    }
    const removed = new Set(ids);
    this.order = this.order.filter((id) => !removed.has(id));
    removed.forEach((id) => this.pendingLate.delete(id));
    if (this.current.selectedIds.some((id) => removed.has(id))) this.select([]);
    if (removesLiveTurn(this.current.nowPlaying, label, names)) this.update({ nowPlaying: null });
    this.showStatus(message);
  };

  readonly addSong = async (song: SongChoice): Promise<void> => {
    const singerName = this.current.selectedSinger;
    if (singerName === '') {
      this.showStatus('Select a singer first');
      return;
    }
    const ids = this.current.selectedIds;
    const late = ids.some((id) => this.pendingLate.has(id));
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
      if (late) ids.forEach((id) => this.pendingLate.delete(id));
      this.showStatus(message);
    } catch (error) {
      this.showStatus(errorStatus(errorText(error)));
    }
  };

  readonly requestAgain = async (entry: HistoryEntryView): Promise<void> => {
    if (this.current.selectedSinger === '') {
      this.showStatus('Select a singer first');
      return;
    }
    let info;
    try {
      info = (await api.getSongInfoBatch([entry.song_id]))[entry.song_id];
    } catch (error) {
      this.showStatus(errorStatus(errorText(error)));
      return;
    }
    if (!info) {
      this.showStatus('Could not find song filepath in session cache');
      return;
    }
    await this.addSong({ filepath: info.filepath, title: info.title, artist: info.artist });
  };

  /** Starts the next turn, decided on the stage's playback `playback` as the deck showed it;
   *  answers the turn, or null when none started. A turn still on stage while nothing plays has
   *  ended by itself (auto-advance off) or its song could not be played: it is ended first (the
   *  host tells the two apart), so Play moves on instead of singing it again. The host refuses
   *  both steps once the turn on stage is not the one this page saw, or its playback not the one
   *  the deck showed: another window, or the audio thread, has changed the show already (the
   *  turn this page saw end may have begun meanwhile). The Play button never calls this while
   *  its last start is in flight. */
  readonly start = async (playback: StagePlayback): Promise<NowPlayingInfo | null> => {
    const onStage = this.current.nowPlaying;
    if (onStage !== null) {
      try {
        await api.completeCurrent({ requestId: onStage.request_id, playback });
      } catch (error) {
        if (!this.decidedOnStale(error)) this.showStatus(errorStatus(errorText(error)));
        return null;
      }
    }
    return this.startBetweenTurns(
      playback,
      (info) => {
        this.startFailure = null;
        this.showStatus(startedStatus(info));
      },
      (error) => {
        this.startFailure = error;
        this.showStatus(error);
      },
    );
  };

  /** Stops the song on stage, decided on the playback `playback` shown, and ends its turn; a
   *  start still unanswered is over with it. */
  readonly stop = async (playback: StagePlayback): Promise<void> => {
    const onStage = this.current.nowPlaying;
    if (onStage === null) return;
    try {
      await api.audioStop({ requestId: onStage.request_id, playback });
      await api.completeCurrent({ requestId: onStage.request_id, playback: 'stopped' });
    } catch (error) {
      if (!this.decidedOnStale(error)) this.showStatus(errorStatus(errorText(error)));
      return;
    }
    this.startsSent++;
    this.update({ nowPlaying: null });
    this.showStatus('Song completed');
  };

  /** The audio thread has completed the turn and announced that; this starts the next one,
   *  decided on the playback the poll that told it read, and answers it, or null when none
   *  started. */
  readonly songCompleted = (playback: StagePlayback): Promise<NowPlayingInfo | null> =>
    this.startBetweenTurns(
      playback,
      (info) => this.showStatus(autoAdvancedStatus(info)),
      (error) => {
        this.showStatus(autoAdvanceFailedStatus(error));
        this.update({ nowPlaying: null });
      },
    );

  /** Sends a start decided with no turn on stage and the playback `playback`. The answer of the
   *  current start goes to `shown` once the deck shows its turn, or its failure to `failed`;
   *  answers the turn shown, or null. A start refused because the stage has changed was made
   *  elsewhere: the show is fetched again and nothing else happens. */
  private async startBetweenTurns(
    playback: StagePlayback,
    shown: (info: NowPlayingInfo) => void,
    failed: (error: string) => void,
  ): Promise<NowPlayingInfo | null> {
    const start = ++this.startsSent;
    const refreshesBefore = this.refreshGeneration;
    try {
      const info = await api.startPlaying({ betweenTurns: true, playback });
      if (!this.started(info, start, refreshesBefore)) return null;
      shown(info);
      return info;
    } catch (error) {
      if (!this.decidedOnStale(error) && start === this.startsSent) failed(errorText(error));
      return null;
    }
  }

  /** Shows the turn that the start numbered `start` answered, unless that start is no longer
   *  the current one (a later start, or a Stop, was made since), or its turn has ended already:
   *  a refresh issued after the start was sent (the `refreshesBefore`th being the last one
   *  before) shows another turn on stage, or none, and the rotation without its request. A busy
   *  host may answer a start after its song has ended, and after the next start. Such a refresh
   *  that shows the turn on stage knows better where it stands (a drag may have moved it since
   *  the start), and keeps its word on that. Answers whether the turn was shown. */
  private started(info: NowPlayingInfo, start: number, refreshesBefore: number): boolean {
    if (start !== this.startsSent) return false;
    const { rotation, nowPlaying } = this.current;
    const fresher = this.refreshShown > refreshesBefore;
    const sameTurn = nowPlaying?.request_id === info.request_id;
    if (fresher && !sameTurn && !holdsRequest(rotation, info.request_id)) return false;
    this.update({ nowPlaying: fresher && sameTurn ? nowPlaying : info });
    return true;
  }

  /** Whether `error` is the host's refusal of a call decided on a turn or a playback that is no
   *  longer on stage: someone else has changed the show. The show is then fetched again. */
  private decidedOnStale(error: unknown): boolean {
    if (!isStaleDecision(error)) return false;
    void this.refresh();
    return true;
  }

  /** Each audio poll's word on the last song queued: why it could not be played, or null. A
   *  new failure is also shown in the status message, unless a start's failure said it. */
  readonly playFailed = (error: string | null): void => {
    if (error === this.current.playError) return;
    this.update({ playError: error });
    if (error !== null && error !== this.startFailure) {
      this.showStatus(playFailedStatus(this.current.nowPlaying, error));
    }
  };

  /** Moves a request to a slot of another round; the host announces a move it made. Answers
   *  whether it made it. */
  readonly moveRequest = async (
    requestId: string,
    round: number,
    slot: number,
  ): Promise<boolean> => {
    try {
      await api.moveSinger(requestId, round, slot);
    } catch (error) {
      console.error('Move singer error:', error);
      return false;
    }
    return true;
  };

  readonly placeWaitingSinger = (draggedId: string, targetId: string): void => {
    const order = placeBefore(this.order, draggedId, targetId);
    if (order === null) return;
    this.order = order;
    this.update({ singers: arrangeSingers(order, this.current.singers) });
  };
}
