// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { AudioInfo, NowPlayingInfo } from '../api/types';
import { installFakeBridge, type FakeBridge } from '../testing/fakeBridge';
import { audioInfo, nowPlaying } from '../testing/fixtures';
import { advance } from '../testing/mount';
import { POLL_MS, TransportModel, type TransportHooks } from './transportModel';

const stopped = audioInfo();
const playing = audioInfo({ state: 'playing', is_finished: false });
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
  hooks = {
    onStart: lateStart(),
    onStop: vi.fn(),
    onSongCompleted: lateStart(nowPlaying(['Ben'])),
    onPlayError: vi.fn(),
    onRefused: vi.fn(),
    ...over,
  } as typeof hooks;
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

const annPlaying = audioInfo({ stage_request_id: 'r-Ann', stage_playback: 'playing', state: 'playing', is_finished: false });
const annEnded = audioInfo({ stage_request_id: null, stage_playback: 'finished', song_completed: true });
const annGone = audioInfo({ stage_request_id: null, stage_playback: 'finished' });

describe('a start in flight', () => {
  it('holds further starts, and says so, while polls read the stage it was decided on; its answer shows the song playing', async () => {
    open();
    await advance(0);
    deck.playPause();
    expect(deck.state.starting).toBe(true);
    expect(hooks.onStart).toHaveBeenCalledWith('stopped');
    await advance(START_ANSWER_MS - 10); // a busy host: the polls still read the stage as it was
    deck.playPause();
    expect(deck.state.starting).toBe(true);
    await advance(10);
    expect(deck.state.starting).toBe(false);
    expect(deck.state.info?.stage_playback).toBe('playing'); // from the answer, before any poll
    deck.playPause(); // Pause, decided on the turn the answer put on stage
    expect(hooks.onStart).toHaveBeenCalledTimes(1);
    expect(bridge.callsOf('audio_pause')).toEqual([{ requestId: 'r-Ann', playback: 'playing' }]);
  });

  it('is over as soon as a poll shows the stage moved on, its answer still to come', async () => {
    open();
    await advance(0);
    deck.playPause();
    read(annPlaying);
    await advance(POLL_MS);
    expect(deck.state.starting).toBe(false);
    read(annGone); // another window's Stop ended her turn
    await advance(POLL_MS);
    deck.playPause();
    expect(hooks.onStart).toHaveBeenCalledTimes(2);
    expect(hooks.onStart).toHaveBeenLastCalledWith('finished');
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

describe('Pause and Resume', () => {
  it.each([
    ['Pause', annPlaying, 'audio_pause', { requestId: 'r-Ann', playback: 'playing' }],
    ['Resume', audioInfo({ stage_request_id: 'r-Ann', stage_playback: 'paused', state: 'paused' }), 'audio_resume', { requestId: 'r-Ann', playback: 'paused' }],
    ['Pause of break music', audioInfo({ stage_playback: 'playing', state: 'playing' }), 'audio_pause', { betweenTurns: true, playback: 'playing' }],
  ])('%s acts at once, decided on the stage the poll read', async (_name, info, command, seen) => {
    read(info);
    open();
    await advance(0);
    deck.playPause();
    await advance(0);
    expect(bridge.callsOf(command)).toEqual([seen]);
    expect(hooks.onStart).not.toHaveBeenCalled();
  });

  it.each([
    ['refused as decided on a stage that is gone', 'The playback on stage has changed', 1],
    ['failed otherwise', 'sending on a closed channel', 0],
  ])('%s, fetches the audio state at once, and the show only when refused', async (_name, error, refreshes) => {
    bridge.handlers.audio_pause = () => {
      throw error;
    };
    read(annPlaying);
    open();
    await advance(0);
    const polls = bridge.callsOf('audio_get_info').length;
    deck.playPause();
    await advance(0);
    expect(bridge.callsOf('audio_get_info')).toHaveLength(polls + 1);
    expect(hooks.onRefused).toHaveBeenCalledTimes(refreshes);
  });
});

describe('the end of a song while a start is in flight', () => {
  it('is held while polls read the stage as decided, and starts the next turn once the start is over', async () => {
    read(annGone);
    open();
    await advance(0);
    deck.playPause(); // decided between turns, on the finished song
    read(annEnded, annGone); // the started song has played and ended; the start is unanswered
    await advance(START_ANSWER_MS - 10);
    expect(hooks.onSongCompleted).not.toHaveBeenCalled();
    await advance(10);
    expect(hooks.onSongCompleted).toHaveBeenCalledTimes(1);
    expect(deck.state.starting).toBe(true); // the next turn's start
    expect(deck.state.info?.stage_playback).toBe('finished'); // the answer told nothing newer
  });

  it('is acted on at once once a poll has shown the start over', async () => {
    open();
    await advance(0);
    deck.playPause();
    read(annPlaying, annEnded, annGone);
    await advance(2 * POLL_MS);
    expect(hooks.onSongCompleted).toHaveBeenCalledTimes(1);
    expect(hooks.onSongCompleted).toHaveBeenCalledWith('finished');
  });

  it('is dropped with a Stop', async () => {
    read(annGone);
    open();
    await advance(0);
    deck.playPause();
    read(annEnded, annGone);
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
