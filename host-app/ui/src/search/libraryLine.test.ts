import { describe, expect, it } from 'vitest';
import { catchUpText, folderKey } from './libraryLine';

describe('folders as the host names them', () => {
  it.each([
    ['/music/karaoke', '/music/karaoke'],
    ['/music/karaoke/', '/music/karaoke'],
    ['/music//karaoke/./', '/music/karaoke'],
    ['/', '/'],
    ['music/karaoke/', 'music/karaoke'],
  ])('%s is %s', (chosen, host) => {
    expect(folderKey(chosen)).toBe(host);
  });
});

describe('the catch-up line', () => {
  it.each([
    [{ folder: '/m', phase: 'listing' as const }, 'Catching up with changes missed in /m...'],
    [
      { added: 830, folder: '/m', phase: 'done' as const, total_songs: 6000 },
      'Caught up with /m: 830 missed songs added, 6,000 songs in the catalog',
    ],
    [
      { added: 0, folder: '/m', phase: 'done' as const, total_songs: 6000 },
      'Caught up with /m: no songs were missed, 6,000 songs in the catalog',
    ],
  ])('%o reads %s', (payload, text) => {
    expect(catchUpText(payload)).toBe(text);
  });
});
