// Status texts of the show's actions.
import type { NowPlayingInfo } from '../api/types';
import { joinNames } from '../shared/texts';

/** The rotation engine's text when nobody is left to sing. */
export const NO_MORE_SINGERS = 'no more singers in the rotation';

export function singerCountBadge(count: number): string | null {
  return count > 0 ? `${count} singers` : null;
}

export function addedSingerStatus(name: string, lateArrival: boolean): string {
  return lateArrival ? `${name} added as late arrival — choose a song` : `${name} added to rotation`;
}

export function startedStatus(info: NowPlayingInfo): string {
  return info.has_file
    ? `Now playing: ${info.song_title}`
    : `${joinNames(info.singer_names)} — no song assigned`;
}

export function autoAdvancedStatus(info: NowPlayingInfo): string {
  return info.has_file
    ? `Auto-advance: ${info.song_title}`
    : `Auto-advance: ${joinNames(info.singer_names)} — no song`;
}

/** A failed auto-advance: "Rotation complete" only when nobody is left. */
export function autoAdvanceFailedStatus(error: string): string {
  return error === NO_MORE_SINGERS ? 'Rotation complete' : `Error: ${error}`;
}

/** A song that the engine could not play, with the engine's text. */
export function playFailedStatus(info: NowPlayingInfo | null, error: string): string {
  return info !== null && info.song_title !== ''
    ? `Could not play “${info.song_title}”: ${error}`
    : `Could not play the song: ${error}`;
}

export function errorStatus(error: string): string {
  return `Error: ${error}`;
}
