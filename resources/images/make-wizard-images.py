#!/usr/bin/env python3
"""Draws the setup wizard Pelandra's pictures into this folder, with the canvas and writers of
make-images.py: the side picture of its dialogs (wizard-side.bmp, 160 x 320, 8 bits per pixel
with a full 256-entry colour table) and its program icon (wizard.ico, 16 and 32 pixels).

The results are committed like the others; run it again after changing a picture:
    python3 make-wizard-images.py
"""

import importlib.util
import os

HERE = os.path.dirname(os.path.abspath(__file__))
_spec = importlib.util.spec_from_file_location("make_images", os.path.join(HERE, "make-images.py"))
mi = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(mi)

SKY_TOP = (18, 52, 110)
SKY_BOTTOM = (120, 170, 225)
GROUND = (40, 70, 60)


def side_picture():
    """A night-to-day sky over a row of shelves of stored copies, the drive in front."""
    w, h = 160, 320
    cv = mi.Canvas(w, h, mi.WHITE)
    cv.gradient(0, 0, w - 1, 229, SKY_TOP, SKY_BOTTOM)
    cv.gradient(0, 230, w - 1, h - 1, GROUND, (90, 130, 100))
    # stacked versions: sheets of paper fanned behind each other
    for i in range(5):
        x0 = 28 + i * 9
        y0 = 60 + i * 12
        shade = mi.mix((200, 210, 225), mi.WHITE, i / 4.0)
        mi.page(cv, x0, y0, x0 + 70, y0 + 88, fill=shade, edge=(40, 50, 70))
    # the drive below them, scaled up from the program's icon shape
    big = mi.drive(32)
    for y in range(big.h):
        for x in range(big.w):
            c = big.px[y][x]
            if c is not None:
                cv.rect(40 + x * 3, 190 + y * 3, 42 + x * 3, 192 + y * 3, c)
    # a curved arrow of the continuous copy from the pages to the drive
    mi.circular_arrow(cv, 118, 190, 22, 4, (250, 200, 60))
    cv.text(12, 292, "TESSAROM", mi.WHITE, scale=2, bold=True)
    cv.text(12, 310, "SETUP WIZARD", (220, 230, 240))
    return mi.quantize(cv, 236)


def wizard_icon(size):
    cv = mi.drive(size)
    s = size / 32.0
    # a magic wand over the drive: the program that sets it up
    cv.line(int(6 * s), int(8 * s), int(20 * s), int(2 * s), (120, 70, 30), width=max(1, int(2 * s)))
    cv.disc(int(21 * s), int(2 * s) + 1, max(1, int(2 * s)), (255, 220, 40))
    return cv


def main():
    pic = side_picture()
    palette = mi.build_palette([pic], 8)
    mi.write_bmp("wizard-side.bmp", pic, 8, palette=palette)
    mi.write_ico("wizard.ico", [wizard_icon(16), wizard_icon(32)])


if __name__ == "__main__":
    main()
