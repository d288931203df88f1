import { describe, expect, it } from 'vitest';
import type { NowPlayingInfo } from '../api/types';
import { EMPTY, nowPlaying, occ, rotation, singer } from '../testing/fixtures';
import { applyLocalMove, drawnRounds, playingRequest, removalTargetFor, waitingSingers } from './rotationView';

describe('waiting singers', () => {
  it('are the singers, in order, without a request in any round', () => {
    const rot = rotation([[occ('r1', ['b']), EMPTY], [occ('r2', ['d', 'e'])]]);
    const singers = ['e', 'a', 'b', 'c', 'd'].map((id) => singer(id));
    expect(waitingSingers(singers, rot).map((s) => s.id)).toEqual(['a', 'c']);
  });

  it('a singer whose only slot was sung (now Empty) waits again', () => {
    expect(waitingSingers([singer('a')], rotation([[EMPTY]])).map((s) => s.id)).toEqual(['a']);
  });

  it('everyone waits without a rotation', () => {
    expect(waitingSingers([singer('a')], null)).toHaveLength(1);
  });
});

describe('drawn rounds', () => {
  it('skip rounds of Empty slots and number rows by slot', () => {
    const rot = rotation([[occ('r1', ['a']), EMPTY, occ('r2', ['b'])], [EMPTY, EMPTY], [occ('r3', ['c'])]], 0, 2);
    const drawn = drawnRounds(rot, 'r2');
    expect(drawn.map((r) => r.number)).toEqual([1, 3]);
    expect(drawn[0].entries.map((e) => [e.entry.request_id, e.slot + 1, e.playing])).toEqual([
      ['r1', 1, false],
      ['r2', 3, true],
    ]);
  });
});

describe('the playing entry', () => {
  // Round 1 holds r1 and r2 after an Empty slot; round 2 holds r3. The pointer is on slot 0.
  const rot = rotation([[EMPTY, occ('r1', ['a']), occ('r2', ['b'])], [occ('r3', ['c'])]], 0, 1);
  const onStage = (round: number, position: number): NowPlayingInfo => ({ ...nowPlaying(['A']), round, position });
  it.each<[string, NowPlayingInfo | null, string | null]>([
    ['without a turn on stage, the entry at the pointer', null, 'r1'],
    ['the turn on stage at the pointer', onStage(1, 1), 'r1'],
    ['the turn on stage, dragged away from the pointer', onStage(2, 0), 'r3'],
    ['a turn whose slot is empty: the pointer', onStage(1, 0), 'r1'],
  ])('%s', (_name, turn, request) => {
    expect(playingRequest(rot, turn)).toBe(request);
  });

  it('is none when the pointer stands on an Empty slot and nothing is on stage', () => {
    expect(playingRequest(rotation([[EMPTY, occ('r1', ['a'])]], 0, 0), null)).toBeNull();
  });
});

describe('local move of a request', () => {
  const base = () =>
    rotation([
      [occ('a', ['1']), occ('b', ['2']), occ('c', ['3'])],
      [occ('d', ['4']), occ('e', ['5'])],
    ]);
  const layout = (rot: ReturnType<typeof base>) =>
    rot.rounds.map((r) => r.entries.map((e) => (e.type === 'Occupied' ? e.request_id : '-')).join(''));

  it.each([
    ['to another round, before its entry', 'a', 2, 1, ['-bc', 'dae']],
    ['within a round, to an earlier slot', 'c', 1, 0, ['cab-', 'de']],
    ['within a round, to a later slot', 'a', 1, 2, ['-bac', 'de']],
    ['past the last slot goes to the end', 'b', 2, 9, ['a-c', 'deb']],
  ])('%s', (_name, requestId, toRound, toPosition, expected) => {
    expect(layout(applyLocalMove(base(), requestId, toRound, toPosition))).toEqual(expected);
  });

  it('an unknown request or round changes nothing', () => {
    const rot = base();
    expect(applyLocalMove(rot, 'zz', 1, 0)).toBe(rot);
    expect(applyLocalMove(rot, 'a', 7, 0)).toBe(rot);
  });
});

describe('removal target of the Delete key', () => {
  const rot = rotation([
    [occ('r1', ['x']), occ('g1', ['a', 'b'], ['Ann', 'Bob'])],
    [occ('g2', ['b', 'a'], ['Bob', 'Ann'])],
  ]);
  const waiting = [singer('w', 'Wes')];
  it.each([
    ['nothing selected', [], null],
    ['a waiting singer', ['w'], { ids: ['w'], label: 'Wes' }],
    ['a solo entry', ['x'], { ids: ['x'], label: 'x' }],
    ['a group, first matching entry', ['b', 'a'], { ids: ['a', 'b'], label: 'Ann + Bob' }],
    ['part of a group matches nothing', ['a'], null],
  ])('%s', (_name, ids, expected) => {
    expect(removalTargetFor(ids, waiting, rot)).toEqual(expected);
  });
});
