import { act } from 'preact/test-utils';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { installFakeBridge, type Handler } from '../testing/fakeBridge';
import type { NowPlayingInfo, StagePlayback } from '../api/types';
import { EMPTY, nowPlaying, occ, rotation, singer } from '../testing/fixtures';
import { mount, settle, type Mounted } from '../testing/mount';
import { installShowHost, type ShowHost } from '../testing/showHost';
import { playingRequest } from './rotationView';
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
    await act(async () => void (await show.start('stopped')));
    expect(show.state.nowPlaying?.song_title).toBe('Jolene');
    onStage = before;
    await answer(); // the fetch from before the start, whose stage is empty
    expect(show.state.nowPlaying?.song_title).toBe('Jolene');
  });
});

// Another window (or the audio thread) has changed the show since this page decided: the host
// refuses the page's call, decided on a turn or a playback that is gone, and the page fetches the
// show again, starts nothing and shows no error.
describe('a change made elsewhere', () => {
  const ann = nowPlaying(['Ann'], 'Jolene');
  const ben = nowPlaying(['Ben'], 'Hello');
  const turnCommands = ['complete_current', 'start_playing', 'audio_stop'];
  /** Another window ended Ann's turn and started Ben's. */
  const benStarted = (host: ShowHost) => {
    host.onStage = ben;
    host.audio.stage_playback = 'playing';
  };
  /** Ann's turn has just begun: its song plays, which this page's last poll had not read yet. */
  const annPlays = (host: ShowHost) => {
    host.audio.stage_playback = 'playing';
  };
  const annTurn = { requestId: ann.request_id };

  it.each<[string, NowPlayingInfo | null, StagePlayback, (h: ShowHost) => void, (s: Show) => Promise<unknown>, [string, object][], NowPlayingInfo]>([
    ['Play after the song of a turn another window has ended', ann, 'finished', benStarted, (s) => s.start('finished'),
      [['complete_current', { ...annTurn, playback: 'finished' }]], ben],
    ['Play between turns once another window has started one', null, 'stopped', benStarted, (s) => s.start('stopped'),
      [['start_playing', { betweenTurns: true, playback: 'stopped' }]], ben],
    ['Stop of a turn another window has ended', ann, 'playing', benStarted, (s) => s.stop('playing'),
      [['audio_stop', { ...annTurn, playback: 'playing' }]], ben],
    ['the start after a finished song once another window has started one', ann, 'finished', benStarted,
      (s) => s.songCompleted('finished'), [['start_playing', { betweenTurns: true, playback: 'finished' }]], ben],
    ['Play decided on a song seen over, whose turn has just begun', ann, 'stopped', annPlays, (s) => s.start('stopped'),
      [['complete_current', { ...annTurn, playback: 'stopped' }]], ann],
    ['Stop decided on a song seen over, whose turn has just begun', ann, 'stopped', annPlays, (s) => s.stop('stopped'),
      [['audio_stop', { ...annTurn, playback: 'stopped' }]], ann],
  ])('%s', async (_name, seen, playback, change, action, sent, after) => {
    const host = installShowHost('main');
    host.start = seen ?? ann;
    view = await mount(<Probe />);
    if (seen !== null) await run(() => show.start('stopped'));
    expect(show.state.nowPlaying).toEqual(seen);
    host.audio.stage_playback = playback; // the stage as this page saw it
    change(host); // not yet announced here
    host.bridge.calls.length = 0;
    statuses = [];
    expect(await run(() => action(show))).toBeFalsy();
    const turnCalls = host.bridge.calls.filter((c) => turnCommands.includes(c.command));
    expect(turnCalls.map((c) => [c.command, c.args])).toEqual(sent);
    expect(host.bridge.callsOf('get_now_playing')).toHaveLength(1);
    expect(show.state.nowPlaying).toEqual(after);
    expect(statuses).toEqual([]);
  });
});

// The host answered the start late, and the singer on stage was dragged below another meanwhile:
// the host's rotation, fetched since the start, knows where her turn stands now, and the start's
// answer (which tells where it stood) must not take her NOW mark away.
describe('a start answered after a drag of its turn', () => {
  const annAt = (position: number) => ({ ...nowPlaying(['Ann'], 'Jolene'), position });
  const annEntry = occ('r-Ann', ['ann'], ['Ann']);
  const benEntry = occ('r-Ben', ['ben'], ['Ben']);

  it.each(['after', 'while'])('keeps her NOW mark when the answer lands %s the fetch that follows the drag', async (when) => {
    const host = installShowHost('main');
    host.rotation = rotation([[annEntry, benEntry]]);
    let answer = () => {};
    host.bridge.handlers.start_playing = () =>
      new Promise((resolve) => {
        host.onStage = annAt(0);
        answer = () => resolve(annAt(0));
      });
    view = await mount(<Probe />);
    const started = show.start('stopped');
    await run(() => show.refresh()); // as the start's own announcement asks
    expect(playingRequest(show.state.rotation, show.state.nowPlaying)).toBe('r-Ann');
    // Dropped on Ben's row: her old slot is left empty and she goes in at Ben's.
    host.rotation = rotation([[EMPTY, annEntry, benEntry]]);
    host.onStage = annAt(1);
    if (when === 'after') {
      await run(() => show.refresh());
      answer();
      await run(() => started);
    } else {
      let read = () => {};
      host.bridge.handlers.get_now_playing = () => new Promise((resolve) => (read = () => resolve(host.onStage)));
      const refreshed = show.refresh();
      await settle();
      answer();
      await run(() => started);
      read();
      await run(() => refreshed);
    }
    expect(show.state.nowPlaying).toEqual(annAt(1));
    expect(playingRequest(show.state.rotation, show.state.nowPlaying)).toBe('r-Ann');
    expect(statuses).toEqual(['Now playing: Jolene']);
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
    const first = show.start('stopped');
    await settle();
    const ben = nowPlaying(['Ben'], 'Hello');
    host.bridge.handlers.start_playing = () => (host.onStage = ben);
    expect(await run(() => show.songCompleted('finished'))).toEqual(ben);
    expect(statuses).toEqual(['Auto-advance: Hello']);
    answerFirst();
    expect(await run(() => first)).toBeNull();
    expect(show.state.nowPlaying).toEqual(ben);
    expect(statuses).toEqual(['Auto-advance: Hello']);
  });
});
