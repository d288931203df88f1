import { describe, expect, it } from 'vitest';
import { singer } from '../testing/fixtures';
import { selectedSingerName, selectionKey } from './selection';

describe('selection key', () => {
  it.each([
    [[], ''],
    [['b'], 'b'],
    [['b', 'a'], 'a|b'],
    [['a', 'b', 'a'], 'a|b'],
  ])('%j has the key %j', (ids, key) => {
    expect(selectionKey(ids)).toBe(key);
  });

  it('a group selects the same thing in any order', () => {
    expect(selectionKey(['x', 'y'])).toBe(selectionKey(['y', 'x']));
  });
});

describe('selected singer name', () => {
  const byId = new Map([singer('a', 'Ann'), singer('b', 'Bob')].map((s) => [s.id, s]));
  it.each([
    [[], ''],
    [['a'], 'Ann'],
    [['b', 'a'], 'Bob + Ann'],
    [['a', 'gone'], 'Ann'],
    [['gone'], ''],
  ])('%j reads %j', (ids, name) => {
    expect(selectedSingerName(ids, byId)).toBe(name);
  });
});
