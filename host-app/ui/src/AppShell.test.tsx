import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { NowPlayingInfo } from './api/types';
import { AppShell } from './AppShell';
import { START_LIMIT_MS } from './transport/startGuard';
import { EMPTY, audioInfo, nowPlaying, occ, rotation } from './testing/fixtures';
import { advance, byText, click, mount, typeInto, type Mounted } from './testing/mount';
import { installShowHost, type ShowHost } from './testing/showHost';

const status = (root: HTMLElement) => root.querySelector('.status-message')?.textContent ?? null;
const live = (root: HTMLElement) => byText(root, '● LIVE') !== undefined;

async function addSinger(root: HTMLElement, name: string, late = false) {
  await typeInto(root.querySelector('.add-singer-field'), name);
  if (late) await click(root.querySelector('.late-arrival input')!);
  await click(root.querySelector('.add-singer-button')!);
}

let host: ShowHost;
let app: Mounted | null = null;

beforeEach(() => {
  vi.useFakeTimers();
  host = installShowHost('main');
});

afterEach(async () => {
  await app?.unmount();
  app = null;
  vi.useRealTimers();
});

describe('header and status message', () => {
  it('counts singers; a status clears after 4 s', async () => {
    app = await mount(<AppShell />);
    const { root } = app;
    expect(root.querySelector('.badge')).toBeNull();
    await addSinger(root, '  Ann ');
    expect(host.bridge.callsOf('add_singer')).toEqual([{ name: 'Ann' }]);
    expect(byText(root, '1 singers')).toBeDefined();
    expect(status(root)).toBe('Ann added to rotation');
    await advance(3999);
    expect(status(root)).toBe('Ann added to rotation');
    await advance(1);
    expect(status(root)).toBeNull();
  });

  it('a second text within 4 s replaces the first for 4 s', async () => {
    app = await mount(<AppShell />);
    const { root } = app;
    await addSinger(root, 'Ann');
    await advance(3000);
    await addSinger(root, 'Bob', true);
    expect(status(root)).toBe('Bob added as late arrival — choose a song');
    await advance(3999);
    expect(status(root)).toBe('Bob added as late arrival — choose a song');
    await advance(1);
    expect(status(root)).toBeNull();
  });

  it('marks the open tab as the current page', async () => {
    app = await mount(<AppShell />);
    const tab = (label: string) => byText(app!.root, label, 'button')!;
    expect(tab('Rotation').getAttribute('aria-current')).toBe('page');
    await click(tab('Settings'));
    expect(tab('Settings').getAttribute('aria-current')).toBe('page');
    expect(tab('Rotation').getAttribute('aria-current')).toBeNull();
    expect(byText(app.root, 'Host Preferences & Settings')).toBeDefined();
  });
});

describe('requests', () => {
  it('a late arrival makes its first request late and later ones ordinary', async () => {
    app = await mount(<AppShell />);
    const { root } = app;
    await addSinger(root, 'Cy', true);
    const addButton = () => root.querySelector<HTMLButtonElement>('.result-row .add-button')!;
    await click(addButton());
    await click(addButton());
    expect(host.bridge.callsOf('add_late_arrival_song_request')).toEqual([
      { singerName: 'Cy', songFilepath: 'dir/song1.zip', songTitle: 'Jolene', songArtist: 'Dolly Parton' },
    ]);
    expect(host.bridge.callsOf('add_song_request')).toHaveLength(1);
    expect(status(root)).toBe('Added for Cy');
  });

  it('without a selection, Add asks for a singer and sends nothing', async () => {
    app = await mount(<AppShell />);
    await click(app.root.querySelector('.result-row .add-button')!);
    expect(status(app.root)).toBe('Select a singer first');
    expect(host.bridge.callsOf('add_song_request')).toEqual([]);
  });
});

