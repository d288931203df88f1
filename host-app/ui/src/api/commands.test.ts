import { beforeEach, describe, expect, it } from 'vitest';
import { hostCommandList, type HostArg } from '../../e2e/hostCommands.mjs';
import { installFakeBridge, type FakeBridge } from '../testing/fakeBridge';
import { api, type Api } from './commands';
import { PAGE_EVENTS, events } from './events';

const song = { singerName: 'Ann', songFilepath: 'a/b.zip', songTitle: 'T', songArtist: 'A' };

// Each wrapper and the arguments it is called with. The command it sends follows from its name,
// and the keys from the host's own list of commands.
const CASES: [keyof Api, unknown[]][] = [
  ['getRotationRich', []],
  ['getSingers', []],
  ['addSinger', ['Ann']],
  ['getSongInfoBatch', [['s1']]],
  ['getSingerHistory', ['x']],
  ['deleteSinger', ['x']],
  ['addSongRequest', [song]],
  ['addLateArrivalSongRequest', [song]],
  ['startPlaying', [{ betweenTurns: true, playback: 'finished' }]],
  ['completeCurrent', [{ requestId: 'r1', playback: 'stopped' }]],
  ['getNowPlaying', []],
  ['moveSinger', ['r', 2, 0]],
  ['scanLibrary', ['/k']],
  ['searchSongs', [' q', 2, 50]],
  ['getSongCount', []],
  ['startLibraryWatcher', ['/k']],
  ['getManufacturerPrefs', []],
  ['setManufacturerPrefs', [[['SC', 0], ['DK', 1]]]],
  ['getSongVersions', [7]],
  ['setVersionDefault', [9]],
  ['audioPause', [{ betweenTurns: true, playback: 'playing' }]],
  ['audioResume', [{ requestId: 'r1', playback: 'paused' }]],
  ['audioStop', [{ requestId: 'r1', playback: 'playing' }]],
  ['audioSetVolume', [0.5]],
  ['audioSetPitch', [-1.5]],
  ['audioSetTempo', [1.25]],
  ['audioSeek', [12.3]],
  ['audioSetAutoAdvance', [false]],
  ['audioGetInfo', []],
  ['audioGetCdgFrame', []],
  ['scanBreakTracks', ['/b']],
  ['getBreakTrackPlaylist', []],
  ['removeBreakTrack', [0]],
  ['moveBreakTrack', [3, 4]],
  ['shuffleBreakTracks', []],
  ['playBreakTrack', []],
  ['getCompletionMode', []],
  ['setCompletionMode', ['silence']],
  ['getAutoAdvanceDelay', []],
  ['setAutoAdvanceDelay', [15]],
  ['toggleLyricsWindow', []],
  ['getLyricsWindowVisible', []],
];

// The host's command list, as its command table gives it (see e2e/hostCommands.mjs).
const HOST_LIST = hostCommandList();
const HOST_COMMANDS = new Map<string, HostArg[]>(HOST_LIST.map((c) => [c.name, c.args]));

// A wrapper is named after its command: camel case, without the "_cmd" ending.
function wrapperName(command: string): string {
  return command.replace(/_cmd$/, '').replace(/_([a-z])/g, (_m, c: string) => c.toUpperCase());
}

// Whether `value` is what the host reads for an argument of `type`; an optional one may be left
// out.
function fitsHostType(type: string, value: unknown): boolean {
  if (type.startsWith('optional ')) return value === undefined || fitsHostType(type.slice(9), value);
  const isText = (v: unknown) => typeof v === 'string';
  const isInteger = (v: unknown) => Number.isInteger(v);
  switch (type) {
    case 'text':
      return isText(value);
    case 'boolean':
      return typeof value === 'boolean';
    case 'i64':
      return isInteger(value);
    case 'u32':
    case 'u16':
    case 'usize':
      return isInteger(value) && (value as number) >= 0;
    case 'f32':
    case 'f64':
      return typeof value === 'number';
    case 'playback':
      return ['playing', 'paused', 'stopped', 'finished'].includes(value as string);
    case 'list of text':
      return Array.isArray(value) && value.every(isText);
    case 'list of pairs':
      return (
        Array.isArray(value) &&
        value.every((p) => Array.isArray(p) && p.length === 2 && isText(p[0]) && isInteger(p[1]))
      );
    default:
      throw new Error(`no check for the host argument type ${type}`);
  }
}

