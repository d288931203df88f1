// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { AudioInfo, NowPlayingInfo } from '../api/types';
import { installFakeBridge, type FakeBridge } from '../testing/fakeBridge';
import { audioInfo, nowPlaying } from '../testing/fixtures';
import { advance } from '../testing/mount';
import { POLL_MS, TransportModel, type TransportHooks } from './transportModel';

const stopped = audioInfo();
const playing = audioInfo({ state: 'playing', is_finished: false });
const ended = audioInfo({ song_completed: true });
const START_ANSWER_MS = 1000; // how late the host answers a start here

let bridge: FakeBridge;
let reads: AudioInfo[]; // what the next polls read, the last one again and again
let deck: TransportModel;
let close = () => {};
let hooks: { [K in keyof TransportHooks]: ReturnType<typeof vi.fn> };

/** A start the host runs at once and answers START_ANSWER_MS later. */
const lateStart = (turn: NowPlayingInfo | null = nowPlaying(['Ann'], 'First Light')) =>
  vi.fn(() => new Promise<NowPlayingInfo | null>((resolve) => setTimeout(() => resolve(turn), START_ANSWER_MS)));

function open(over: Partial<TransportHooks> = {}) {
  hooks = { onStart: lateStart(), onStop: vi.fn(), onSongCompleted: lateStart(nowPlaying(['Ben'])), onPlayError: vi.fn(), ...over } as typeof hooks;
  deck.hooks = hooks as unknown as TransportHooks;
  close = deck.open(() => {});
}

/** The polls read `infos` one each, then the last one on. */
const read = (...infos: AudioInfo[]) => (reads = infos);

beforeEach(() => {
  vi.useFakeTimers();
  reads = [stopped];
  bridge = installFakeBridge(
    {
      audio_get_info: () => (reads.length > 1 ? reads.shift()! : reads[0]),
      audio_pause: () => null,
      audio_resume: () => null,
    },
    'main',
  );
  deck = new TransportModel();
});

afterEach(() => {
  close();
  vi.useRealTimers();
});

describe('a start in flight', () => {
  it('holds further starts, and says so, until a poll after its answer shows the song', async () => {
    open();
    await advance(0);
    deck.playPause();
    expect(deck.state.starting).toBe(true);
    await advance(POLL_MS); // the host still reads stopped
    deck.playPause();
    read(playing);
    await advance(START_ANSWER_MS - POLL_MS - 10); // polls read the song before the start answered
    expect(deck.state.starting).toBe(true);
    await advance(POLL_MS + 10);
    expect(deck.state.starting).toBe(false);
    expect(hooks.onStart).toHaveBeenCalledTimes(1);
  });

  it.each([
    ['Pause', playing, 'audio_pause'],
    ['Resume', audioInfo({ state: 'paused' }), 'audio_resume'],
  ])('%s acts at once', async (_name, info, command) => {
    open();
    await advance(0);
    deck.playPause();
    read(info);
    await advance(POLL_MS);
    expect(deck.state.starting).toBe(true);
    deck.playPause();
    await advance(0);
    expect(bridge.callsOf(command)).toHaveLength(1);
    expect(hooks.onStart).toHaveBeenCalledTimes(1);
  });

  it('is over with a Stop: the next Play starts the next turn', async () => {
    open();
    await advance(0);
    deck.playPause();
    await deck.stop();
    expect(hooks.onStop).toHaveBeenCalledTimes(1);
    expect(deck.state.starting).toBe(false);
    deck.playPause();
    expect(hooks.onStart).toHaveBeenCalledTimes(2);
  });
});

describe('the end of a song while a start is in flight', () => {
  it('is kept when the started song was seen playing, and starts the next turn at the answer', async () => {
    open();
    await advance(0);
    deck.playPause();
    read(playing, playing, ended, stopped);
    await advance(START_ANSWER_MS - 10); // the song has played and ended; the start is unanswered
    expect(hooks.onSongCompleted).not.toHaveBeenCalled();
    await advance(10);
    expect(hooks.onSongCompleted).toHaveBeenCalledTimes(1);
    expect(deck.state.starting).toBe(true); // the next turn's start
    read(playing);
    await advance(2 * START_ANSWER_MS);
    expect(hooks.onSongCompleted).toHaveBeenCalledTimes(1);
    expect(deck.state.starting).toBe(false);
  });

  it('is dropped when no poll showed the started song: it was the song before', async () => {
    open();
    await advance(0);
    deck.playPause();
    read(ended, stopped, playing);
    await advance(START_ANSWER_MS + 2 * POLL_MS);
    expect(hooks.onSongCompleted).not.toHaveBeenCalled();
    expect(deck.state.starting).toBe(false);
  });

  it('is dropped with a Stop', async () => {
    open();
    await advance(0);
    deck.playPause();
    read(playing, ended, stopped);
    await advance(3 * POLL_MS);
    await deck.stop();
    await advance(START_ANSWER_MS);
    expect(hooks.onSongCompleted).not.toHaveBeenCalled();
  });
});

describe('the audio poll', () => {
  it('sends one poll at a time to a host that answers late, and goes on when it answers', async () => {
    let answer: (info: AudioInfo) => void = () => {};
    bridge.handlers.audio_get_info = () => new Promise<AudioInfo>((resolve) => (answer = resolve));
    open();
    await advance(20 * POLL_MS);
    expect(bridge.callsOf('audio_get_info')).toHaveLength(1);
    answer(playing);
    bridge.handlers.audio_get_info = () => playing;
    await advance(POLL_MS);
    expect(bridge.callsOf('audio_get_info')).toHaveLength(2);
    await advance(3 * POLL_MS);
    expect(bridge.callsOf('audio_get_info')).toHaveLength(5);
  });
});