describe('turns', () => {
  it('Play with nobody left shows the host text alone and changes nothing', async () => {
    app = await mount(<AppShell />);
    await click(app.root.querySelector('.play-button')!);
    expect(status(app.root)).toBe('no more singers in the rotation');
    expect(live(app.root)).toBe(false);
  });

  it('Play after a song ended completes that turn, then starts the next', async () => {
    host.start = nowPlaying(['Ann'], 'Jolene');
    app = await mount(<AppShell />);
    await click(app.root.querySelector('.play-button')!);
    expect(status(app.root)).toBe('Now playing: Jolene');
    expect(live(app.root)).toBe(true);
    host.audio = audioInfo({ state: 'playing', is_finished: false, auto_advance: false });
    await advance(150);
    host.bridge.calls.length = 0;
    host.audio = audioInfo({ state: 'stopped', is_finished: true, auto_advance: false });
    await advance(150);
    host.start = nowPlaying(['Bob'], 'Hello');
    await click(app.root.querySelector('.play-button')!);
    const turnCalls = host.bridge.calls.map((c) => c.command).filter((c) => c === 'complete_current' || c === 'start_playing');
    expect(turnCalls).toEqual(['complete_current', 'start_playing']);
    expect(status(app.root)).toBe('Now playing: Hello');
  });

  it.each([
    ['a next singer', nowPlaying(['Bob'], 'Hello'), 'Auto-advance: Hello', true],
    ['a turn without a song', nowPlaying(['Bob', 'Cy'], '', false), 'Auto-advance: Bob + Cy — no song', true],
    ['nobody left', 'no more singers in the rotation', 'Rotation complete', false],
    ['a failure', 'Song file not found: x.zip', 'Error: Song file not found: x.zip', false],
  ])('a finished song in the main window with %s', async (_name, start, text, isLive) => {
    host.start = nowPlaying(['Ann'], 'Jolene');
    app = await mount(<AppShell />);
    await click(app.root.querySelector('.play-button')!);
    host.audio = audioInfo({ state: 'playing', is_finished: false });
    await advance(150);
    host.start = start;
    host.audio = audioInfo({ state: 'stopped', song_completed: true });
    await advance(150);
    expect(status(app.root)).toBe(text);
    expect(live(app.root)).toBe(isLive);
    expect(host.bridge.callsOf('start_playing')).toHaveLength(2);
  });

  // The first press ends Ann's turn, whose song ended by itself, and starts Bob's; the host's
  // state still reads stopped when the second press comes. Bob's turn is not ended unsung.
  it.each([0, 30, 100])('two presses of Play %i ms apart start the next singer once', async (gap) => {
    host.start = nowPlaying(['Ann'], 'Jolene');
    app = await mount(<AppShell />);
    await click(app.root.querySelector('.play-button')!);
    host.audio = audioInfo({ state: 'playing', is_finished: false, auto_advance: false });
    await advance(150);
    host.audio = audioInfo({ auto_advance: false });
    await advance(150);
    host.bridge.calls.length = 0;
    host.start = nowPlaying(['Bob'], 'Hello');
    await click(app.root.querySelector('.play-button')!);
    await advance(gap);
    await click(app.root.querySelector('.play-button')!);
    const turnCalls = host.bridge.calls.map((c) => c.command).filter((c) => c === 'complete_current' || c === 'start_playing');
    expect(turnCalls).toEqual(['complete_current', 'start_playing']);
    expect(status(app.root)).toBe('Now playing: Hello');
  });

  it('a start without an audio thread says why once, and the deck keeps saying it', async () => {
    const gone = 'Audio thread unavailable: sending on a closed channel';
    host.start = gone;
    host.bridge.handlers.start_playing = () => {
      host.audio = audioInfo({ play_error: gone });
      throw gone;
    };
    app = await mount(<AppShell />);
    await click(app.root.querySelector('.play-button')!);
    await advance(150);
    expect(status(app.root)).toBe(gone);
    expect(app.root.querySelector('.now-artist.failed')?.textContent).toBe(`Could not play: ${gone}`);
    await advance(5000);
    expect(status(app.root)).toBeNull();
    expect(app.root.querySelector('.now-artist.failed')?.textContent).toBe(`Could not play: ${gone}`);
    expect(live(app.root)).toBe(false);
  });

  // A busy host starts a song at once, announces it, and answers the start a second later: by
  // then Ann's two-poll song has played and ended, and the audio thread has completed her turn.
  // The polls showed her start over on the host, so the end of her song starts Ben's turn at once.
  const annPlaying = () => audioInfo({ state: 'playing', is_finished: false, stage_request_id: 'r1', stage_playback: 'playing' });
  const annCompleted = () => audioInfo({ song_completed: true, stage_playback: 'finished' });

  it('a start answered after its song ended starts the next turn then, and never shows the finished one again', async () => {
    const lateStart = (turn: NowPlayingInfo) => () => {
      host.onStage = turn;
      host.bridge.emit('rotation-changed', null);
      return new Promise((resolve) => setTimeout(() => resolve(turn), 1000));
    };
    host.rotation = rotation([[occ('r1', ['a'], ['Ann']), occ('r2', ['b'], ['Ben'])]]);
    host.bridge.handlers.start_playing = lateStart(nowPlaying(['Ann'], 'First Light', true, 'r1'));
    app = await mount(<AppShell />);
    await click(app.root.querySelector('.play-button')!);
    host.audio = annPlaying();
    await advance(300);
    expect(app.root.querySelector('.now-title')?.textContent).toBe('First Light');
    host.onStage = null;
    host.rotation = rotation([[EMPTY, occ('r2', ['b'], ['Ben'])]], 0, 1);
    host.bridge.handlers.start_playing = lateStart({ ...nowPlaying(['Ben'], 'Second Wind', true, 'r2'), position: 1 });
    host.audio = annCompleted();
    await advance(150);
    expect(host.bridge.callsOf('start_playing')).toEqual([
      { betweenTurns: true, playback: 'stopped' },
      { betweenTurns: true, playback: 'finished' },
    ]);
    await advance(550); // Ann's start answers
    expect(status(app.root)).toBeNull();
    expect(app.root.querySelector('.now-title')?.textContent).toBe('Second Wind');
    await advance(1000);
    expect(status(app.root)).toBe('Auto-advance: Second Wind');
  });

  // Another window stopped Ann's song and ended her turn before any poll here read them, and her
  // start is answered after the start guard's limit: until then Play says it waits; after it,
  // Play starts Ben's turn, and the late answer never puts her song back on the deck.
  it("a start answered after the guard's limit never puts its song back on the deck", async () => {
    const ANSWER_MS = 11000;
    host.rotation = rotation([[occ('r1', ['a'], ['Ann']), occ('r2', ['b'], ['Ben'])]]);
    const ann = nowPlaying(['Ann'], 'First Light', true, 'r1');
    host.bridge.handlers.start_playing = () => {
      host.onStage = ann;
      return new Promise((resolve) => setTimeout(() => resolve(ann), ANSWER_MS));
    };
    app = await mount(<AppShell />);
    const deck = () => [app!.root.querySelector('.now-title')?.textContent, live(app!.root)];
    const busy = () => app!.root.querySelector('.play-button[aria-busy="true"]') !== null;
    await click(app.root.querySelector('.play-button')!);
    host.onStage = null; // the other window's Stop
    host.rotation = rotation([[EMPTY, occ('r2', ['b'], ['Ben'])]], 0, 1);
    host.bridge.emit('rotation-changed', null);
    await advance(START_LIMIT_MS - 100);
    expect(busy()).toBe(true);
    expect(deck()).toEqual(['No song loaded', false]);
    await advance(150); // the poll after the limit
    expect(busy()).toBe(false);
    const ben = { ...nowPlaying(['Ben'], 'Second Wind', true, 'r2'), position: 1 };
    host.bridge.handlers.start_playing = () => (host.onStage = ben);
    await click(app.root.querySelector('.play-button')!);
    expect(deck()).toEqual(['Second Wind', true]);
    expect(status(app.root)).toBe('Now playing: Second Wind');
    await advance(ANSWER_MS - START_LIMIT_MS - 50); // Ann's start answers
    expect(deck()).toEqual(['Second Wind', true]);
    expect(status(app.root)).toBe('Now playing: Second Wind');
  });

  it('the lyrics window never starts the next turn', async () => {
    host = installShowHost('lyrics');
    host.audio = audioInfo({ song_completed: true });
    app = await mount(<AppShell />);
    await advance(450);
    expect(host.bridge.callsOf('audio_get_info').length).toBeGreaterThan(1);
    expect(host.bridge.callsOf('start_playing')).toEqual([]);
  });

  it('Stop stops the audio, completes the turn and clears the live badge', async () => {
    host.start = nowPlaying(['Ann'], 'Jolene');
    app = await mount(<AppShell />);
    await click(app.root.querySelector('.play-button')!);
    await click(app.root.querySelector('[aria-label="Stop"]')!);
    const order = host.bridge.calls.map((c) => c.command).filter((c) => c === 'audio_stop' || c === 'complete_current');
    expect(order).toEqual(['audio_stop', 'complete_current']);
    expect(status(app.root)).toBe('Song completed');
    expect(live(app.root)).toBe(false);
  });
});

