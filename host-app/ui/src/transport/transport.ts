// Readouts and poll decisions of the transport bar.
import type { AudioInfo } from '../api/types';
import { formatTime } from '../shared/texts';

/** The song's length as the slider knows it: the CD+G length, else 0. */
export function durationOf(info: AudioInfo | null): number {
  return info !== null && info.cdg_duration > 0 ? info.cdg_duration : 0;
}

/** The readout's two parts: the position, and "/ " with the length when known. */
export function timeReadout(position: number, duration: number): [string, string | null] {
  return [formatTime(position), duration > 0 ? `/ ${formatTime(duration)}` : null];
}

export function volumeText(volume: number): string {
  return `${Math.round(volume * 100)}%`;
}

export function keyText(semitones: number): string {
  return semitones > 0 ? `+${semitones}` : `${semitones}`;
}

/** The now deck's second line for a song the engine could not play. */
export function playFailedLine(error: string): string {
  return `Could not play: ${error}`;
}

export function tempoText(tempo: number): string {
  return `${tempo.toFixed(2)}x`;
}

/** What a poll does with the CD+G picture. */
export function frameAction(info: AudioInfo): 'fetch' | 'clear' | 'keep' {
  if (!info.has_cdg) return 'clear';
  return info.state === 'playing' ? 'fetch' : 'keep';
}

/** A finished song is reported when the flag turns on between two good polls. */
export function completionRaised(lastCompleted: boolean, info: AudioInfo): boolean {
  return info.song_completed && !lastCompleted;
}

/** What Play/Pause does in the given state. */
export function playButtonAction(info: AudioInfo | null): 'start' | 'pause' | 'resume' {
  if (info === null || info.state === 'stopped') return 'start';
  return info.state === 'playing' ? 'pause' : 'resume';
}
