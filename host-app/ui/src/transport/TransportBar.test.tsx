import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { AudioInfo, NowPlayingInfo } from '../api/types';
import { TransportBar } from './TransportBar';
import { installFakeBridge, type FakeBridge } from '../testing/fakeBridge';
import { audioInfo, nowPlaying } from '../testing/fixtures';
import { advance, mount, type Mounted } from '../testing/mount';

let bridge: FakeBridge;
let answers: (AudioInfo | string)[];
let bar: Mounted | null = null;
const raised = vi.fn();

function install(label = 'main') {
  answers = [];
  bridge = installFakeBridge(
    {
      audio_get_info: () => {
        const next = answers.length > 1 ? answers.shift()! : answers[0] ?? audioInfo();
        if (typeof next === 'string') throw next;
        return next;
      },
      audio_get_cdg_frame: () => 'QUJD',
      audio_pause: () => null,
      audio_resume: () => null,
      audio_set_volume: () => null,
      audio_set_auto_advance: () => null,
    },
    label,
  );
}

async function mountBar(props: Partial<Parameters<typeof TransportBar>[0]> = {}) {
  bar = await mount(
    <TransportBar nowPlaying={null} onStart={vi.fn()} onStop={vi.fn()} onSongCompleted={raised} {...props} />,
  );
  return bar.root;
}

beforeEach(() => {
  vi.useFakeTimers();
  raised.mockReset();
  install();
});

afterEach(async () => {
  await bar?.unmount();
  bar = null;
  vi.useRealTimers();
});

describe('polling', () => {
  it('polls at mount and then every 150 ms, and stops when removed', async () => {
    await mountBar();
    expect(bridge.callsOf('audio_get_info')).toHaveLength(1);
    await advance(450);
    expect(bridge.callsOf('audio_get_info')).toHaveLength(4);
    await bar!.unmount();
    bar = null;
    await advance(600);
    expect(bridge.callsOf('audio_get_info')).toHaveLength(4);
  });

  it('fetches the picture only while CD+G plays, keeps it while paused', async () => {
    answers = [audioInfo({ state: 'playing', has_cdg: true, cdg_duration: 200 })];
    const root = await mountBar();
    const img = () => root.querySelector<HTMLImageElement>('img');
    expect(img()?.getAttribute('src')).toBe('data:image/jpeg;base64,QUJD');
    expect(img()?.alt).toBe('Karaoke lyrics preview');
    const fetched = bridge.callsOf('audio_get_cdg_frame').length;
    answers = [audioInfo({ state: 'paused', has_cdg: true, cdg_duration: 200 })];
    await advance(300);
    expect(bridge.callsOf('audio_get_cdg_frame')).toHaveLength(fetched);
    expect(img()).not.toBeNull();
    answers = [audioInfo({ state: 'playing', has_cdg: false, position: 61 })];
    await advance(150);
    expect(img()).toBeNull();
    expect(root.querySelector('.lyrics-placeholder')?.textContent).toBe('lyrics monitorPlaying');
    expect(root.querySelector('.time-readout')?.textContent).toBe('1:01');
    expect(root.querySelector<HTMLInputElement>('.position-slider')!.disabled).toBe(true);
  });

  it('raises a finished song once; a failed poll keeps the flag', async () => {
    answers = [
      audioInfo({ song_completed: true }),
      audioInfo({ song_completed: false }),
      audioInfo({ song_completed: true }),
      'poll failed',
      audioInfo({ song_completed: true }),
      audioInfo({ song_completed: false }),
    ];
    await mountBar();
    await advance(150 * 5);
    expect(raised).toHaveBeenCalledTimes(2);
  });

  it('the lyrics window reads the position but never raises a finished song', async () => {
    install('lyrics');
    answers = [audioInfo({ song_completed: true, position: 12 })];
    const root = await mountBar();
    await advance(300);
    expect(raised).not.toHaveBeenCalled();
    expect(root.querySelector('.time-readout')?.textContent).toBe('0:12');
  });
});

