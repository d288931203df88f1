// Song files for the browser tests, made on the spot: a quiet tone as an MP3 (through LAME, as
// the audio engine's test data was made) with a CD+G partner of the same name, whose picture is
// a dark blue screen with a white banner that turns yellow half way through, as lyrics do. The
// tone and the CD+G packet builders serve the play benchmark's song too.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

const RATE = 44100;
/** Bytes of one CD+G packet, and packets a second. */
export const PACKET = 24;
export const PACKETS_PER_SECOND = 300;
const GRAPHICS = 0x09;
const MEMORY_PRESET = 1;
const BORDER_PRESET = 2;
const TILE_BLOCK = 6;
const LOAD_COLOURS_LOW = 30;

/** 16-bit stereo PCM WAV of a 440 Hz tone at a low level. */
export function toneWav(seconds) {
  const frames = Math.round(seconds * RATE);
  const data = Buffer.alloc(frames * 4);
  for (let i = 0; i < frames; i += 1) {
    const s = Math.round(Math.sin((2 * Math.PI * 440 * i) / RATE) * 3000);
    data.writeInt16LE(s, i * 4);
    data.writeInt16LE(s, i * 4 + 2);
  }
  const header = Buffer.alloc(44);
  header.write('RIFF', 0);
  header.writeUInt32LE(36 + data.length, 4);
  header.write('WAVEfmt ', 8);
  header.writeUInt32LE(16, 16);
  header.writeUInt16LE(1, 20); // PCM
  header.writeUInt16LE(2, 22);
  header.writeUInt32LE(RATE, 24);
  header.writeUInt32LE(RATE * 4, 28);
  header.writeUInt16LE(4, 32);
  header.writeUInt16LE(16, 34);
  header.write('data', 36);
  header.writeUInt32LE(data.length, 40);
  return Buffer.concat([header, data]);
}

/** A graphics packet with `instruction` and the `data` bytes from byte 4 on. */
export function packet(instruction, data) {
  const p = Buffer.alloc(PACKET);
  p[0] = GRAPHICS;
  p[1] = instruction;
  data.forEach((d, i) => (p[4 + i] = d));
  return p;
}

/** Eight 12-bit colours (0xRGB) into palette entries 0-7. */
export function loadColours(colours) {
  return packet(
    LOAD_COLOURS_LOW,
    colours.flatMap((c) => {
      const r = (c >> 8) & 15, g = (c >> 4) & 15, b = c & 15;
      return [(r << 2) | (g >> 2), ((g & 3) << 4) | b];
    }),
  );
}

/** A 6 x 12 tile at tile `row`, `column`: each of the 12 `pixelRows` (6 bits, the high one on
 *  the left) shows `on` where a bit is set and `off` where it is clear; all set by default. */
export function tile(off, on, row, column, pixelRows = Array(12).fill(0x3f)) {
  return packet(TILE_BLOCK, [off, on, row, column, ...pixelRows]);
}

/** A solid 6 x 12 tile of `colour` at tile `row`, `column`. */
function solidTile(colour, row, column) {
  return tile(colour, colour, row, column);
}

/** The CD+G data of a song of `seconds`. */
export function bannerCdg(seconds) {
  const banner = (colour) => {
    const tiles = [];
    for (let row = 8; row <= 9; row += 1) for (let column = 8; column < 42; column += 1) tiles.push(solidTile(colour, row, column));
    return tiles;
  };
  const start = [loadColours([0x000, 0x126, 0xfff, 0xfa2, 0, 0, 0, 0]), memoryPreset(1), borderPreset(1), ...banner(2)];
  const half = Math.floor((seconds * PACKETS_PER_SECOND) / 2);
  const packets = [...start];
  while (packets.length < half) packets.push(Buffer.alloc(PACKET));
  packets.push(...banner(3));
  while (packets.length < seconds * PACKETS_PER_SECOND) packets.push(Buffer.alloc(PACKET));
  return Buffer.concat(packets);
}

/** Clears the screen to `colour`. */
export function memoryPreset(colour) {
  return packet(MEMORY_PRESET, [colour, 0]);
}

/** Paints the border `colour`. */
export function borderPreset(colour) {
  return packet(BORDER_PRESET, [colour]);
}

/**
 * Writes "{stem}.mp3" and "{stem}.cdg" of `seconds` into `folder`; returns the MP3's path.
 * Needs Debian's `lame`.
 */
export function writeKaraokeSong(folder, stem, seconds) {
  const scratch = mkdtempSync(join(tmpdir(), 'corvella-song-'));
  const mp3 = join(folder, `${stem}.mp3`);
  try {
    writeFileSync(join(scratch, 'tone.wav'), toneWav(seconds));
    execFileSync('lame', ['--quiet', '-b', '64', join(scratch, 'tone.wav'), mp3]);
  } finally {
    rmSync(scratch, { recursive: true, force: true });
  }
  writeFileSync(join(folder, `${stem}.cdg`), bannerCdg(seconds));
  return mp3;
}
