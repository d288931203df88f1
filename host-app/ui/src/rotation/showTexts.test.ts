import { describe, expect, it } from 'vitest';
import { nowPlaying } from '../testing/fixtures';
import { removesLiveTurn } from './liveTurn';
import {
  addedSingerStatus,
  autoAdvanceFailedStatus,
  autoAdvancedStatus,
  singerCountBadge,
  startedStatus,
} from './showTexts';

describe('header badges', () => {
  it.each([
    [0, null],
    [1, '1 singers'],
    [12, '12 singers'],
  ])('%s singers: %s', (count, badge) => {
    expect(singerCountBadge(count)).toBe(badge);
  });
});

describe('status texts', () => {
  it.each([
    [startedStatus(nowPlaying(['Ann'], 'Jolene')), 'Now playing: Jolene'],
    [startedStatus(nowPlaying(['Ann', 'Bob'], '', false)), 'Ann + Bob — no song assigned'],
    [autoAdvancedStatus(nowPlaying(['Ann'], 'Jolene')), 'Auto-advance: Jolene'],
    [autoAdvancedStatus(nowPlaying(['Ann', 'Bob'], '', false)), 'Auto-advance: Ann + Bob — no song'],
    [addedSingerStatus('Ann', false), 'Ann added to rotation'],
    [addedSingerStatus('Ann', true), 'Ann added as late arrival — choose a song'],
    [autoAdvanceFailedStatus('no more singers in the rotation'), 'Rotation complete'],
    [autoAdvanceFailedStatus('Audio thread unavailable: sending on a closed channel'), 'Error: Audio thread unavailable: sending on a closed channel'],
  ])('%s', (text, expected) => {
    expect(text).toBe(expected);
  });
});

describe('removing the live turn', () => {
  it.each([
    ['the solo singer', nowPlaying(['Ann']), 'Ann', ['Ann'], true],
    ['a group entry', nowPlaying(['Ann', 'Bob']), 'Ann + Bob', ['Ann', 'Bob'], true],
    ['a paused singer whose label is marked', nowPlaying(['Ann']), 'Ann [PAUSED]', ['Ann'], true],
    ['another singer', nowPlaying(['Ann']), 'Cy', ['Cy'], false],
    ['nothing live', null, 'Ann', ['Ann'], false],
  ])('%s', (_name, live, label, names, expected) => {
    expect(removesLiveTurn(live, label, names)).toBe(expected);
  });
});