describe('controls', () => {
  it.each([
    [null, 'start'],
    [audioInfo({ state: 'stopped' }), 'start'],
    [audioInfo({ state: 'playing' }), 'audio_pause'],
    [audioInfo({ state: 'paused' }), 'audio_resume'],
  ])('Play/Pause with %j does %s', async (info, action) => {
    if (info === null) bridge.handlers.audio_get_info = () => new Promise(() => {});
    else answers = [info];
    const onStart = vi.fn();
    const root = await mountBar({ onStart });
    root.querySelector<HTMLButtonElement>('.play-button')!.click();
    await advance(0);
    if (action === 'start') expect(onStart).toHaveBeenCalledTimes(1);
    else expect(bridge.callsOf(action)).toHaveLength(1);
  });

  it('shows the host values and the now line', async () => {
    answers = [audioInfo({ state: 'playing', volume: 0.5, pitch: -2, tempo: 0.55, position: 59.9, cdg_duration: 200 })];
    const root = await mountBar({ nowPlaying: { ...nowPlaying(['Ann', 'Bob'], ''), song_artist: '' } });
    const values = [...root.querySelectorAll('.slider-value')].map((e) => e.textContent);
    expect(values).toEqual(['50%', '-2', '0.55x']);
    expect(root.querySelector('.time-readout')?.textContent).toBe('0:59/ 3:20');
    expect(root.querySelector('.now-title')?.textContent).toBe('Queued singer');
    expect(root.querySelector('.now-artist')?.textContent).toBe('Ann + Bob');
    expect(root.querySelector<HTMLButtonElement>('[aria-label="Pause"]')).not.toBeNull();
  });

  it('without a song loaded, Stop is disabled and the now line says so', async () => {
    const root = await mountBar();
    expect(root.querySelector<HTMLButtonElement>('[aria-label="Stop"]')!.disabled).toBe(true);
    expect(root.querySelector('.now-title')?.textContent).toBe('No song loaded');
    expect(root.querySelector('.now-artist')?.textContent).toBe('Select singer → add song → press play');
  });
});

describe('changes of the controls', () => {
  const volumeSlider = (root: HTMLElement) => root.querySelector<HTMLInputElement>('.volume-group input')!;
  const press = async (root: HTMLElement, value: number) => {
    const slider = volumeSlider(root);
    slider.value = String(value);
    slider.dispatchEvent(new Event('input', { bubbles: true }));
    await advance(0);
  };

  it('older polls do not put the old value back', async () => {
    answers = [audioInfo({ state: 'playing', volume: 1 })];
    const root = await mountBar();
    await press(root, 0.99);
    await advance(150); // the host still reads 1
    expect(volumeSlider(root).value).toBe('0.99');
    await press(root, 0.98);
    await advance(300);
    expect(bridge.callsOf('audio_set_volume')).toEqual([{ volume: 0.99 }, { volume: 0.98 }]);
    expect(root.querySelector('.slider-value')?.textContent).toBe('98%');
    answers = [audioInfo({ state: 'playing', volume: 0.98 })];
    await advance(150);
    answers = [audioInfo({ state: 'playing', volume: 0.5 })]; // another window changed it
    await advance(150);
    expect(root.querySelector('.slider-value')?.textContent).toBe('50%');
  });

  it('the switch keeps its state until the host shows it', async () => {
    const root = await mountBar();
    const toggle = root.querySelector<HTMLInputElement>('.auto-advance input')!;
    toggle.click();
    await advance(300);
    expect(toggle.checked).toBe(false);
    expect(bridge.callsOf('audio_set_auto_advance')).toEqual([{ enabled: false }]);
  });
});

