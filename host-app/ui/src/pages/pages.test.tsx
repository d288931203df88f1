import { act } from 'preact/test-utils';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { BreakTrack } from '../api/types';
import { BreakTracksPage } from './BreakTracksPage';
import { LibraryPage } from './LibraryPage';
import { SettingsPage } from './SettingsPage';
import { installFakeBridge, type FakeBridge } from '../testing/fakeBridge';
import { song } from '../testing/fixtures';
import { advance, byText, click, mount, typeInto, type Mounted } from '../testing/mount';

let bridge: FakeBridge;
let page: Mounted | null = null;

async function setValue(el: Element | null, value: string, type: 'input' | 'change') {
  const field = el as HTMLInputElement | HTMLSelectElement;
  await act(async () => {
    field.value = value;
    field.dispatchEvent(new Event(type, { bubbles: true }));
  });
}

beforeEach(() => {
  vi.useFakeTimers();
  window.localStorage.clear();
});

afterEach(async () => {
  await page?.unmount();
  page = null;
  vi.useRealTimers();
});

describe('break tracks page', () => {
  const track = (n: number): BreakTrack => ({ filepath: `/b/${n}.mp3`, artist: `DJ ${n}`, title: `Track ${n}`, format: 'MP3' });
  let tracks: BreakTrack[];

  beforeEach(() => {
    tracks = [track(1), track(2), track(3)];
    bridge = installFakeBridge({
      get_break_track_playlist: () => ({ tracks: [...tracks], current_index: 0, shuffle: false }),
      move_break_track: () => null,
      remove_break_track: () => null,
      scan_break_tracks_cmd: () => Array.from({ length: 12 }, (_, i) => track(10 + i)),
      play_break_track: () => {
        throw 'No more break tracks in playlist';
      },
    });
  });

  const rowButton = (root: HTMLElement, row: number, label: string) =>
    [...root.querySelectorAll('tbody tr')[row].querySelectorAll('button')].find((b) => b.textContent === label)!;

  it('moves and removes rows by index, from 0', async () => {
    page = await mount(<BreakTracksPage onBack={vi.fn()} />);
    const { root } = page;
    expect(byText(root, 'Break Tracks Queue (3)')).toBeDefined();
    expect(rowButton(root, 0, '▲').disabled).toBe(true);
    expect(rowButton(root, 2, '▼').disabled).toBe(true);
    await click(rowButton(root, 1, '▼'));
    await click(rowButton(root, 0, 'Remove'));
    expect(bridge.callsOf('move_break_track')).toEqual([{ from: 1, to: 2 }]);
    expect(bridge.callsOf('remove_break_track')).toEqual([{ index: 0 }]);
    expect(bridge.callsOf('get_break_track_playlist')).toHaveLength(3);
  });

  it('a single track disables both moves and Shuffle but not Play', async () => {
    tracks = [track(1)];
    page = await mount(<BreakTracksPage onBack={vi.fn()} />);
    const { root } = page;
    expect(rowButton(root, 0, '▲').disabled).toBe(true);
    expect(rowButton(root, 0, '▼').disabled).toBe(true);
    expect(byText(root, '🔀 Shuffle Playlist', 'button')!.hasAttribute('disabled')).toBe(true);
    expect(byText(root, 'Play Random Filler Track', 'button')!.hasAttribute('disabled')).toBe(false);
  });

  it('a scan\'s count clears after 4 s; a failed play stays', async () => {
    window.localStorage.setItem('setting_library_path', '/music/break');
    page = await mount(<BreakTracksPage onBack={vi.fn()} />);
    const { root } = page;
    expect(root.querySelector<HTMLInputElement>('.text-field')!.value).toBe('/music/break');
    await click(byText(root, 'Scan Directory', 'button'));
    expect(bridge.callsOf('scan_break_tracks_cmd')).toEqual([{ libraryPath: '/music/break' }]);
    expect(root.querySelector('.page-status')?.textContent).toBe('Successfully imported 12 break tracks!');
    await advance(4000);
    expect(root.querySelector('.page-status')).toBeNull();
    await click(byText(root, 'Play Random Filler Track', 'button'));
    await advance(10000);
    expect(root.querySelector('.page-status')?.textContent).toBe('Play failed: No more break tracks in playlist');
  });
});

