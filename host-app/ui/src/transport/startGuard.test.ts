import { describe, expect, it } from 'vitest';
import type { AudioInfo } from '../api/types';
import { audioInfo } from '../testing/fixtures';
import { START_LIMIT_MS, StartGuard, type StageSeen } from './startGuard';

// Ann's song has ended with auto-advance off: Play was pressed on that stage.
const SEEN: StageSeen = { requestId: 'r-Ann', playback: 'finished' };
const asSeen = audioInfo({ stage_request_id: 'r-Ann', stage_playback: 'finished' });
const bobPlaying = audioInfo({ stage_request_id: 'r-Bob', stage_playback: 'playing' });
const failed = audioInfo({ play_error: 'Playback error: Unrecognized audio format' });

describe('one start at a time', () => {
  it('holds further starts until its answer, which is the newest word on the stage', () => {
    const guard = new StartGuard();
    const mark = guard.begin(0, 1, SEEN);
    guard.polled(asSeen, 2);
    expect(guard.inFlight(10)).toBe(true);
    expect(guard.answered(mark, 20)).toBe(true);
    expect(guard.inFlight(20)).toBe(false);
  });

  it.each<[string, AudioInfo, boolean]>([
    ['reads the stage it was decided on', asSeen, true],
    ['reads the started turn on stage', bobPlaying, false],
    ['reads the turn gone', audioInfo({ stage_request_id: null, stage_playback: 'finished' }), false],
    ['reads another playback of the same turn', audioInfo({ stage_request_id: 'r-Ann', stage_playback: 'stopped' }), false],
  ])('before its answer, a poll issued after it began that %s holds it', (_name, info, held) => {
    const guard = new StartGuard();
    const mark = guard.begin(0, 1, SEEN);
    guard.polled(info, 2);
    expect(guard.inFlight(10)).toBe(held);
    expect(guard.answered(mark, 20)).toBe(held); // the poll told more than the answer
  });

  it('polls issued before it began never end it, whatever they read', () => {
    const guard = new StartGuard();
    guard.begin(0, 3, SEEN);
    guard.polled(bobPlaying, 2); // an older poll answering late
    guard.polled(failed, 3);
    expect(guard.inFlight(10)).toBe(true);
  });

  it('a start decided before any poll waits for its answer', () => {
    const guard = new StartGuard();
    const mark = guard.begin(0, 0, null);
    guard.polled(bobPlaying, 1);
    expect(guard.inFlight(10)).toBe(true);
    guard.answered(mark, 20);
    expect(guard.inFlight(20)).toBe(false);
  });

  it('lapses after START_LIMIT_MS without a poll that shows the start over', () => {
    const guard = new StartGuard();
    const mark = guard.begin(1000, 1, SEEN);
    guard.polled(asSeen, 2);
    expect(guard.inFlight(1000 + START_LIMIT_MS - 1)).toBe(true);
    expect(guard.inFlight(1000 + START_LIMIT_MS)).toBe(false);
    expect(guard.answered(mark, 1000 + START_LIMIT_MS)).toBe(false);
  });

  it('the answer of a start that lapsed leaves the newer start in flight', () => {
    const guard = new StartGuard();
    const old = guard.begin(0, 1, SEEN);
    const current = guard.begin(START_LIMIT_MS, 1, SEEN);
    expect(guard.answered(old, START_LIMIT_MS + 5)).toBe(false);
    expect(guard.inFlight(START_LIMIT_MS + 10)).toBe(true);
    guard.answered(current, START_LIMIT_MS + 15);
    expect(guard.inFlight(START_LIMIT_MS + 20)).toBe(false);
  });
});
