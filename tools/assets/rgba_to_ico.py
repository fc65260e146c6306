#!/usr/bin/env python3
"""Turns a square raw 8-bit RGBA image (rows top to bottom, alpha not premultiplied) into a
Windows icon file holding it at its own size and at 48, 32, 24, 20 and 16 pixels (the small icon
at 100, 125 and 150 % display scale, and so on up), each a 32-bit bitmap with alpha; larger
drawings of the same picture given as PNG files join it as they are (Windows reads PNG images in
an icon, and takes its 256-pixel image from one). Run by the Windows build for the program's icon:
    rgba_to_ico.py <image.rgba> <size> <out.ico> [<larger.png> ...]"""

import os
import struct
import sys

SMALLER_SIZES = (48, 32, 24, 20, 16)


def scaled(rgba, size, to):
    """Box filter over alpha-weighted colours, so that transparent pixels lend no colour."""
    if to == size:
        return rgba
    out = bytearray()
    for y in range(to):
        y0, y1 = y * size // to, max((y + 1) * size // to, y * size // to + 1)
        for x in range(to):
            x0, x1 = x * size // to, max((x + 1) * size // to, x * size // to + 1)
            r = g = b = a = 0
            n = (y1 - y0) * (x1 - x0)
            for sy in range(y0, y1):
                for sx in range(x0, x1):
                    i = 4 * (sy * size + sx)
                    pa = rgba[i + 3]
                    r += rgba[i] * pa
                    g += rgba[i + 1] * pa
                    b += rgba[i + 2] * pa
                    a += pa
            if a == 0:
                out += bytes(4)
            else:
                out += bytes((r // a, g // a, b // a, (a + n // 2) // n))
    return bytes(out)


def bitmap(rgba, size):
    """The icon's image as Windows stores it: a header of twice the height (colour plus mask),
    blue-green-red-alpha rows bottom to top, then the 1-bit mask of fully transparent pixels."""
    mask_stride = (size + 31) // 32 * 4
    header = struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, 32, 0,
                         size * size * 4 + mask_stride * size, 0, 0, 0, 0)
    pixels = bytearray()
    mask = bytearray()
    for y in reversed(range(size)):
        row_mask = bytearray(mask_stride)
        for x in range(size):
            i = 4 * (y * size + x)
            r, g, b, a = rgba[i:i + 4]
            pixels += bytes((b, g, r, a))
            if a == 0:
                row_mask[x // 8] |= 0x80 >> (x % 8)
        mask += row_mask
    return header + bytes(pixels) + bytes(mask)


def png_size(path, data):
    """The width of a square PNG image, from its header."""
    if data[:8] != b"\x89PNG\r\n\x1a\n" or data[12:16] != b"IHDR":
        sys.exit(f"{path}: not a PNG file")
    width, height = struct.unpack(">II", data[16:24])
    if width != height or not 0 < width <= 256:
        sys.exit(f"{path}: {width} x {height}, not a square of at most 256 pixels")
    return width


def main():
    source, size, target = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    with open(source, "rb") as f:
        rgba = f.read()
    if len(rgba) != size * size * 4:
        sys.exit(f"{source}: {len(rgba)} bytes, not a {size} x {size} RGBA image")
    entries = {}  # size -> the image as the file stores it
    for s in SMALLER_SIZES + (size,):
        if s <= size:
            entries[s] = bitmap(scaled(rgba, size, s), s)
    for path in sys.argv[4:]:
        with open(path, "rb") as f:
            data = f.read()
        entries[png_size(path, data)] = data
    sizes = sorted(entries, reverse=True)
    images = [entries[s] for s in sizes]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for s, image in zip(sizes, images):
        # A size of 256 is written as 0.
        out += struct.pack("<BBBBHHII", s % 256, s % 256, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
    for image in images:
        out += image
    with open(target + ".tmp", "wb") as f:
        f.write(out)
    os.replace(target + ".tmp", target)


if __name__ == "__main__":
    main()
