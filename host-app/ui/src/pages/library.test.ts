import { describe, expect, it } from 'vitest';
import { song } from '../testing/fixtures';
import { addCode, duplicateGroups, prefsPayload, removeCode, swapCode } from './library';

describe('duplicate groups', () => {
  it('one per group id above 0, in order, named after the last', () => {
    const songs = [
      song(1, { version_group_id: 5, artist: 'A', title: 'x' }),
      song(2, { version_group_id: 0 }),
      song(3, { version_group_id: 2, artist: 'B', title: 'y' }),
      song(4, { version_group_id: 5, artist: 'A2', title: 'x2' }),
    ];
    expect(duplicateGroups(songs)).toEqual([
      { artist: 'A2', title: 'x2', version_group_id: 5 },
      { artist: 'B', title: 'y', version_group_id: 2 },
    ]);
  });

  it('a page without groups has none', () => {
    expect(duplicateGroups([song(1), song(2)])).toEqual([]);
  });
});

describe('manufacturer preference edits', () => {
  it.each([
    ['empty field', ['DK'], '', { kind: 'ignored' }],
    ['blanks only', ['DK'], '   ', { kind: 'ignored' }],
    ['trimmed and upper-cased', ['DK'], '  sc ', { kind: 'added', codes: ['DK', 'SC'] }],
    ['an existing code in other case', ['DK'], 'dk', { kind: 'exists' }],
  ])('adding: %s', (_name, codes, typed, result) => {
    expect(addCode(codes, typed)).toEqual(result);
  });

  it.each([
    ['first down', 0, 1, ['B', 'A', 'C']],
    ['last up', 2, -1, ['A', 'C', 'B']],
    ['first up', 0, -1, null],
    ['last down', 2, 1, null],
  ])('swapping: %s', (_name, index, delta, expected) => {
    expect(swapCode(['A', 'B', 'C'], index, delta)).toEqual(expected);
  });

  it('moving the first code down saves places 0 and 1', () => {
    expect(prefsPayload(swapCode(['SC', 'DK', 'CB'], 0, 1)!)).toEqual([
      ['DK', 0],
      ['SC', 1],
      ['CB', 2],
    ]);
  });

  it('removing a code renumbers the rest', () => {
    expect(prefsPayload(removeCode(['SC', 'DK', 'CB'], 1))).toEqual([
      ['SC', 0],
      ['CB', 1],
    ]);
  });
});
