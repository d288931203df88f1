#!/usr/bin/env python3
"""Writes the packaging icons into host-app/icons: solid squares of the accent colour #E94560.

The running program uses only its built-in 16 x 16 window icon; these files are inputs of
packaging. Run again only to change them: the output is deterministic.
"""
import pathlib
import struct
import zlib

ACCENT = bytes((0xE9, 0x45, 0x60, 0xFF))


def png(size: int) -> bytes:
    def chunk(kind: bytes, data: bytes) -> bytes:
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)  # 8-bit RGBA
    rows = b"".join(b"\x00" + ACCENT * size for _ in range(size))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


def ico(images: dict[int, bytes]) -> bytes:
    # An ICO directory over PNG-encoded images (Windows Vista and later read these).
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in images.items():
        side = 0 if size >= 256 else size
        out += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    return out + b"".join(images.values())


def icns(images: dict[bytes, bytes]) -> bytes:
    body = b"".join(kind + struct.pack(">I", 8 + len(data)) + data for kind, data in images.items())
    return b"icns" + struct.pack(">I", 8 + len(body)) + body


def main() -> None:
    out = pathlib.Path(__file__).resolve().parent.parent / "icons"
    out.mkdir(exist_ok=True)
    (out / "32x32.png").write_bytes(png(32))
    (out / "128x128.png").write_bytes(png(128))
    (out / "128x128@2x.png").write_bytes(png(256))
    (out / "icon.icns").write_bytes(icns({b"ic07": png(128), b"ic08": png(256)}))
    (out / "icon.ico").write_bytes(ico({16: png(16), 32: png(32), 48: png(48), 256: png(256)}))


if __name__ == "__main__":
    main()
