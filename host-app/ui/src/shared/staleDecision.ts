// The host's refusals of a command decided on a state that is gone: since the page decided,
// another window, a late answer or the audio thread has changed the turn on stage or its
// playback. The page then fetches the show and the audio state again and does nothing else.
import { errorText } from '../api/bridge';

export const TURN_CHANGED = 'The turn on stage has changed';
export const PLAYBACK_CHANGED = 'The playback on stage has changed';

/** Whether `error` is one of those refusals. */
export function isStaleDecision(error: unknown): boolean {
  const text = errorText(error);
  return text === TURN_CHANGED || text === PLAYBACK_CHANGED;
}