describe('removing the live entry', () => {
  it.each([
    ['a group entry', ['a', 'b'], ['Ann', 'Bob'], false],
    ['a paused singer', ['a'], ['Ann [PAUSED]'], true],
  ])('%s clears the live badge', async (_name, ids, names, paused) => {
    host.singers = [
      { id: 'a', name: 'Ann', is_paused: paused },
      { id: 'b', name: 'Bob', is_paused: false },
    ];
    host.rotation = rotation([[occ('r1', ids, names), EMPTY]]);
    host.start = nowPlaying(ids.map((id) => (id === 'a' ? 'Ann' : 'Bob')), 'Jolene');
    app = await mount(<AppShell />);
    await click(app.root.querySelector('.play-button')!);
    expect(live(app.root)).toBe(true);
    const row = [...app.root.querySelectorAll('.rotation-row')].find((r) => r.textContent?.includes('Song r1'))!;
    await click(row.querySelector('.remove-button')!);
    await click(byText(app.root, 'Remove', 'button'));
    expect(host.bridge.callsOf('delete_singer')).toEqual(ids.map((singerId) => ({ singerId })));
    expect(live(app.root)).toBe(false);
  });
});

describe('selected-singer details', () => {
  const rowNamed = (root: HTMLElement, name: string) =>
    [...root.querySelectorAll<HTMLElement>('.rotation-row')].find((r) => r.querySelector('.row-name')?.textContent === name)!;
  const historyTitles = (root: HTMLElement) =>
    [...root.querySelectorAll('.history-item .detail-title')].map((e) => e.textContent);

  it("a quick change never shows the first singer's history", async () => {
    host.singers = [
      { id: 'a', name: 'Ann', is_paused: false },
      { id: 'b', name: 'Bob', is_paused: false },
    ];
    const pending: Record<string, (v: unknown) => void> = {};
    host.bridge.handlers.get_singer_history = ({ singerId }) =>
      new Promise((resolve) => (pending[singerId as string] = resolve));
    app = await mount(<AppShell />);
    await click(rowNamed(app.root, 'Ann'));
    await click(rowNamed(app.root, 'Bob'));
    pending.b([{ request_id: 'rb', song_id: 'sb', song_title: 'Bob song', song_artist: '', status: 'Completed', submitted_at: '2026-01-01T20:00:00+00:00' }]);
    await advance(0);
    pending.a([{ request_id: 'ra', song_id: 'sa', song_title: 'Ann song', song_artist: '', status: 'Completed', submitted_at: '2026-01-01T21:00:00+00:00' }]);
    await advance(0);
    expect(historyTitles(app.root)).toEqual(['Bob song']);
    expect(byText(app.root, 'Singer: Bob')).toBeDefined();
  });

  it.each([
    ['found in the session', { sa: { filepath: 'dir/a.zip', title: 'Ann song', artist: 'X' } }, 'Added for Ann', 1],
    ['missing from the session', {}, 'Could not find song filepath in session cache', 0],
  ])('a double-click on history requests the song again when %s', async (_name, answer, text, requests) => {
    host.singers = [{ id: 'a', name: 'Ann', is_paused: false }];
    host.bridge.handlers.get_singer_history = () => [
      { request_id: 'ra', song_id: 'sa', song_title: 'Ann song', song_artist: 'X', status: 'Completed', submitted_at: '2026-01-01T21:00:00+00:00' },
    ];
    host.bridge.handlers.get_song_info_batch = () => answer;
    app = await mount(<AppShell />);
    await click(rowNamed(app.root, 'Ann'));
    const item = app.root.querySelector('.history-item')!;
    item.dispatchEvent(new MouseEvent('dblclick', { bubbles: true }));
    await advance(0);
    expect(host.bridge.callsOf('get_song_info_batch')).toEqual([{ songIds: ['sa'] }]);
    expect(host.bridge.callsOf('add_song_request')).toHaveLength(requests);
    expect(status(app.root)).toBe(text);
  });
});

