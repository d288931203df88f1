import { describe, expect, it } from 'vitest';
import { audioInfo } from '../testing/fixtures';
import {
  completionRaised,
  durationOf,
  frameAction,
  keyText,
  playButtonAction,
  tempoText,
  timeReadout,
  volumeText,
} from './transport';

describe('time readouts', () => {
  it.each([
    [61, 0, ['1:01', null]],
    [61, 200.4, ['1:01', '/ 3:20']],
  ] as const)('position %s with length %s', (position, duration, parts) => {
    expect(timeReadout(position, duration)).toEqual(parts);
  });

  it.each([
    [null, 0],
    [audioInfo({ cdg_duration: 0 }), 0],
    [audioInfo({ cdg_duration: 180.5 }), 180.5],
  ])('duration of %j', (info, expected) => {
    expect(durationOf(info)).toBe(expected);
  });
});

describe('slider values', () => {
  it.each([
    [volumeText, 1, '100%'],
    [volumeText, 0, '0%'],
    [volumeText, 0.555, '56%'],
    [keyText, 1.5, '+1.5'],
    [keyText, 0, '0'],
    [keyText, -2, '-2'],
    [tempoText, 1, '1.00x'],
    [tempoText, 0.55, '0.55x'],
  ] as const)('%o of %s reads %s', (format, value, text) => {
    expect(format(value)).toBe(text);
  });
});

describe('poll decisions', () => {
  it.each([
    [{ has_cdg: false, state: 'playing' as const }, 'clear'],
    [{ has_cdg: true, state: 'playing' as const }, 'fetch'],
    [{ has_cdg: true, state: 'paused' as const }, 'keep'],
    [{ has_cdg: true, state: 'stopped' as const }, 'keep'],
  ])('the picture for %j: %s', (over, action) => {
    expect(frameAction(audioInfo(over))).toBe(action);
  });

  it('raises a finished song once per change of the flag to true', () => {
    let last = false;
    const raised = [true, true, false, true].map((completed) => {
      const hit = completionRaised(last, audioInfo({ song_completed: completed }));
      last = completed;
      return hit;
    });
    expect(raised).toEqual([true, false, false, true]);
  });

  it.each([
    [null, 'start'],
    [audioInfo({ state: 'stopped' }), 'start'],
    [audioInfo({ state: 'playing' }), 'pause'],
    [audioInfo({ state: 'paused' }), 'resume'],
  ])('Play/Pause in %j does %s', (info, action) => {
    expect(playButtonAction(info)).toBe(action);
  });
});
