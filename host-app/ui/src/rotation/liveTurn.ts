// Whether a removal takes away the turn shown as live.
import type { NowPlayingInfo } from '../api/types';

/** True when the removed entry's label, or the stored name of any removed
 *  singer, is one of the live turn's singer names. The names cover group
 *  entries ("A + B") and paused singers ("A [PAUSED]"), whose labels differ
 *  from the live turn's plain stage names. */
export function removesLiveTurn(
  nowPlaying: NowPlayingInfo | null,
  label: string,
  removedNames: readonly string[],
): boolean {
  if (nowPlaying === null) return false;
  return [label, ...removedNames].some((name) => nowPlaying.singer_names.includes(name));
}
