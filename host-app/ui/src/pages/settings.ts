// The settings page's options, badges and stored preferences.
import type { SliderRange } from '../shared/RangeInput';

/** The end-of-song options, each carrying the host's own mode text. */
export const COMPLETION_OPTIONS = [
  { label: 'Wait for Host (Manual)', mode: 'silence' },
  { label: 'Auto-Advance to Next Singer', mode: 'delay_then_auto_play' },
  { label: 'Play Break Track Playlist', mode: 'auto_crossfade_break' },
] as const;

export type CompletionModeText = (typeof COMPLETION_OPTIONS)[number]['mode'];

/** The option a host answer selects; an unknown text keeps the first option. */
export function optionForMode(mode: unknown): CompletionModeText {
  const option = COMPLETION_OPTIONS.find((o) => o.mode === mode);
  return option ? option.mode : COMPLETION_OPTIONS[0].mode;
}

export const CROSSFADE_KEY = 'setting_crossfade_secs';
export const COOLDOWN_KEY = 'setting_cooldown_hours';
export const LIBRARY_PATH_KEY = 'setting_library_path';

export const DELAY_RANGE: SliderRange = { min: 0, max: 60, step: 1 };
export const CROSSFADE_RANGE: SliderRange = { min: 0, max: 10, step: 0.5 };
export const COOLDOWN_RANGE: SliderRange = { min: 0.5, max: 12, step: 0.5 };

export const DEFAULT_DELAY_SECS = 10;
export const DEFAULT_CROSSFADE_SECS = 3;
export const DEFAULT_COOLDOWN_HOURS = 2;

/** A stored number, or the fallback when the key is absent or not a number. */
export function readStoredNumber(storage: Pick<Storage, 'getItem'>, key: string, fallback: number): number {
  const text = storage.getItem(key);
  if (text === null || text.trim() === '') return fallback;
  const value = Number(text);
  return Number.isFinite(value) ? value : fallback;
}

export function writeStoredNumber(storage: Pick<Storage, 'setItem'>, key: string, value: number): void {
  storage.setItem(key, String(value));
}

export function secondsBadge(value: number): string {
  return `${value}s`;
}

export function cooldownBadge(hours: number): string {
  return `${hours} hr${hours === 1 ? '' : 's'}`;
}
