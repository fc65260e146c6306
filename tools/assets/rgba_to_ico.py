#!/usr/bin/env python3
"""Turns a square raw 8-bit RGBA image (rows top to bottom, alpha not premultiplied) into a
Windows icon file holding it at its own size and at 48, 32 and 16 pixels, each a 32-bit bitmap
with alpha. Run by the Windows build for the program's icon:
    rgba_to_ico.py <image.rgba> <size> <out.ico>"""

import os
import struct
import sys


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


def main():
    source, size, target = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    with open(source, "rb") as f:
        rgba = f.read()
    if len(rgba) != size * size * 4:
        sys.exit(f"{source}: {len(rgba)} bytes, not a {size} x {size} RGBA image")
    sizes = [s for s in (size, 48, 32, 16) if s <= size]
    sizes = sorted(set(sizes), reverse=True)
    images = [bitmap(scaled(rgba, size, s), s) for s in sizes]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for s, image in zip(sizes, images):
        out += struct.pack("<BBBBHHII", s % 256, s % 256, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
    for image in images:
        out += image
    with open(target + ".tmp", "wb") as f:
        f.write(out)
    os.replace(target + ".tmp", target)


if __name__ == "__main__":
    main()
