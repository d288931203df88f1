import { act } from 'preact/test-utils';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { installFakeBridge, type Handler } from '../testing/fakeBridge';
import type { NowPlayingInfo } from '../api/types';
import { nowPlaying, rotation, singer } from '../testing/fixtures';
import { mount, settle, type Mounted } from '../testing/mount';
import { useShow, type Show } from './useShow';

let show: Show;
let view: Mounted | null = null;

function Probe() {
  show = useShow(() => {});
  return null;
}

afterEach(async () => {
  await view?.unmount();
  view = null;
  vi.restoreAllMocks();
});

describe('moving a request', () => {
  it.each<[string, Handler, boolean, number]>([
    ['a move the host makes is answered true and the rotation fetched again', () => null, true, 1],
    [
      'a move the host refuses is answered false and fetches nothing',
      () => {
        throw 'Request not found';
      },
      false,
      0,
    ],
  ])('%s', async (_name, moveSinger, moved, fetches) => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const bridge = installFakeBridge({
      move_singer: moveSinger,
      get_rotation_rich: () => rotation([]),
      get_singers: () => [],
      get_now_playing: () => null,
    });
    view = await mount(<Probe />);
    bridge.calls.length = 0; // the fetch at mount is not the move's
    let answer: boolean | undefined;
    await act(async () => {
      answer = await show.moveRequest('g2', 1, 2);
    });
    await settle();
    expect(answer).toBe(moved);
    expect(bridge.callsOf('move_singer')).toEqual([{ requestId: 'g2', toRound: 1, toPosition: 2 }]);
    expect(bridge.callsOf('get_rotation_rich')).toHaveLength(fetches);
    expect(bridge.callsOf('get_singers')).toHaveLength(fetches);
  });
});

describe('refreshes the host announces', () => {
  /** A host whose reads wait until the test lets them answer, one batch at a time. */
  function heldHost(singers: () => string[], onStage: () => NowPlayingInfo | null) {
    const held: (() => void)[] = [];
    const hold = <T,>(value: () => T) => () =>
      new Promise<T>((resolve) => held.push(() => resolve(value())));
    const bridge = installFakeBridge({
      get_rotation_rich: hold(() => rotation([])),
      get_singers: hold(() => singers().map((name) => singer(name, name))),
      get_now_playing: hold(onStage),
      start_playing: () => nowPlaying(['Ann'], 'Jolene'),
    });
    const answer = async () => {
      held.splice(0).forEach((release) => release());
      await settle();
    };
    return { bridge, answer };
  }

  it('a burst while a refresh is out costs one more refresh, which shows the newest show', async () => {
    let names = ['Ann'];
    const { bridge, answer } = heldHost(() => names, () => null);
    view = await mount(<Probe />);
    for (let i = 0; i < 2000; i++) {
      names = [...names, `Singer ${i}`];
      bridge.emit('rotation-changed', null);
    }
    await answer(); // the fetch at mount
    await answer(); // the one that waited behind it
    await answer();
    for (const read of ['get_rotation_rich', 'get_singers', 'get_now_playing']) {
      expect(bridge.callsOf(read)).toHaveLength(2);
    }
    expect(show.state.singerCount).toBe(2001);
  });

  it('a turn started while a refresh is out stays on stage when that refresh answers', async () => {
    let onStage: NowPlayingInfo | null = null;
    const { answer } = heldHost(() => [], () => onStage);
    view = await mount(<Probe />); // its fetch reads the stage before the start
    const before = onStage;
    onStage = nowPlaying(['Ann'], 'Jolene');
    await act(async () => void (await show.start()));
    expect(show.state.nowPlaying?.song_title).toBe('Jolene');
    onStage = before;
    await answer(); // the fetch from before the start, whose stage is empty
    expect(show.state.nowPlaying?.song_title).toBe('Jolene');
  });
});
