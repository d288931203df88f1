import { describe, expect, it } from 'vitest';
import { history, occ, rotation } from '../testing/fixtures';
import { activeQueueFor, mergeHistories } from './singerRequests';

describe('merged history', () => {
  it('is newest first by time, fractions of a second included', () => {
    const merged = mergeHistories([
      [history('a', '2026-03-01T20:15:07+00:00')],
      [history('b', '2026-03-01T20:15:07.250+00:00'), history('c', '2026-03-01T19:00:00+00:00')],
    ]);
    expect(merged.map((h) => h.request_id)).toEqual(['b', 'a', 'c']);
  });

  it('shows a group request once although each singer returns it', () => {
    const shared = history('g', '2026-03-01T20:00:00+00:00');
    expect(mergeHistories([[shared], [{ ...shared }]]).map((h) => h.request_id)).toEqual(['g']);
  });
});

describe('active queue', () => {
  const rot = rotation([[occ('r1', ['a']), occ('r2', ['b'])], [occ('r3', ['b', 'c'])]]);
  it.each([
    [['b'], ['r2', 'r3']],
    [['c', 'a'], ['r1', 'r3']],
    [['z'], []],
  ])('%j holds %j', (ids, expected) => {
    expect(activeQueueFor(rot, ids).map((e) => e.request_id)).toEqual(expected);
  });

  it('is empty without a rotation', () => {
    expect(activeQueueFor(null, ['a'])).toEqual([]);
  });
});
