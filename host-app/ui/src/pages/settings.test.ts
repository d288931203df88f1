import { describe, expect, it } from 'vitest';
import { COMPLETION_OPTIONS, cooldownBadge, optionForMode, readStoredNumber, secondsBadge } from './settings';

describe('end-of-song options', () => {
  it('carry the host mode texts', () => {
    expect(COMPLETION_OPTIONS.map((o) => [o.label, o.mode])).toEqual([
      ['Wait for Host (Manual)', 'silence'],
      ['Auto-Advance to Next Singer', 'delay_then_auto_play'],
      ['Play Break Track Playlist', 'auto_crossfade_break'],
    ]);
  });

  it.each([
    ['silence', 'silence'],
    ['delay_then_auto_play', 'delay_then_auto_play'],
    ['auto_crossfade_break', 'auto_crossfade_break'],
    ['AutoAdvance', 'silence'],
    [null, 'silence'],
  ])('the answer %j selects %j', (answer, mode) => {
    expect(optionForMode(answer)).toBe(mode);
  });
});

describe('value badges', () => {
  it.each([
    [cooldownBadge(1), '1 hr'],
    [cooldownBadge(1.5), '1.5 hrs'],
    [cooldownBadge(0.5), '0.5 hrs'],
    [cooldownBadge(12), '12 hrs'],
    [secondsBadge(10), '10s'],
    [secondsBadge(2.5), '2.5s'],
  ])('%s', (text, expected) => {
    expect(text).toBe(expected);
  });
});

describe('stored numbers', () => {
  const storage = (value: string | null) => ({ getItem: () => value });
  it.each([
    [null, 3],
    ['4.5', 4.5],
    ['0', 0],
    ['', 3],
    ['abc', 3],
  ])('%j reads %s with the start value 3', (text, value) => {
    expect(readStoredNumber(storage(text), 'k', 3)).toBe(value);
  });
});