describe('host command wrappers', () => {
  let fake: FakeBridge;
  beforeEach(() => {
    fake = installFakeBridge(new Proxy({}, { get: () => () => null }));
  });

  async function sent(wrapper: keyof Api, args: unknown[]) {
    fake.calls = [];
    await (api[wrapper] as (...a: unknown[]) => Promise<unknown>)(...args);
    expect(fake.calls).toHaveLength(1);
    return fake.calls[0];
  }

  it('each wrapper sends the command named after it', async () => {
    expect(CASES.map(([wrapper]) => wrapper).sort()).toEqual(
      Object.keys(api)
        .filter((k) => k !== 'pickFolder')
        .sort(),
    );
    for (const [wrapper, args] of CASES) {
      expect(wrapperName((await sent(wrapper, args)).command)).toBe(wrapper);
    }
  });

  describe("against the host's command list", () => {
    it.each(CASES)('%s sends a host command with exactly its keys', async (wrapper, args) => {
      const { command, args: sentArgs } = await sent(wrapper, args);
      const hostArgs = HOST_COMMANDS.get(command);
      expect(hostArgs, `${command} is a host command`).toBeDefined();
      const keys = (hostArgs ?? []).map((a) => a.key);
      // A wrapper takes the arguments in the host's order, or one object holding them all.
      const expected =
        args.length === keys.length
          ? Object.fromEntries(keys.map((key, i) => [key, args[i]]))
          : args[0];
      expect(sentArgs).toEqual(expected);
      for (const { key, type } of hostArgs ?? []) {
        expect(fitsHostType(type, sentArgs[key]), `${key} is a ${type}`).toBe(true);
      }
    });

    it('the fake bridge announces the success of the commands the host announces, alone', async () => {
      let changes = 0;
      await window.corvella.listen('rotation-changed', () => changes++);
      for (const { name, announces } of HOST_LIST) {
        changes = 0;
        await window.corvella.invoke(name, {});
        expect(changes, name).toBe(announces ? 1 : 0);
      }
      fake.handlers = {
        add_singer: () => {
          throw 'Singer name cannot be empty';
        },
      };
      changes = 0;
      await expect(window.corvella.invoke('add_singer', {})).rejects.toBe('Singer name cannot be empty');
      expect(changes).toBe(0);
    });
  });

  it('a host error text rejects the wrapper with that text', async () => {
    fake.handlers = {
      remove_break_track: () => {
        throw 'invalid args `index` for command `remove_break_track`: command remove_break_track missing required key index';
      },
    };
    await expect(api.removeBreakTrack(0)).rejects.toBe(
      'invalid args `index` for command `remove_break_track`: command remove_break_track missing required key index',
    );
  });

  it('the folder picker answers the path or null', async () => {
    expect(await api.pickFolder()).toBeNull();
    fake.folder = '/music';
    expect(await api.pickFolder()).toBe('/music');
  });
});

describe('host event subscriptions', () => {
  it('each hands its payload on until unsubscribed', async () => {
    const fake = installFakeBridge();
    const seen: unknown[] = [];
    const offs = await Promise.all([
      events.onScanProgress((p) => seen.push(p)),
      events.onLibraryFileAdded((p) => seen.push(p)),
      events.onLibraryWatcherError((p) => seen.push(p)),
      events.onRotationChanged(() => seen.push('changed')),
      events.onWindowVisibility((p) => seen.push(p)),
      events.onLibraryWaiting((p) => seen.push(p)),
      events.onLibraryCatchUp((p) => seen.push(p)),
    ]);
    PAGE_EVENTS.forEach((e, i) => fake.emit(e, { n: i }));
    expect(seen).toEqual([{ n: 0 }, { n: 1 }, { n: 2 }, 'changed', { n: 4 }, { n: 5 }, { n: 6 }]);
    offs.forEach((off) => off());
    PAGE_EVENTS.forEach((e) => expect(fake.listenerCount(e)).toBe(0));
  });
});
