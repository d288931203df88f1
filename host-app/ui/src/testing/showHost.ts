// A scripted host for component tests of the Rotation tab.
import type { AudioInfo, NowPlayingInfo, RichRotationView, SingerView, Song } from '../api/types';
import { PLAYBACK_CHANGED, TURN_CHANGED } from '../shared/staleDecision';
import { installFakeBridge, type FakeBridge } from './fakeBridge';
import { audioInfo, rotation as makeRotation, song } from './fixtures';

export interface ShowHost {
  bridge: FakeBridge;
  singers: SingerView[];
  rotation: RichRotationView;
  audio: AudioInfo;
  songs: Song[];
  /** What the next "start_playing" answers, or the text it fails with. */
  start: NowPlayingInfo | string;
  /** The turn on stage, as "get_now_playing" answers it. */
  onStage: NowPlayingInfo | null;
}

export function installShowHost(label?: string): ShowHost {
  const host: ShowHost = {
    bridge: undefined as unknown as FakeBridge,
    singers: [],
    rotation: makeRotation([]),
    audio: audioInfo(),
    songs: [song(1, { title: 'Jolene', artist: 'Dolly Parton' })],
    start: 'no more singers in the rotation',
    onStage: null,
  };
  let nextId = 1;
  // As the host does, a call is refused once the turn or the playback it was decided on is gone.
  const decidedOn = ({ requestId, betweenTurns, playback }: Record<string, unknown>) => {
    if (requestId !== undefined && host.onStage?.request_id !== requestId) throw TURN_CHANGED;
    if (betweenTurns === true && host.onStage !== null) throw TURN_CHANGED;
    if (playback !== undefined && host.audio.stage_playback !== playback) throw PLAYBACK_CHANGED;
  };
  host.bridge = installFakeBridge(
    {
      get_rotation_rich: () => host.rotation,
      get_singers: () => host.singers.map((s) => ({ ...s })),
      add_singer: ({ name }) => {
        const id = `id-${nextId++}`;
        host.singers.push({ id, name: name as string, is_paused: false });
        return id;
      },
      delete_singer: ({ singerId }) => {
        const name = host.singers.find((s) => s.id === singerId)?.name;
        if (name !== undefined && host.onStage?.singer_names.includes(name)) host.onStage = null;
        host.singers = host.singers.filter((s) => s.id !== singerId);
        return `Removed ${singerId}`;
      },
      get_singer_history: () => [],
      add_song_request: ({ singerName }) => `Added for ${singerName}`,
      add_late_arrival_song_request: ({ singerName }) => `Late for ${singerName}`,
      start_playing: (args) => {
        decidedOn(args);
        if (typeof host.start === 'string') throw host.start;
        host.onStage = host.start;
        if (host.start.has_file) host.audio.stage_playback = 'playing';
        return host.start;
      },
      complete_current: (args) => {
        decidedOn(args);
        host.onStage = null;
        return 'Song completed. No more singers in the rotation.';
      },
      get_now_playing: () => host.onStage,
      audio_stop: (args) => {
        decidedOn(args);
        host.audio.stage_playback = 'stopped';
        return null;
      },
      audio_get_info: () => {
        const answer = { ...host.audio };
        // The audio thread completed the turn on stage when it reported the finished song, and
        // announced that.
        if (answer.song_completed) {
          host.onStage = null;
          host.bridge.emit('rotation-changed', null);
        }
        host.audio.song_completed = false;
        return answer;
      },
      audio_get_cdg_frame: () => null,
      get_song_count_cmd: () => host.songs.length,
      search_songs_cmd: ({ page, pageSize }) => ({
        songs: host.songs,
        total_count: host.songs.length,
        page,
        page_size: pageSize,
        has_more: false,
      }),
    },
    label,
  );
  return host;
}
