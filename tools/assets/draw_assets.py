#!/usr/bin/env python3
"""Draws the logo (64 x 64) and the wordmark (141 x 48) as raw 8-bit RGBA, rows top to bottom,
alpha not premultiplied, and writes them into assets/; also the logo as the desktop icons
assets/icons/kestrow-<size>.png (64, 128 and 256 pixels: the drawing is scaled, not the pixels).
Run by hand when the pictures change; the build embeds and installs the files it finds there."""

import math
import os
import struct
import sys
import zlib

ACCENT = (195, 16, 59)
WHITE = (255, 255, 255)
SAMPLES = 4  # per axis, for smooth edges


def seg_dist(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    length2 = dx * dx + dy * dy
    t = 0.0 if length2 == 0 else max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / length2))
    cx, cy = ax + t * dx, ay + t * dy
    return math.hypot(px - cx, py - cy)


def arc_points(cx, cy, rx, ry, start_deg, end_deg, steps=24):
    pts = []
    for i in range(steps + 1):
        a = math.radians(start_deg + (end_deg - start_deg) * i / steps)
        pts.append((cx + rx * math.cos(a), cy - ry * math.sin(a)))
    return pts


def strokes_to_segments(strokes):
    segs = []
    for stroke in strokes:
        for (ax, ay), (bx, by) in zip(stroke, stroke[1:]):
            segs.append((ax, ay, bx, by))
    return segs


def render(width, height, shade):
    """shade(x, y) -> (r, g, b, a) with components 0..1 alpha; supersampled."""
    out = bytearray()
    for y in range(height):
        for x in range(width):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    r, g, b, a = shade(x + (sx + 0.5) / SAMPLES, y + (sy + 0.5) / SAMPLES)
                    acc[0] += r * a
                    acc[1] += g * a
                    acc[2] += b * a
                    acc[3] += a
            n = SAMPLES * SAMPLES
            alpha = acc[3] / n
            if alpha > 0:
                rgb = [round(c / acc[3]) for c in acc[:3]]
            else:
                rgb = [0, 0, 0]
            out += bytes(rgb + [round(alpha * 255)])
    return bytes(out)


ICON_SIZES = (64, 128, 256)


def logo(size=64):
    # A red disc with a white "K" whose upper arm sweeps up like a wing, drawn on a 64-unit grid.
    wing = strokes_to_segments([
        [(23, 16), (23, 48)],
        [(24, 35), (34, 26), (46, 17)],
        [(30, 30), (44, 48)],
    ])

    def shade(x, y):
        x, y = x * 64 / size, y * 64 / size
        d = math.hypot(x - 32, y - 32)
        if d > 31:
            return (0, 0, 0, 0)
        if any(seg_dist(x, y, *s) < 3.6 for s in wing):
            return (*WHITE, 1)
        # A slight top-to-bottom darkening gives the disc some depth.
        k = 1.0 - 0.18 * (y / 64)
        return (ACCENT[0] * k, ACCENT[1] * k, ACCENT[2] * k, 1)

    return render(size, size, shade)


def png(width, height, rgba):
    """A PNG file of 8-bit RGBA rows, each with filter type 0."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    stride = width * 4
    raw = b"".join(b"\0" + rgba[y * stride:(y + 1) * stride] for y in range(height))
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) +
            chunk(b"IEND", b""))


def wordmark():
    # "kestrow" in lower-case strokes, x-height 18 on a baseline at y 34.
    base, xh, asc = 34, 16, 27
    top = base - xh
    glyphs = []
    x = 6

    def add(strokes, advance):
        nonlocal x
        glyphs.extend(strokes_to_segments([[(px + x, py) for px, py in s] for s in strokes]))
        x += advance

    add([[(0, base - asc), (0, base)], [(12, top), (0, base - 6)], [(4, base - 9), (12, base)]], 18)
    add([[(0, base - 8), (13, base - 8)] + arc_points(6.5, base - 8, 6.5, 8, 0, 320)[1:]], 19)
    add([arc_points(5.5, top + 4, 5.5, 4, 20, 270) + arc_points(5.5, base - 4, 5.5, 4, 90, -160)], 16)
    add([[(4, base - asc + 6), (4, base - 3), (7, base), (10, base)], [(0, top), (10, top)]], 15)
    add([[(0, top), (0, base)], arc_points(8, top + 7, 8, 7, 180, 60)], 14)
    add([arc_points(7, base - 8, 7, 8, 0, 360, 40)], 19)
    add([[(0, top), (5, base), (10, top + 4), (15, base), (20, top)]], 22)

    def shade(px, py):
        if any(seg_dist(px, py, *s) < 1.9 for s in glyphs):
            return (*WHITE, 1)
        return (0, 0, 0, 0)

    return render(141, 48, shade)


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..", "assets")
    with open(os.path.join(folder, "logo.rgba"), "wb") as f:
        f.write(logo())
    with open(os.path.join(folder, "wordmark.rgba"), "wb") as f:
        f.write(wordmark())
    with open(os.path.join(folder, "wordmark.size"), "w") as f:
        f.write("141 48")
    os.makedirs(os.path.join(folder, "icons"), exist_ok=True)
    for size in ICON_SIZES:
        with open(os.path.join(folder, "icons", "kestrow-%d.png" % size), "wb") as f:
            f.write(png(size, size, logo(size)))


if __name__ == "__main__":
    main()
