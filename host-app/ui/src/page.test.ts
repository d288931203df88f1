import { describe, expect, it } from 'vitest';
import html from '../index.html?raw';

describe('the page document', () => {
  it.each([
    ['its language', /<html lang="en">/],
    ['its character set', /<meta charset="UTF-8" \/>/],
    ['its viewport', /<meta name="viewport" content="width=device-width, initial-scale=1.0" \/>/],
    ['its title', /<title>Corvella Karaoke<\/title>/],
    ['an empty mount point', /<body>\s*<div id="app"><\/div>/],
    ['one script module', /<script type="module" src="\/src\/main.tsx"><\/script>/],
  ])('has %s', (_name, pattern) => {
    expect(html).toMatch(pattern);
  });
});
