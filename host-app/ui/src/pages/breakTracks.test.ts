import { describe, expect, it } from 'vitest';
import { moveTarget, trackLength } from './breakTracks';

describe('break track moves', () => {
  it.each([
    ['▼ on the second-to-last row', 3, 1, 5, 4],
    ['▲ on the second row', 1, -1, 5, 0],
    ['▲ on the first row', 0, -1, 5, null],
    ['▼ on the last row', 4, 1, 5, null],
    ['a single track', 0, 1, 1, null],
  ])('%s', (_name, index, delta, length, to) => {
    expect(moveTarget(index, delta, length)).toBe(to);
  });
});

it('a track without a length reads 0:00', () => {
  expect(trackLength()).toBe('0:00');
});
