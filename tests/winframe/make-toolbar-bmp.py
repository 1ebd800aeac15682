#!/usr/bin/env python3
"""Writes the test toolbar strips: toolbar3.bmp (three 16 x 15 buttons) and toolbar1.bmp (one),
4 bits per pixel, each button a different colour."""
import struct


def write_strip(path, buttons):
    width, height = 16 * buttons, 15
    row = ((width * 4 + 31) // 32) * 4
    palette = [(0, 0, 0), (128, 0, 0), (0, 128, 0), (0, 0, 128)] + [(192, 192, 192)] * 12
    pixels = bytearray()
    for _ in range(height):
        line = bytearray()
        for x in range(0, width, 2):
            a = 1 + (x // 16) % 3
            b = 1 + ((x + 1) // 16) % 3
            line.append((a << 4) | b)
        pixels += line + bytes(row - len(line))
    header = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 4, 0, len(pixels), 2835, 2835, 16, 0)
    colours = b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in palette)
    offset = 14 + len(header) + len(colours)
    with open(path, "wb") as f:
        f.write(b"BM" + struct.pack("<IHHI", offset + len(pixels), 0, 0, offset))
        f.write(header + colours + pixels)


write_strip("toolbar3.bmp", 3)
write_strip("toolbar1.bmp", 1)
