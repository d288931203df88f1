import { act } from 'preact/test-utils';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { installFakeBridge, type Handler } from '../testing/fakeBridge';
import { rotation } from '../testing/fixtures';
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
