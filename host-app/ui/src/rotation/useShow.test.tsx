import { act } from 'preact/test-utils';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { installFakeBridge, type Handler } from '../testing/fakeBridge';
import type { NowPlayingInfo } from '../api/types';
import { nowPlaying, rotation, singer } from '../testing/fixtures';
import { mount, settle, type Mounted } from '../testing/mount';
import { installShowHost } from '../testing/showHost';
import { useShow, type Show } from './useShow';

let show: Show;
let view: Mounted | null = null;
let statuses: string[] = [];

function Probe() {
  show = useShow((text) => statuses.push(text));
  return null;
}

/** Runs one action of the show to its end, with the renders it causes. */
async function run<T>(action: () => Promise<T>): Promise<T> {
  let answer: T | undefined;
  await act(async () => {
    answer = await action();
  });
  await settle();
  return answer as T;
}

afterEach(async () => {
  await view?.unmount();
  view = null;
  statuses = [];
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

// Another window (or the audio thread) has advanced the show since this page decided: the host
// refuses the page's advance, and the page fetches the show again, starts nothing and shows no
// error.
describe('a turn advanced elsewhere', () => {
  const ann = nowPlaying(['Ann'], 'Jolene');
  const ben = nowPlaying(['Ben'], 'Hello');
  const turnCommands = ['complete_current', 'start_playing', 'audio_stop'];

  it.each<[string, NowPlayingInfo | null, (s: Show) => Promise<unknown>, [string, object][]]>([
    ['Play after the song of a turn another window has ended', ann, (s) => s.start(),
      [['complete_current', { requestId: ann.request_id }]]],
    ['Play between turns once another window has started one', null, (s) => s.start(),
      [['start_playing', { betweenTurns: true }]]],
    ['Stop of a turn another window has ended', ann, (s) => s.stop(),
      [['audio_stop', { requestId: ann.request_id }]]],
    ['the start after a finished song once another window has started one', ann, (s) => s.songCompleted(),
      [['start_playing', { betweenTurns: true }]]],
  ])('%s', async (_name, seen, action, sent) => {
    const host = installShowHost('main');
    host.start = seen ?? ann;
    view = await mount(<Probe />);
    if (seen !== null) await run(() => show.start());
    expect(show.state.nowPlaying).toEqual(seen);
    host.onStage = ben; // the other window's advance, not yet announced here
    host.bridge.calls.length = 0;
    statuses = [];
    expect(await run(() => action(show))).toBeFalsy();
    const turnCalls = host.bridge.calls.filter((c) => turnCommands.includes(c.command));
    expect(turnCalls.map((c) => [c.command, c.args])).toEqual(sent);
    expect(show.state.nowPlaying).toEqual(ben);
    expect(statuses).toEqual([]);
  });
});

// A busy host may answer a start after a later one: the deck shows the later turn.
describe('the answer to a start that is no longer the current one', () => {
  it.each<[string, Handler]>([
    ['a turn', () => nowPlaying(['Ann'], 'Jolene')],
    ['a failure', () => {
      throw 'Song file not found: x.zip';
    }],
  ])('changes nothing when it is %s', async (_name, firstAnswer) => {
    const host = installShowHost('main');
    let answerFirst = () => {};
    host.bridge.handlers.start_playing = () =>
      new Promise((resolve, reject) => {
        answerFirst = () => {
          try {
            resolve(firstAnswer({}));
          } catch (error) {
            reject(error);
          }
        };
      });
    view = await mount(<Probe />);
    const first = show.start();
    await settle();
    const ben = nowPlaying(['Ben'], 'Hello');
    host.bridge.handlers.start_playing = () => (host.onStage = ben);
    expect(await run(() => show.songCompleted())).toEqual(ben);
    expect(statuses).toEqual(['Auto-advance: Hello']);
    answerFirst();
    expect(await run(() => first)).toBeNull();
    expect(show.state.nowPlaying).toEqual(ben);
    expect(statuses).toEqual(['Auto-advance: Hello']);
  });
});