describe('changes made outside this window', () => {
  it('"rotation-changed" fetches the show again', async () => {
    app = await mount(<AppShell />);
    host.singers = [{ id: 'a', name: 'Ann', is_paused: true }];
    host.rotation = rotation([[occ('r1', ['a'], ['Ann [PAUSED]'])]]);
    host.onStage = nowPlaying(['Ann'], 'Jolene');
    host.bridge.emit('rotation-changed', null);
    await advance(0);
    expect(byText(app.root, 'Ann [PAUSED]')).toBeDefined();
    expect(app.root.querySelector('.now-title')?.textContent).toBe('Jolene');
    expect(live(app.root)).toBe(true);
    host.onStage = null;
    host.bridge.emit('rotation-changed', null);
    await advance(0);
    expect(live(app.root)).toBe(false);
  });

  it("a request shows without selecting again", async () => {
    host.singers = [{ id: 'a', name: 'Ann', is_paused: false }];
    host.bridge.handlers.add_song_request = () => {
      host.rotation = rotation([[occ('r1', ['a'], ['Ann'], 'Jolene')]]);
      return 'Added for Ann';
    };
    app = await mount(<AppShell />);
    await click([...app.root.querySelectorAll<HTMLElement>('.rotation-row')][0]);
    expect(byText(app.root, 'No active requests')).toBeDefined();
    await click(app.root.querySelector('.result-row .add-button')!);
    const queued = [...app.root.querySelectorAll('.details-column .detail-title')].map((e) => e.textContent);
    expect(queued).toEqual(['Jolene']);
  });

  it('no LIVE badge for a turn that could not play', async () => {
    host.start = nowPlaying(['Ann'], 'Perfect');
    app = await mount(<AppShell />);
    await click(app.root.querySelector('.play-button')!);
    expect(live(app.root)).toBe(true);
    host.audio = audioInfo({ play_error: 'Playback error: Unrecognized audio format' });
    await advance(150);
    expect(live(app.root)).toBe(false);
    expect(status(app.root)).toBe('Could not play “Perfect”: Playback error: Unrecognized audio format');
  });
});
