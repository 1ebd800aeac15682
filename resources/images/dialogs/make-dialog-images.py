#!/usr/bin/env python3
"""Draws the pictures of the application dialogs (Python 3 standard library only).

    python3 make-dialog-images.py        writes splash.bmp beside this script

splash.bmp is bitmap 158, the start-up splash picture: a 256-colour device-independent bitmap
(40-byte header, full colour table), so the dialogs paint it through its palette. The file is
committed; the build never runs this script.
"""
import os
import struct

WIDTH, HEIGHT = 272, 108

# Palette: 0-127 a blue ramp for the sky, then fixed colours.
PALETTE = [(8 + i // 2, 40 + i, 96 + i) for i in range(128)]
WHITE, BLACK, DRIVE, DRIVE_DARK, DRIVE_LIGHT, GREEN, GREEN_DARK, LAMP = range(128, 136)
PALETTE += [(255, 255, 255), (0, 0, 0), (176, 180, 188), (96, 100, 110), (224, 228, 234),
            (40, 176, 72), (16, 112, 40), (255, 208, 64)]
PALETTE += [(0, 0, 0)] * (256 - len(PALETTE))

# A 5 x 7 block font for the few letters of the picture's words.
FONT = {
    "T": ["#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."],
    "E": ["#####", "#....", "#....", "####.", "#....", "#....", "#####"],
    "S": [".####", "#....", "#....", ".###.", "....#", "....#", "####."],
    "A": [".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"],
    "R": ["####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"],
    "O": [".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."],
    "M": ["#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"],
    "C": [".####", "#....", "#....", "#....", "#....", "#....", ".####"],
    "N": ["#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#", "#...#"],
    "I": ["#####", "..#..", "..#..", "..#..", "..#..", "..#..", "#####"],
    "U": ["#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."],
    "B": ["####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."],
    "K": ["#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"],
    "P": ["####.", "#...#", "#...#", "####.", "#....", "#....", "#...."],
    " ": ["....."] * 7,
}


def blank():
    # Rows top to bottom; the sky darkens towards the bottom.
    return [[min(127, y * 128 // HEIGHT) for _ in range(WIDTH)] for y in range(HEIGHT)]


def rect(px, x0, y0, x1, y1, colour):
    for y in range(max(0, y0), min(HEIGHT, y1)):
        for x in range(max(0, x0), min(WIDTH, x1)):
            px[y][x] = colour


def text(px, x, y, words, scale, colour):
    for ch in words:
        glyph = FONT[ch]
        for gy, row in enumerate(glyph):
            for gx, cell in enumerate(row):
                if cell == "#":
                    rect(px, x + gx * scale, y + gy * scale, x + (gx + 1) * scale,
                         y + (gy + 1) * scale, colour)
        x += 6 * scale


def drive(px, x, y):
    # A hard-disk unit seen from the front: a box with a lit lamp and a slot.
    rect(px, x, y, x + 76, y + 40, DRIVE_DARK)
    rect(px, x + 2, y + 2, x + 74, y + 38, DRIVE)
    rect(px, x + 2, y + 2, x + 74, y + 5, DRIVE_LIGHT)
    rect(px, x + 8, y + 18, x + 56, y + 22, DRIVE_DARK)
    rect(px, x + 62, y + 28, x + 68, y + 32, LAMP)


def arrow(px, x, y):
    # A downward arrow: files going into the storage.
    rect(px, x + 8, y, x + 20, y + 18, GREEN)
    for row in range(14):
        rect(px, x + row, y + 18 + row, x + 28 - row, y + 19 + row, GREEN)
    rect(px, x + 8, y, x + 10, y + 18, GREEN_DARK)


def write_bmp(path, px):
    row_bytes = (WIDTH + 3) & ~3
    image = bytearray()
    for y in range(HEIGHT - 1, -1, -1):  # bottom-up rows
        row = bytes(px[y])
        image += row + bytes(row_bytes - WIDTH)
    colours = b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in PALETTE)
    header = struct.pack("<IiiHHIIiiII", 40, WIDTH, HEIGHT, 1, 8, 0, len(image), 2835, 2835,
                         256, 0)
    offset = 14 + len(header) + len(colours)
    file_header = struct.pack("<2sIHHI", b"BM", offset + len(image), 0, 0, offset)
    with open(path, "wb") as out:
        out.write(file_header + header + colours + image)


def splash():
    px = blank()
    text(px, 10, 10, "TESSAROM", 4, WHITE)
    text(px, 12, 54, "CONTINUOUS", 2, LAMP)
    text(px, 12, 74, "BACKUP", 2, LAMP)
    arrow(px, 224, 10)
    drive(px, 186, 58)
    rect(px, 0, HEIGHT - 3, WIDTH, HEIGHT, BLACK)
    return px


if __name__ == "__main__":
    here = os.path.dirname(os.path.abspath(__file__))
    write_bmp(os.path.join(here, "splash.bmp"), splash())
