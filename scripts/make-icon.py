#!/usr/bin/env python3
"""Writes packaging/windows/texkit.ico, the programs' icon on Windows.

A wall of bricks, drawn here from code, so that the repository carries no
picture from anywhere else: 16, 32 and 48 pixels, 32-bit colour with an
alpha channel (Windows Vista and later). Run it again to remake the icon."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "packaging", "windows", "texkit.ico")

MORTAR = (92, 84, 76)
BRICKS = [(168, 64, 40), (150, 56, 36), (180, 78, 48), (140, 50, 34)]


def shade(colour, amount):
    return tuple(max(0, min(255, c + amount)) for c in colour)


def draw(size):
    """Rows of (r, g, b, a), top row first: four courses of bricks, each
    course offset by half a brick, with a lit top edge and a dark lower one."""
    course = size // 4
    brick = size // 2
    joint = max(1, size // 16)
    rows = []
    for y in range(size):
        row = []
        c = y // course
        in_course = y % course
        for x in range(size):
            shifted = x + (brick // 2 if c % 2 else 0)
            in_brick = shifted % brick
            if in_course < joint or in_brick < joint:
                row.append(MORTAR + (255,))
                continue
            colour = BRICKS[(c * 3 + shifted // brick) % len(BRICKS)]
            if in_course == joint:
                colour = shade(colour, 40)
            elif in_course == course - 1:
                colour = shade(colour, -36)
            row.append(colour + (255,))
        rows.append(row)
    return rows


def icon_image(size):
    """One image of the icon file: a BITMAPINFOHEADER of twice the height,
    the pixels bottom row first as B, G, R, A, and the 1-bit AND mask
    (all clear: the alpha channel says what is see-through)."""
    rows = draw(size)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = b"".join(bytes((b, g, r, a)) for row in reversed(rows) for (r, g, b, a) in row)
    mask_stride = ((size + 31) // 32) * 4
    mask = bytes(mask_stride * size)
    return header + pixels + mask


def main():
    sizes = [16, 32, 48]
    images = [icon_image(s) for s in sizes]
    directory = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries = b""
    for size, image in zip(sizes, images):
        entries += struct.pack("<BBBBHHII", size, size, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
    with open(OUT, "wb") as f:
        f.write(directory + entries + b"".join(images))


if __name__ == "__main__":
    main()
