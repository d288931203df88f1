import { describe, expect, it } from 'vitest';
import type { AudioInfo } from '../api/types';
import { audioInfo, nowPlaying } from '../testing/fixtures';
import { START_LIMIT_MS, StartGuard } from './startGuard';

const playing = audioInfo({ state: 'playing', is_finished: false });
const stopped = audioInfo();
const failed = audioInfo({ play_error: 'Playback error: Unrecognized audio format' });

describe('one start at a time', () => {
  it.each<[string, AudioInfo, boolean]>([
    ['playing', playing, false],
    ['paused', audioInfo({ state: 'paused' }), false],
    ['failed', failed, false],
    ['still stopped', stopped, true],
  ])('a started song holds further starts until a later poll reads it %s', (_name, info, held) => {
    const guard = new StartGuard();
    const mark = guard.begin(0, 1);
    expect(guard.inFlight(10)).toBe(true);
    guard.answered(mark, nowPlaying(['Bob'], 'Hello'), 4);
    expect(guard.inFlight(20)).toBe(true);
    guard.polled(info, 5);
    expect(guard.inFlight(30)).toBe(held);
  });

  it('polls issued before the answer never end it, whatever they read', () => {
    const guard = new StartGuard();
    const mark = guard.begin(0, 1);
    guard.polled(failed, 3); // the song before, read before the start reached the host
    expect(guard.inFlight(10)).toBe(true);
    guard.answered(mark, nowPlaying(['Bob']), 4);
    guard.polled(failed, 4);
    guard.polled(playing, 2); // an older poll answering late
    expect(guard.inFlight(20)).toBe(true);
  });

  it.each([
    ['a start that failed', null],
    ['a turn without a song', nowPlaying(['Bob'], '', false)],
  ])('%s ends it at its answer', (_name, turn) => {
    const guard = new StartGuard();
    guard.answered(guard.begin(0, 1), turn, 4);
    expect(guard.inFlight(10)).toBe(false);
  });

  it('lapses after START_LIMIT_MS without a poll that shows the song', () => {
    const guard = new StartGuard();
    guard.answered(guard.begin(1000, 1), nowPlaying(['Bob']), 4);
    expect(guard.inFlight(1000 + START_LIMIT_MS - 1)).toBe(true);
    expect(guard.inFlight(1000 + START_LIMIT_MS)).toBe(false);
  });

  it('the answer of a start that lapsed leaves the newer start in flight', () => {
    const guard = new StartGuard();
    const old = guard.begin(0, 1);
    const current = guard.begin(START_LIMIT_MS, 1);
    guard.answered(old, null, 9);
    expect(guard.inFlight(START_LIMIT_MS + 10)).toBe(true);
    guard.answered(current, null, 9);
    expect(guard.inFlight(START_LIMIT_MS + 20)).toBe(false);
  });
});
