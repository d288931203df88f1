// A small in-page stand-in for the host, for looking at the page without the
// native program: it keeps a rotation, a catalog and a playback clock, and
// answers the page's commands through window.corvella. Test tooling only.
// Whoever loads it first sets window.__fakeAnnounced to the commands whose
// success the host announces, from the host's command list (hostCommands.mjs).
(() => {
  if (!Array.isArray(window.__fakeAnnounced)) {
    throw new Error("fakeHost.js: window.__fakeAnnounced is not set (the host's announcing commands)");
  }
  const uuid = (n) => `${n.toString(16).padStart(8, '0')}-0000-4000-8000-000000000000`;
  let next = 1;
  const state = {
    singers: [],
    rounds: [],
    pointer: { round: 0, position: 0 },
    playing: null,
    requests: [],
    songs: [],
    prefs: [
      { id: 1, manufacturer_code: 'SC', preference_order: 0 },
      { id: 2, manufacturer_code: 'DK', preference_order: 1 },
    ],
    breakTracks: [],
    breakCursor: 0,
    audio: { state: 'stopped', start: 0, offset: 0, volume: 1, pitch: 0, tempo: 1, has_cdg: false, cdg_duration: 0, auto_advance: true, song_completed: false },
    // The stage's playback as the commands decided it, which the page's calls say they saw.
    stage: 'stopped',
    completionMode: 'silence',
    delay: 10,
    lyricsVisible: false,
  };
  const artists = ['ABBA', 'Adele', 'Bon Jovi', 'Dolly Parton', 'Queen', 'Whitney Houston', 'Toto', 'The Killers'];
  const titles = ['Dancing Queen', 'Hello', "Livin' on a Prayer", 'Jolene', 'Bohemian Rhapsody', 'I Wanna Dance with Somebody', 'Africa', 'Mr. Brightside'];
  for (let i = 0; i < 120; i++) {
    const a = artists[i % artists.length];
    const t = i < 8 ? titles[i] : `${titles[i % titles.length]} (${Math.floor(i / 8)})`;
    state.songs.push({
      id: i + 1, artist: a, title: t, manufacturer_code: i % 5 === 0 ? '' : ['SC', 'DK', 'CB'][i % 3],
      disk_number: `${8000 + i}`, track_number: `${(i % 15) + 1}`.padStart(2, '0'), filename: `${a} - ${t}.zip`,
      filepath: `Karaoke/${a} - ${t}.zip`, format: 'mp3g', cdg_path: null,
      version_group_id: i === 2 || i === 10 ? 3 : 0, is_default_version: i !== 10, play_count: 0, date_added: '2026-01-01 00:00:00',
    });
  }
  state.songs.sort((x, y) => (x.artist + x.title).localeCompare(y.artist + y.title));

  const singerName = (id) => state.singers.find((s) => s.id === id)?.name ?? 'Unknown';
  const stageName = (id) => {
    const s = state.singers.find((x) => x.id === id);
    return s ? (s.is_paused ? `${s.name} [PAUSED]` : s.name) : 'Unknown';
  };
  const position = () => {
    const a = state.audio;
    return a.state === 'playing' ? a.offset + (Date.now() - a.start) / 1000 : a.offset;
  };
  const richRotation = () => ({
    rounds: state.rounds.map((r, i) => ({
      number: i + 1,
      entries: r.map((e) => e === null ? { type: 'Empty' } : {
        type: 'Occupied', request_id: e.request_id, song_id: e.song_id, song_title: e.title, song_artist: e.artist,
        singer_ids: e.singer_ids, singer_names: e.singer_ids.map(stageName), is_group: e.singer_ids.length > 1,
      }),
    })),
    current_round: state.pointer.round,
    current_position: state.pointer.position,
  });
  const place = (singerId, song, late) => {
    let round = state.rounds.findIndex((r) => !r.some((e) => e && e.singer_ids.includes(singerId)));
    if (round < 0) { state.rounds.push([]); round = state.rounds.length - 1; }
    const entry = { request_id: uuid(next++) + 'r', song_id: uuid(next++), singer_ids: [singerId], title: song.title, artist: song.artist, filepath: song.filepath };
    if (late && round === state.rounds.length - 1 && state.rounds[round].length > 0) state.rounds[round].splice(0, 0, entry);
    else state.rounds[round].push(entry);
    state.requests.push({ ...entry, status: 'Queued', submitted_at: new Date().toISOString().replace('Z', '+00:00') });
    return `Added "${song.title}" for ${singerName(singerId)} (Round ${round + 1}, Position ${state.rounds[round].length})`;
  };
  const nextUp = () => {
    for (let r = state.pointer.round; r < state.rounds.length; r++) {
      for (let p = r === state.pointer.round ? state.pointer.position : 0; p < state.rounds[r].length; p++) {
        const e = state.rounds[r][p];
        if (e && !e.singer_ids.every((id) => state.singers.find((s) => s.id === id)?.is_paused)) return { r, p, e };
      }
    }
    return null;
  };
  const frame = () => {
    const c = document.createElement('canvas');
    c.width = 300; c.height = 216;
    const g = c.getContext('2d');
    g.fillStyle = '#001060'; g.fillRect(0, 0, 300, 216);
    g.fillStyle = '#fff'; g.font = 'bold 20px sans-serif'; g.textAlign = 'center';
    g.fillText(state.playing ? state.playing.e.title : '', 150, 90);
    g.fillStyle = '#ffd000';
    g.fillText(`verse ${Math.floor(position() / 5) + 1}`, 150, 130);
    return c.toDataURL('image/jpeg').split(',')[1];
  };

  // The turn on stage as "start_playing" answers it.
  const nowPlaying = () => {
    const { r, p, e } = state.playing;
    return { singer_names: e.singer_ids.map(singerName), song_title: e.title, song_artist: e.artist, round: r + 1, position: p, is_group: e.singer_ids.length > 1, has_file: true, request_id: e.request_id };
  };
  // As the host does, a call decided on a turn no longer on stage, or on a playback the stage
  // has left, is refused.
  const TURN_CHANGED = 'The turn on stage has changed';
  const PLAYBACK_CHANGED = 'The playback on stage has changed';
  const decidedOn = ({ requestId, betweenTurns, playback } = {}) => {
    if (requestId !== undefined && state.playing?.e.request_id !== requestId) throw TURN_CHANGED;
    if (betweenTurns === true && state.playing) throw TURN_CHANGED;
    if (playback !== undefined && playback !== state.stage) throw PLAYBACK_CHANGED;
  };
  const commands = {
    get_rotation_rich: () => richRotation(),
    get_singers: () => state.singers.map((s) => ({ ...s })),
    add_singer: ({ name }) => {
      const id = uuid(next++);
      state.singers.push({ id, name, is_paused: false });
      return id;
    },
    get_song_info_batch: ({ songIds }) => {
      const out = {};
      for (const id of songIds) {
        const r = state.requests.find((x) => x.song_id === id);
        if (r) out[id] = { filepath: r.filepath, title: r.title, artist: r.artist };
      }
      return out;
    },
    get_singer_history: ({ singerId }) => state.requests.filter((r) => r.singer_ids.includes(singerId))
      .map((r) => ({ request_id: r.request_id, song_id: r.song_id, song_title: r.title, song_artist: r.artist, status: r.status, submitted_at: r.submitted_at }))
      .sort((a, b) => (a.submitted_at < b.submitted_at ? 1 : -1)),
    delete_singer: ({ singerId }) => {
      const name = singerName(singerId);
      state.singers = state.singers.filter((s) => s.id !== singerId);
      state.rounds = state.rounds.map((r) => r.map((e) => (e && e.singer_ids.includes(singerId) ? null : e)));
      return `Removed ${name}`;
    },
    add_song_request: ({ singerName: n, songFilepath, songTitle, songArtist }) => {
      const s = state.singers.find((x) => x.name === n);
      if (!s) throw `Singer not found: ${n}`;
      return place(s.id, { filepath: songFilepath, title: songTitle, artist: songArtist }, false);
    },
    add_late_arrival_song_request: (args) => {
      const s = state.singers.find((x) => x.name === args.singerName);
      if (!s) throw `Singer not found: ${args.singerName}`;
      return place(s.id, { filepath: args.songFilepath, title: args.songTitle, artist: args.songArtist }, true);
    },
    start_playing: async (seen) => {
      // window.__startDelay (ms): a busy host that takes this long before it acts on a start.
      if (window.__startDelay) await new Promise((res) => setTimeout(res, window.__startDelay));
      decidedOn(seen);
      const up = nextUp();
      if (!up) throw 'no more singers in the rotation';
      state.pointer = { round: up.r, position: up.p };
      state.playing = up;
      const req = state.requests.find((x) => x.request_id === up.e.request_id);
      if (req) req.status = 'Playing';
      Object.assign(state.audio, { state: 'playing', start: Date.now(), offset: 0, has_cdg: true, cdg_duration: 212.4, song_completed: false });
      state.stage = 'playing';
      return nowPlaying();
    },
    get_now_playing: () => (state.playing ? nowPlaying() : null),
    complete_current: (seen) => {
      decidedOn(seen);
      if (!state.playing) throw 'no singer is currently playing';
      const { r, p, e } = state.playing;
      const req = state.requests.find((x) => x.request_id === e.request_id);
      if (req) req.status = 'Completed';
      state.rounds[r][p] = null;
      state.pointer = { round: r, position: p + 1 };
      state.playing = null;
      const up = nextUp();
      return up ? `Song completed. Next up: ${up.e.singer_ids.map(singerName).join(' + ')} (Round ${up.r + 1}, Position ${up.p + 1})` : 'Song completed. No more singers in the rotation.';
    },
    move_singer: ({ requestId, toRound, toPosition }) => {
      let moved = null;
      state.rounds = state.rounds.map((r) => r.map((e) => { if (e && e.request_id === requestId) { moved = e; return null; } return e; }));
      if (!moved) throw 'Request not found';
      const r = state.rounds[toRound - 1];
      r.splice(Math.min(toPosition, r.length), 0, moved);
      return null;
    },
    scan_library_cmd: async ({ libraryPath: folder }) => {
      window.__fakeEmit('scan-progress', { folder, found: state.songs.length, imported: 0, phase: 'importing' });
      await new Promise((res) => setTimeout(res, window.__scanDelay ?? 400));
      window.__fakeEmit('scan-progress', { folder, found: state.songs.length, imported: state.songs.length, phase: 'done' });
      return { songs_imported: state.songs.length, total_songs: state.songs.length };
    },
    search_songs_cmd: ({ query, page, pageSize }) => {
      const q = query.trim().toLowerCase();
      const all = q === '' ? state.songs : state.songs.filter((s) => `${s.artist} ${s.title}`.toLowerCase().includes(q));
      const start = (page - 1) * pageSize;
      const songs = all.slice(start, start + pageSize);
      return { songs, total_count: all.length, page, page_size: pageSize, has_more: start + songs.length < all.length };
    },
    get_song_count_cmd: () => window.__emptyCatalog ? 0 : state.songs.length,
    start_library_watcher: () => null,
    get_manufacturer_prefs_cmd: () => state.prefs.map((p) => ({ ...p })),
    set_manufacturer_prefs_cmd: ({ prefs }) => {
      state.prefs = prefs.map(([code, order], i) => ({ id: i + 1, manufacturer_code: code, preference_order: order }));
      return null;
    },
    get_song_versions_cmd: ({ versionGroupId }) => state.songs.filter((s) => s.version_group_id === versionGroupId)
      .sort((a, b) => Number(b.is_default_version) - Number(a.is_default_version) || a.id - b.id),
    set_version_default_cmd: ({ songId }) => {
      const song = state.songs.find((s) => s.id === songId);
      state.songs.forEach((s) => { if (s.version_group_id === song.version_group_id) s.is_default_version = s.id === songId; });
      return null;
    },
    audio_pause: (seen) => {
      decidedOn(seen);
      if (state.stage === 'playing') state.stage = 'paused';
      state.audio.offset = position();
      state.audio.state = 'paused';
      return null;
    },
    audio_resume: (seen) => {
      decidedOn(seen);
      if (state.stage === 'paused') state.stage = 'playing';
      state.audio.start = Date.now();
      state.audio.state = 'playing';
      return null;
    },
    audio_stop: (seen) => {
      decidedOn(seen);
      state.stage = 'stopped';
      Object.assign(state.audio, { state: 'stopped', offset: 0, has_cdg: false });
      return null;
    },
    audio_set_volume: ({ volume }) => { state.audio.volume = volume; return null; },
    audio_set_pitch: ({ semitones }) => { state.audio.pitch = semitones; return null; },
    audio_set_tempo: ({ tempo }) => { state.audio.tempo = tempo; return null; },
    audio_seek: ({ position: p }) => {
      if (state.stage === 'paused' || state.stage === 'finished') state.stage = 'playing';
      Object.assign(state.audio, { offset: p, start: Date.now(), state: 'playing' });
      return null;
    },
    audio_set_auto_advance: ({ enabled }) => { state.audio.auto_advance = enabled; return null; },
    audio_get_info: () => {
      const a = state.audio;
      const completed = a.song_completed;
      a.song_completed = false;
      return { state: a.state, position: position(), volume: a.volume, pitch: a.pitch, tempo: a.tempo, is_finished: a.state === 'stopped', has_cdg: a.has_cdg, cdg_duration: a.cdg_duration, auto_advance: a.auto_advance, song_completed: completed, play_error: null, stage_playback: state.stage, stage_request_id: state.playing?.e.request_id ?? null };
    },
    audio_get_cdg_frame: () => frame(),
    scan_break_tracks_cmd: () => {
      const added = ['Lounge One', 'Lounge Two', 'Late Night Groove', 'Smooth Interval'].map((t, i) => ({ filepath: `/music/break/${t}.mp3`, artist: ['DJ Calm', 'Quiet Band'][i % 2], title: t, format: 'MP3' }));
      state.breakTracks.push(...added);
      return added;
    },
    get_break_track_playlist: () => ({ tracks: state.breakTracks.map((t) => ({ ...t })), current_index: state.breakCursor, shuffle: false }),
    remove_break_track: ({ index }) => { state.breakTracks.splice(index, 1); return null; },
    move_break_track: ({ from, to }) => { const [t] = state.breakTracks.splice(from, 1); state.breakTracks.splice(to, 0, t); return null; },
    shuffle_break_tracks: () => { state.breakTracks.reverse(); return null; },
    play_break_track: () => {
      const t = state.breakTracks[state.breakCursor];
      if (!t) throw 'No more break tracks in playlist';
      state.breakCursor++;
      return `Playing break track: ${t.artist} - ${t.title}`;
    },
    get_completion_mode: () => state.completionMode,
    set_completion_mode: ({ mode }) => { state.completionMode = ['auto_crossfade_break', 'delay_then_auto_play'].includes(mode) ? mode : 'silence'; return null; },
    get_auto_advance_delay: () => state.delay,
    set_auto_advance_delay: ({ delaySecs }) => { state.delay = delaySecs; return null; },
    toggle_lyrics_window: () => (state.lyricsVisible = !state.lyricsVisible),
    get_lyrics_window_visible: () => state.lyricsVisible,
  };

  // The commands whose success the host announces with "rotation-changed".
  const announced = new Set(window.__fakeAnnounced);
  const listeners = new Map();
  window.__fakeEmit = (event, payload) => (listeners.get(event) ?? []).forEach((h) => h({ event, payload }));
  window.__fakeHost = state;
  window.__fakeCalls = [];
  window.__fakeFinishSong = () => {
    const wasPlaying = state.stage === 'playing';
    if (state.stage !== 'stopped') state.stage = 'finished';
    if (wasPlaying && state.audio.auto_advance && state.playing) {
      commands.complete_current();
      state.audio.song_completed = true;
      window.__fakeEmit('rotation-changed', null);
    }
    Object.assign(state.audio, { state: 'stopped' });
  };
  window.corvellaWindowLabel = window.corvellaWindowLabel ?? 'main';
  window.corvella = {
    invoke: async (command, args) => {
      window.__fakeCalls.push({ command, args });
      const handler = commands[command];
      if (!handler) throw `Command ${command} not found`;
      const value = await handler(args);
      if (announced.has(command)) window.__fakeEmit('rotation-changed', null);
      return value;
    },
    listen: async (event, handler) => {
      const list = listeners.get(event) ?? [];
      list.push(handler);
      listeners.set(event, list);
      return () => listeners.set(event, (listeners.get(event) ?? []).filter((h) => h !== handler));
    },
    pickFolder: async () => window.__folder ?? '/music/karaoke',
  };
})();
