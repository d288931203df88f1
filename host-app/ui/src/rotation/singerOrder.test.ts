import { describe, expect, it } from 'vitest';
import { singer } from '../testing/fixtures';
import { arrangeSingers, mergeSingerOrder, placeBefore } from './singerOrder';

describe('merging the singer order', () => {
  it.each([
    ['first answer takes the host order', [], ['a', 'b', 'c'], ['a', 'b', 'c']],
    ['the local order survives', ['c', 'a', 'b'], ['a', 'b', 'c'], ['c', 'a', 'b']],
    ['removed singers drop out', ['c', 'a', 'b'], ['a', 'b'], ['a', 'b']],
    ['new singers are appended in host order', ['b', 'a'], ['a', 'b', 'd', 'c'], ['b', 'a', 'd', 'c']],
    ['removed and new at once', ['c', 'x', 'a'], ['a', 'c', 'y'], ['c', 'a', 'y']],
    ['nobody left', ['a'], [], []],
  ])('%s', (_name, order, answer, expected) => {
    expect(mergeSingerOrder(order, answer.map((id) => singer(id)))).toEqual(expected);
  });

  it('arranges the singers in order, skipping unknown ids', () => {
    const singers = [singer('a'), singer('b')];
    expect(arrangeSingers(['b', 'zz', 'a'], singers).map((s) => s.id)).toEqual(['b', 'a']);
  });
});

describe('placing a waiting singer before another', () => {
  it.each([
    ['down the list', ['a', 'b', 'c', 'd'], 'a', 'c', ['b', 'a', 'c', 'd']],
    ['up the list', ['a', 'b', 'c', 'd'], 'd', 'b', ['a', 'd', 'b', 'c']],
    ['to the front', ['a', 'b', 'c'], 'c', 'a', ['c', 'a', 'b']],
    ['onto itself', ['a', 'b'], 'a', 'a', null],
    ['onto an id no longer listed', ['a', 'b'], 'a', 'gone', null],
    ['an id that is not a singer of the list', ['a', 'b'], 'request-1', 'b', null],
  ])('%s', (_name, order, dragged, target, expected) => {
    expect(placeBefore(order, dragged, target)).toEqual(expected);
  });
});
