#!/usr/bin/env python3
"""Draws Zelqor's icons: a rounded sky-blue tile with a white magnifier over three rising bars.

Writes 32x32.png, 128x128.png, 128x128@2x.png (256 x 256) and 32x32.rgba, the raw pixels of the
32 x 32 window icon that the program embeds. Standard library only; run it from anywhere:
    python3 resources/icons/generate.py
"""
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
SUPERSAMPLE = 4

TILE_TOP = (0x0E, 0xA5, 0xE9)     # brand 500
TILE_BOTTOM = (0x08, 0x2F, 0x49)  # brand 950
WHITE = (0xFF, 0xFF, 0xFF)
BAR = (0x38, 0xBD, 0xF8)          # brand 400


def inside_rounded_square(x, y, radius):
    """x, y in the unit square; the tile leaves a 4 % margin."""
    lo, hi = 0.04, 0.96
    if not (lo <= x <= hi and lo <= y <= hi):
        return False
    cx = min(max(x, lo + radius), hi - radius)
    cy = min(max(y, lo + radius), hi - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2


def distance_to_segment(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - (ax + t * dx), py - (ay + t * dy))


def shade(x, y):
    """Colour and coverage (0 or 1) of one sample point."""
    if not inside_rounded_square(x, y, 0.2):
        return (0, 0, 0), 0
    t = (x + y) / 2
    colour = tuple(round(a + (b - a) * t) for a, b in zip(TILE_TOP, TILE_BOTTOM))
    # Three bars rising left to right, under the lens.
    for i, height in enumerate((0.16, 0.26, 0.36)):
        left = 0.24 + i * 0.12
        if left <= x <= left + 0.08 and 0.74 - height <= y <= 0.74:
            colour = BAR
    # Lens ring and handle.
    ring = math.hypot(x - 0.44, y - 0.42)
    if 0.17 <= ring <= 0.23:
        colour = WHITE
    if distance_to_segment(x, y, 0.60, 0.58, 0.78, 0.76) <= 0.05:
        colour = WHITE
    return colour, 1


def render(size):
    pixels = bytearray()
    step = 1.0 / (size * SUPERSAMPLE)
    for row in range(size):
        for col in range(size):
            r = g = b = covered = 0
            for sy in range(SUPERSAMPLE):
                for sx in range(SUPERSAMPLE):
                    x = (col * SUPERSAMPLE + sx + 0.5) * step
                    y = (row * SUPERSAMPLE + sy + 0.5) * step
                    colour, hit = shade(x, y)
                    if hit:
                        r, g, b, covered = r + colour[0], g + colour[1], b + colour[2], covered + 1
            if covered:
                pixels += bytes((r // covered, g // covered, b // covered,
                                 round(255 * covered / SUPERSAMPLE ** 2)))
            else:
                pixels += bytes(4)
    return bytes(pixels)


def png(size, rgba):
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    stride = size * 4
    raw = b"".join(b"\x00" + rgba[y * stride:(y + 1) * stride] for y in range(size))
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main():
    for name, size in (("32x32", 32), ("128x128", 128), ("128x128@2x", 256)):
        rgba = render(size)
        with open(os.path.join(HERE, name + ".png"), "wb") as out:
            out.write(png(size, rgba))
        if size == 32:
            with open(os.path.join(HERE, "32x32.rgba"), "wb") as out:
                out.write(rgba)


if __name__ == "__main__":
    main()