describe('library page', () => {
  let saved: unknown[];
  beforeEach(() => {
    saved = [];
    let prefs = [
      { id: 1, manufacturer_code: 'DK', preference_order: 0 },
      { id: 2, manufacturer_code: 'SC', preference_order: 1 },
    ];
    bridge = installFakeBridge({
      get_manufacturer_prefs_cmd: () => prefs,
      set_manufacturer_prefs_cmd: ({ prefs: p }) => {
        saved.push(p);
        prefs = (p as [string, number][]).map(([c, o], i) => ({ id: i + 1, manufacturer_code: c, preference_order: o }));
        return null;
      },
      search_songs_cmd: () => ({
        songs: [song(1, { version_group_id: 4, title: 'Hello', artist: 'Adele' }), song(2), song(3, { version_group_id: 4, title: 'Hello', artist: 'Adele' })],
        total_count: 3,
        page: 1,
        page_size: 500,
        has_more: false,
      }),
      get_song_versions_cmd: () => [song(1, { is_default_version: true }), song(3, { is_default_version: false, manufacturer_code: 'DK' })],
      set_version_default_cmd: () => null,
    });
  });

  it.each([
    ['blanks', '   ', null, null],
    ['a code already listed in another case', 'dk', null, 'Manufacturer already exists in preferences.'],
    ['a new code, trimmed and upper-cased', ' cb ', [['DK', 0], ['SC', 1], ['CB', 2]], 'Manufacturer preferences saved.'],
  ])('adding %s', async (_name, typed, payload, statusText) => {
    page = await mount(<LibraryPage onBack={vi.fn()} />);
    const { root } = page;
    await typeInto(root.querySelector('.text-field'), typed);
    await click(byText(root, 'Add Code', 'button'));
    expect(saved).toEqual(payload === null ? [] : [payload]);
    expect(root.querySelector('.page-status')?.textContent ?? null).toBe(statusText);
  });

  it('moving a code down saves both places; status clears in 3 s', async () => {
    page = await mount(<LibraryPage onBack={vi.fn()} />);
    const { root } = page;
    await click(root.querySelector('[aria-label="Move Down"]')!);
    expect(saved).toEqual([[['SC', 0], ['DK', 1]]]);
    expect([...root.querySelectorAll('.pref-code')].map((e) => e.textContent)).toEqual(['SC', 'DK']);
    await advance(3000);
    expect(root.querySelector('.page-status')).toBeNull();
  });

  it('lists duplicate groups and makes a version the default', async () => {
    page = await mount(<LibraryPage onBack={vi.fn()} />);
    const { root } = page;
    expect(bridge.callsOf('search_songs_cmd')).toEqual([{ query: '', page: 1, pageSize: 500 }]);
    expect(byText(root, 'Duplicate Tracks (1)')).toBeDefined();
    await click(root.querySelector('.group-button')!);
    expect(bridge.callsOf('get_song_versions_cmd')).toEqual([{ versionGroupId: 4 }]);
    expect(byText(root, 'Version Options: Adele - Hello')).toBeDefined();
    expect(byText(root, 'Selected')).toBeDefined();
    await click(byText(root, 'Make Default', 'button'));
    expect(bridge.callsOf('set_version_default_cmd')).toEqual([{ songId: 3 }]);
    expect(root.querySelector('.page-status')?.textContent).toBe('Default version override updated.');
    expect(bridge.callsOf('get_song_versions_cmd')).toHaveLength(2);
  });
});

describe('settings page', () => {
  beforeEach(() => {
    bridge = installFakeBridge({
      get_auto_advance_delay: () => 15,
      get_completion_mode: () => 'auto_crossfade_break',
      get_lyrics_window_visible: () => false,
      set_completion_mode: () => null,
      set_auto_advance_delay: () => null,
      toggle_lyrics_window: () => true,
    });
  });

  it("selects the host's mode; sends the mode and the delay", async () => {
    page = await mount(<SettingsPage onBack={vi.fn()} />);
    const { root } = page;
    const select = root.querySelector('select')!;
    expect(select.value).toBe('auto_crossfade_break');
    expect(select.selectedOptions[0].textContent).toBe('Play Break Track Playlist');
    expect(byText(root, '15s')).toBeDefined();
    await setValue(select, 'delay_then_auto_play', 'change');
    const delay = root.querySelectorAll('input[type="range"]')[0];
    await setValue(delay, '20', 'input');
    expect(bridge.callsOf('set_completion_mode')).toEqual([{ mode: 'delay_then_auto_play' }]);
    expect(bridge.callsOf('set_auto_advance_delay')).toEqual([{ delaySecs: 20 }]);
  });

  it('keeps crossfade and cooldown in storage, from 3 and 2', async () => {
    page = await mount(<SettingsPage onBack={vi.fn()} />);
    const { root } = page;
    expect(byText(root, '3s')).toBeDefined();
    expect(byText(root, '2 hrs')).toBeDefined();
    const [, crossfade, cooldown] = root.querySelectorAll('input[type="range"]');
    await setValue(crossfade, '4.5', 'input');
    await setValue(cooldown, '1', 'input');
    expect(window.localStorage.getItem('setting_crossfade_secs')).toBe('4.5');
    expect(window.localStorage.getItem('setting_cooldown_hours')).toBe('1');
    expect(byText(root, '1 hr')).toBeDefined();
    await page.unmount();
    page = await mount(<SettingsPage onBack={vi.fn()} />);
    expect(byText(page.root, '4.5s')).toBeDefined();
  });

  it('the lyrics button shows the visibility the host answers', async () => {
    page = await mount(<SettingsPage onBack={vi.fn()} />);
    const { root } = page;
    expect(byText(root, 'Status: Inactive (Hidden)')).toBeDefined();
    await click(byText(root, 'Launch Lyrics Screen', 'button'));
    expect(byText(root, 'Status: Active (Visible)')).toBeDefined();
    expect(byText(root, 'Hide Lyrics Screen', 'button')).toBeDefined();
  });

  it('the lyrics switch follows the window shown elsewhere', async () => {
    page = await mount(<SettingsPage onBack={vi.fn()} />);
    const { root } = page;
    const emit = async (label: string, visible: boolean) => {
      await act(async () => bridge.emit('window-visibility-changed', { label, visible }));
    };
    await emit('lyrics', true);
    expect(byText(root, 'Status: Active (Visible)')).toBeDefined();
    expect(root.querySelector('.lyrics-indicator.on')).not.toBeNull();
    // Closed from its title bar: the switch offers to launch it again.
    await emit('lyrics', false);
    expect(byText(root, 'Status: Inactive (Hidden)')).toBeDefined();
    expect(byText(root, 'Launch Lyrics Screen', 'button')).toBeDefined();
    await emit('main', true);
    expect(byText(root, 'Status: Inactive (Hidden)')).toBeDefined();
    await page.unmount();
    page = null;
    expect(bridge.listenerCount('window-visibility-changed')).toBe(0);
  });

  it('the Back button goes back', async () => {
    const onBack = vi.fn();
    page = await mount(<SettingsPage onBack={onBack} />);
    await click(byText(page.root, '← Back', 'button'));
    expect(onBack).toHaveBeenCalledTimes(1);
  });
});
