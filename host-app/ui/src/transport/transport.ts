// Readouts and poll decisions of the transport bar.
import type { AudioInfo, DecidedOn, StagePlayback } from '../api/types';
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

/** The stage's playback as the poll read it; before any poll, stopped. */
export function stagePlayback(info: AudioInfo | null): StagePlayback {
  return info?.stage_playback ?? 'stopped';
}

/** What Play/Pause does in the given state: it follows the stage's playback as the host decided
 *  it, which the player's state reaches once the audio thread has applied it. */
export function playButtonAction(info: AudioInfo | null): 'start' | 'pause' | 'resume' {
  const playback = stagePlayback(info);
  if (playback === 'playing') return 'pause';
  return playback === 'paused' ? 'resume' : 'start';
}

/** The stage one poll read, as a pause or resume decided on it says it. */
export function seenOnStage(info: AudioInfo | null): DecidedOn {
  const requestId = info?.stage_request_id ?? null;
  const playback = stagePlayback(info);
  return requestId !== null ? { requestId, playback } : { betweenTurns: true, playback };
}