describe('one start at a time', () => {
  const press = async (root: HTMLElement) => {
    root.querySelector<HTMLButtonElement>('.play-button')!.click();
    await advance(0);
  };

  it('presses while a start is in flight do nothing; its answer puts its song on the button before the player reads it', async () => {
    let answer = () => {};
    const onStart = vi.fn(() => new Promise<NowPlayingInfo>((resolve) => (answer = () => resolve(nowPlaying(['Bob'], 'Hello')))));
    const root = await mountBar({ onStart });
    await press(root);
    await advance(30);
    await press(root);
    await advance(150); // the host's stage still reads as it was
    await press(root);
    expect(onStart).toHaveBeenCalledTimes(1);
    expect(root.querySelector('.play-button[aria-busy="true"]')).not.toBeNull();
    answer();
    await advance(0);
    expect(root.querySelector('.play-button[aria-label="Pause"][aria-busy="false"]')).not.toBeNull();
    // The host has decided the song plays; the audio thread has not taken it yet.
    answers = [audioInfo({ stage_request_id: 'r-Bob', stage_playback: 'playing' })];
    await advance(150);
    await press(root);
    expect(onStart).toHaveBeenCalledTimes(1);
    expect(bridge.callsOf('audio_pause')).toEqual([{ requestId: 'r-Bob', playback: 'playing' }]);
  });

  it.each([
    ['failed', null],
    ['started a turn without a song', nowPlaying(['Bob'], '', false)],
  ])('a start that %s takes the next press at once', async (_name, turn) => {
    const onStart = vi.fn(async () => turn);
    const root = await mountBar({ onStart });
    await press(root);
    await press(root);
    expect(onStart).toHaveBeenCalledTimes(2);
  });

  it('a failure read before the start answered shows with that poll, which shows the start over; Play then acts', async () => {
    const failure = audioInfo({ stage_request_id: 'r-Ann', play_error: 'Playback error: Unrecognized audio format' });
    const onStart = vi.fn(async () => {
      await new Promise((resolve) => setTimeout(resolve, 200));
      return nowPlaying(['Ann'], 'Cut Short');
    });
    const root = await mountBar({ nowPlaying: nowPlaying(['Ann'], 'Cut Short'), onStart });
    await press(root);
    answers = [failure];
    await advance(150); // a poll issued before the start answers reads Ann's song failed
    expect(root.querySelector('.now-artist.failed')?.textContent).toBe(
      'Could not play: Playback error: Unrecognized audio format',
    );
    await press(root);
    expect(onStart).toHaveBeenCalledTimes(2);
    await advance(60); // the first start's answer changes nothing: the second is still out
    expect(root.querySelector('.play-button[aria-busy="true"]')).not.toBeNull();
  });

  it('Pause acts at once while the start is still unanswered; Play shows that it waits', async () => {
    const onStart = vi.fn(() => new Promise<null>(() => {}));
    const root = await mountBar({ onStart });
    await press(root);
    expect(root.querySelector('.play-button.starting[aria-busy="true"]')).not.toBeNull();
    answers = [audioInfo({ state: 'playing', is_finished: false })];
    await advance(150);
    expect(root.querySelector('.play-button.starting')).toBeNull();
    await press(root);
    expect(bridge.callsOf('audio_pause')).toHaveLength(1);
  });

  it('a finished song read while a start is in flight waits for the start to end', async () => {
    let answer = () => {};
    const onStart = vi.fn(() => new Promise<NowPlayingInfo>((resolve) => (answer = () => resolve(nowPlaying(['Bob'], 'Hello')))));
    const root = await mountBar({ onStart });
    await press(root);
    answers = [audioInfo({ song_completed: true }), audioInfo()];
    await advance(300);
    expect(raised).not.toHaveBeenCalled();
    answer();
    await advance(0);
    expect(raised).toHaveBeenCalledTimes(1); // the host refuses it should Bob's turn be on stage
  });

});

describe('a song that could not be played', () => {
  it('shows the engine text until a clean poll', async () => {
    const seen = vi.fn();
    answers = [audioInfo({ play_error: 'Playback error: Unrecognized audio format' })];
    const root = await mountBar({ nowPlaying: nowPlaying(['Ann'], 'Perfect'), onPlayError: seen });
    expect(root.querySelector('.now-title')?.textContent).toBe('Perfect');
    expect(root.querySelector('.now-artist.failed')?.textContent).toBe(
      'Could not play: Playback error: Unrecognized audio format',
    );
    expect(seen).toHaveBeenLastCalledWith('Playback error: Unrecognized audio format');
    answers = [audioInfo({ state: 'playing' })];
    await advance(150);
    expect(root.querySelector('.now-artist.failed')).toBeNull();
    expect(seen).toHaveBeenLastCalledWith(null);
  });

  it('stands on the deck without a turn on stage too: why nothing plays', async () => {
    answers = [audioInfo({ play_error: 'Audio thread unavailable: sending on a closed channel' })];
    const root = await mountBar();
    expect(root.querySelector('.now-title')?.textContent).toBe('No song loaded');
    expect(root.querySelector('.now-artist.failed')?.textContent).toBe(
      'Could not play: Audio thread unavailable: sending on a closed channel',
    );
    await advance(1500);
    expect(root.querySelector('.now-artist.failed')).not.toBeNull();
  });
});
