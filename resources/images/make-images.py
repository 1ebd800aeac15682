#!/usr/bin/env python3
"""Draws the icons and bitmaps of Tessarom.exe (and the one icon of Miskovar.dll) into this folder.

Python 3 standard library only; the results are committed, so building needs nothing but the
resource compiler. Run it again after changing a picture:  python3 make-images.py

Conventions the program relies on:
  toolbar.bmp          one 16 x 15 image per toolbar button, in the order of RCDATA 128; light
                       grey (192, 192, 192) background, 16 colours, so the toolbar can map the
                       system greys onto it
  small-icons.bmp      16 x 16 images, white is the mask colour
  *-states.bmp,
  version-images.bmp   16 x 16 images, pure red is the mask colour
  header-*.bmp         list header pictures on light grey

The start wizard's skin is drawn at build time by make-skin.py.
"""

import math
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))

# ------------------------------------------------------------------------------------------
# Colours
# ------------------------------------------------------------------------------------------

BLACK = (0, 0, 0)
WHITE = (255, 255, 255)
MAROON = (128, 0, 0)
GREEN = (0, 128, 0)
OLIVE = (128, 128, 0)
NAVY = (0, 0, 128)
PURPLE = (128, 0, 128)
TEAL = (0, 128, 128)
SILVER = (192, 192, 192)
GREY = (128, 128, 128)
RED = (255, 0, 0)
LIME = (0, 255, 0)
YELLOW = (255, 255, 0)
BLUE = (0, 0, 255)
FUCHSIA = (255, 0, 255)
AQUA = (0, 255, 255)

MASK_RED = RED          # transparent colour of the state image strips
MASK_WHITE = WHITE      # transparent colour of the small-icon strip


def mix(a, b, t):
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(3))


# ------------------------------------------------------------------------------------------
# A tiny raster canvas. Pixels are RGB tuples or None (transparent, for icons).
# ------------------------------------------------------------------------------------------

class Canvas:
    def __init__(self, w, h, fill=None):
        self.w = w
        self.h = h
        self.px = [[fill] * w for _ in range(h)]

    def get(self, x, y):
        return self.px[y][x]

    def set(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y][x] = c

    def rect(self, x0, y0, x1, y1, c):
        """Filled rectangle, corners inclusive."""
        for y in range(max(0, y0), min(self.h, y1 + 1)):
            row = self.px[y]
            for x in range(max(0, x0), min(self.w, x1 + 1)):
                row[x] = c

    def frame(self, x0, y0, x1, y1, c):
        self.line(x0, y0, x1, y0, c)
        self.line(x0, y1, x1, y1, c)
        self.line(x0, y0, x0, y1, c)
        self.line(x1, y0, x1, y1, c)

    def bevel(self, x0, y0, x1, y1, light, dark):
        self.line(x0, y0, x1, y0, light)
        self.line(x0, y0, x0, y1, light)
        self.line(x1, y0, x1, y1, dark)
        self.line(x0, y1, x1, y1, dark)

    def line(self, x0, y0, x1, y1, c, width=1):
        dx = abs(x1 - x0)
        dy = -abs(y1 - y0)
        sx = 1 if x0 < x1 else -1
        sy = 1 if y0 < y1 else -1
        err = dx + dy
        while True:
            if width == 1:
                self.set(x0, y0, c)
            else:
                r = (width - 1) / 2.0
                self.disc(x0, y0, r, c)
            if x0 == x1 and y0 == y1:
                break
            e2 = 2 * err
            if e2 >= dy:
                err += dy
                x0 += sx
            if e2 <= dx:
                err += dx
                y0 += sy

    def disc(self, cx, cy, r, c):
        self.ellipse(cx, cy, r, r, c)

    def ellipse(self, cx, cy, rx, ry, c):
        """Filled ellipse around a (possibly half-pixel) centre."""
        for y in range(int(math.floor(cy - ry)), int(math.ceil(cy + ry)) + 1):
            for x in range(int(math.floor(cx - rx)), int(math.ceil(cx + rx)) + 1):
                ex = (x - cx) / (rx + 0.5) if rx >= 0 else 0
                ey = (y - cy) / (ry + 0.5) if ry >= 0 else 0
                if ex * ex + ey * ey <= 1.0:
                    self.set(x, y, c)

    def ring(self, cx, cy, r_out, r_in, c, a0=0.0, a1=360.0):
        """Part of an annulus between angles a0..a1 (degrees, 0 = right, counter-clockwise)."""
        for y in range(int(cy - r_out) - 1, int(cy + r_out) + 2):
            for x in range(int(cx - r_out) - 1, int(cx + r_out) + 2):
                d = math.hypot(x - cx, y - cy)
                if r_in <= d <= r_out + 0.3:
                    a = math.degrees(math.atan2(cy - y, x - cx)) % 360.0
                    if (a0 <= a <= a1) if a0 <= a1 else (a >= a0 or a <= a1):
                        self.set(x, y, c)

    def polygon(self, pts, c):
        """Filled polygon (even-odd rule, pixel centres)."""
        ys = [p[1] for p in pts]
        for y in range(int(math.floor(min(ys))), int(math.ceil(max(ys))) + 1):
            yc = y + 0.5
            xs = []
            n = len(pts)
            for i in range(n):
                (xa, ya), (xb, yb) = pts[i], pts[(i + 1) % n]
                if (ya <= yc < yb) or (yb <= yc < ya):
                    xs.append(xa + (yc - ya) * (xb - xa) / (yb - ya))
            xs.sort()
            for i in range(0, len(xs) - 1, 2):
                for x in range(int(math.ceil(xs[i] - 0.5)), int(math.floor(xs[i + 1] - 0.5)) + 1):
                    self.set(x, y, c)

    def round_rect(self, x0, y0, x1, y1, r, c):
        self.rect(x0 + r, y0, x1 - r, y1, c)
        self.rect(x0, y0 + r, x1, y1 - r, c)
        for (cx, cy) in ((x0 + r, y0 + r), (x1 - r, y0 + r), (x0 + r, y1 - r), (x1 - r, y1 - r)):
            self.ellipse(cx, cy, r, r, c)

    def gradient(self, x0, y0, x1, y1, c0, c1, vertical=True):
        n = (y1 - y0) if vertical else (x1 - x0)
        for i in range(n + 1):
            c = mix(c0, c1, i / float(max(1, n)))
            if vertical:
                self.rect(x0, y0 + i, x1, y0 + i, c)
            else:
                self.rect(x0 + i, y0, x0 + i, y1, c)

    def blit(self, other, dx, dy):
        for y in range(other.h):
            for x in range(other.w):
                c = other.px[y][x]
                if c is not None:
                    self.set(dx + x, dy + y, c)

    def replace(self, old, new):
        for row in self.px:
            for x in range(len(row)):
                if row[x] == old:
                    row[x] = new

    def text(self, x, y, s, c, scale=1, bold=False):
        """Draws text in the built-in 5 x 7 font; returns the width drawn."""
        start = x
        for ch in s:
            glyph, width = glyph_of(ch)
            for row in range(7):
                bits = glyph[row]
                for col in range(5):
                    if bits & (0x10 >> col):
                        self.rect(x + col * scale, y + row * scale,
                                  x + (col + 1) * scale - 1 + (1 if bold else 0),
                                  y + (row + 1) * scale - 1, c)
            x += (width + 1) * scale + (1 if bold else 0)
        return x - start


# ------------------------------------------------------------------------------------------
# 5 x 7 font: seven rows of five bits each, the leftmost pixel the highest bit.
# ------------------------------------------------------------------------------------------

FONT = {
    'A': "01110 10001 10001 10001 11111 10001 10001",
    'B': "11110 10001 10001 11110 10001 10001 11110",
    'C': "01110 10001 10000 10000 10000 10001 01110",
    'D': "11100 10010 10001 10001 10001 10010 11100",
    'E': "11111 10000 10000 11110 10000 10000 11111",
    'F': "11111 10000 10000 11110 10000 10000 10000",
    'G': "01110 10001 10000 10111 10001 10001 01111",
    'H': "10001 10001 10001 11111 10001 10001 10001",
    'I': "01110 00100 00100 00100 00100 00100 01110",
    'J': "00111 00010 00010 00010 00010 10010 01100",
    'K': "10001 10010 10100 11000 10100 10010 10001",
    'L': "10000 10000 10000 10000 10000 10000 11111",
    'M': "10001 11011 10101 10101 10001 10001 10001",
    'N': "10001 10001 11001 10101 10011 10001 10001",
    'O': "01110 10001 10001 10001 10001 10001 01110",
    'P': "11110 10001 10001 11110 10000 10000 10000",
    'Q': "01110 10001 10001 10001 10101 10010 01101",
    'R': "11110 10001 10001 11110 10100 10010 10001",
    'S': "01111 10000 10000 01110 00001 00001 11110",
    'T': "11111 00100 00100 00100 00100 00100 00100",
    'U': "10001 10001 10001 10001 10001 10001 01110",
    'V': "10001 10001 10001 10001 10001 01010 00100",
    'W': "10001 10001 10001 10101 10101 10101 01010",
    'X': "10001 10001 01010 00100 01010 10001 10001",
    'Y': "10001 10001 10001 01010 00100 00100 00100",
    'Z': "11111 00001 00010 00100 01000 10000 11111",
    'a': "00000 00000 01110 00001 01111 10001 01111",
    'b': "10000 10000 10110 11001 10001 10001 11110",
    'c': "00000 00000 01110 10000 10000 10001 01110",
    'd': "00001 00001 01101 10011 10001 10001 01111",
    'e': "00000 00000 01110 10001 11111 10000 01110",
    'f': "00110 01001 01000 11100 01000 01000 01000",
    'g': "00000 01111 10001 10001 01111 00001 01110",
    'h': "10000 10000 10110 11001 10001 10001 10001",
    'i': "00100 00000 01100 00100 00100 00100 01110",
    'j': "00010 00000 00110 00010 00010 10010 01100",
    'k': "10000 10000 10010 10100 11000 10100 10010",
    'l': "01100 00100 00100 00100 00100 00100 01110",
    'm': "00000 00000 11010 10101 10101 10001 10001",
    'n': "00000 00000 10110 11001 10001 10001 10001",
    'o': "00000 00000 01110 10001 10001 10001 01110",
    'p': "00000 00000 11110 10001 11110 10000 10000",
    'q': "00000 00000 01101 10011 01111 00001 00001",
    'r': "00000 00000 10110 11001 10000 10000 10000",
    's': "00000 00000 01110 10000 01110 00001 11110",
    't': "01000 01000 11100 01000 01000 01001 00110",
    'u': "00000 00000 10001 10001 10001 10011 01101",
    'v': "00000 00000 10001 10001 10001 01010 00100",
    'w': "00000 00000 10001 10001 10101 10101 01010",
    'x': "00000 00000 10001 01010 00100 01010 10001",
    'y': "00000 00000 10001 10001 01111 00001 01110",
    'z': "00000 00000 11111 00010 00100 01000 11111",
    '0': "01110 10001 10011 10101 11001 10001 01110",
    '1': "00100 01100 00100 00100 00100 00100 01110",
    '2': "01110 10001 00001 00010 00100 01000 11111",
    '3': "11111 00010 00100 00010 00001 10001 01110",
    '4': "00010 00110 01010 10010 11111 00010 00010",
    '5': "11111 10000 11110 00001 00001 10001 01110",
    '6': "00110 01000 10000 11110 10001 10001 01110",
    '7': "11111 00001 00010 00100 01000 01000 01000",
    '8': "01110 10001 10001 01110 10001 10001 01110",
    '9': "01110 10001 10001 01111 00001 00010 01100",
    '.': "00000 00000 00000 00000 00000 01100 01100",
    ',': "00000 00000 00000 00000 01100 00100 01000",
    '-': "00000 00000 00000 11111 00000 00000 00000",
    '/': "00000 00001 00010 00100 01000 10000 00000",
    '?': "01110 10001 00001 00010 00100 00000 00100",
    '!': "00100 00100 00100 00100 00100 00000 00100",
    "'": "01100 00100 01000 00000 00000 00000 00000",
    ':': "00000 01100 01100 00000 01100 01100 00000",
    '(': "00010 00100 01000 01000 01000 00100 00010",
    ')': "01000 00100 00010 00010 00010 00100 01000",
    '&': "01100 10010 10100 01000 10101 10010 01101",
    '+': "00000 00100 00100 11111 00100 00100 00000",
    '=': "00000 00000 11111 00000 11111 00000 00000",
}


def glyph_of(ch):
    """The glyph's seven rows and its width (empty columns at the right trimmed)."""
    if ch == ' ':
        return [0] * 7, 3
    rows = [int(r, 2) for r in FONT.get(ch, FONT['?']).split()]
    used = 0
    for r in rows:
        used |= r
    width = 5
    while width > 1 and not (used & (1 << (5 - width))):
        width -= 1
    # trim empty columns at the left as well, shifting the glyph
    shift = 0
    while shift < 4 and not (used & (0x10 >> shift)):
        shift += 1
    if shift:
        rows = [(r << shift) & 0x1F for r in rows]
        width -= shift
    return rows, width


def text_width(s, scale=1, bold=False):
    w = 0
    for ch in s:
        w += (glyph_of(ch)[1] + 1) * scale + (1 if bold else 0)
    return w - scale if s else 0


# ------------------------------------------------------------------------------------------
# File writers
# ------------------------------------------------------------------------------------------

def build_palette(canvases, bpp, fixed=None):
    colours = list(fixed or [])
    seen = set(colours)
    for cv in canvases:
        for row in cv.px:
            for c in row:
                if c is not None and c not in seen:
                    seen.add(c)
                    colours.append(c)
    if len(colours) > (1 << bpp):
        raise ValueError("%d colours do not fit %d bits per pixel" % (len(colours), bpp))
    return colours


def quantize(cv, limit):
    """Reduces a canvas to at most `limit` colours by rounding the channels more and more."""
    shift = 0
    while True:
        step = 1 << shift
        out = Canvas(cv.w, cv.h)
        seen = set()
        for y in range(cv.h):
            for x in range(cv.w):
                c = cv.px[y][x]
                if shift:
                    c = tuple(min(255, (v // step) * step + step // 2) for v in c)
                out.px[y][x] = c
                seen.add(c)
        if len(seen) <= limit:
            return out
        shift += 1


def write_bmp(name, cv, bpp, palette=None):
    """A BITMAPINFOHEADER bitmap, bottom-up, 4, 8 or 24 bits per pixel."""
    if bpp <= 8:
        pal = palette or build_palette([cv], bpp)
        index = {c: i for i, c in enumerate(pal)}
        if palette:
            # a fixed palette: every other colour becomes its nearest entry
            for row in cv.px:
                for c in row:
                    if c not in index:
                        index[c] = min(range(len(pal)), key=lambda i: sum(
                            (pal[i][k] - c[k]) ** 2 for k in range(3)))
        ncolours = 1 << bpp
        pal = pal + [BLACK] * (ncolours - len(pal))
    else:
        ncolours = 0
    stride = ((cv.w * bpp + 31) // 32) * 4
    rows = []
    for y in range(cv.h - 1, -1, -1):
        src = cv.px[y]
        if bpp == 24:
            b = bytearray()
            for c in src:
                b += bytes((c[2], c[1], c[0]))
        elif bpp == 8:
            b = bytearray(index[c] for c in src)
        else:
            b = bytearray()
            for x in range(0, cv.w, 2):
                hi = index[src[x]]
                lo = index[src[x + 1]] if x + 1 < cv.w else 0
                b.append((hi << 4) | lo)
        b += bytes(stride - len(b))
        rows.append(bytes(b))
    bits = b"".join(rows)
    header = struct.pack("<IiiHHIIiiII", 40, cv.w, cv.h, 1, bpp, 0, len(bits), 2835, 2835,
                         ncolours, 0)
    table = b"".join(bytes((c[2], c[1], c[0], 0)) for c in pal) if ncolours else b""
    offset = 14 + len(header) + len(table)
    filehdr = struct.pack("<2sIHHI", b"BM", offset + len(bits), 0, 0, offset)
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(filehdr + header + table + bits)


def write_ico(name, images):
    """An icon file of 32-bit images (alpha from the canvas, None transparent) with AND masks."""
    blobs = []
    for cv in images:
        xor = bytearray()
        for y in range(cv.h - 1, -1, -1):
            for c in cv.px[y]:
                if c is None:
                    xor += bytes((0, 0, 0, 0))
                else:
                    xor += bytes((c[2], c[1], c[0], 255))
        mstride = ((cv.w + 31) // 32) * 4
        mask = bytearray()
        for y in range(cv.h - 1, -1, -1):
            row = bytearray(mstride)
            for x, c in enumerate(cv.px[y]):
                if c is None:
                    row[x // 8] |= 0x80 >> (x % 8)
            mask += row
        header = struct.pack("<IiiHHIIiiII", 40, cv.w, cv.h * 2, 1, 32, 0, len(xor) + len(mask),
                             0, 0, 0, 0)
        blobs.append(header + bytes(xor) + bytes(mask))
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for cv, blob in zip(images, blobs):
        out += struct.pack("<BBBBHHII", cv.w % 256, cv.h % 256, 0, 0, 1, 32, len(blob), offset)
        offset += len(blob)
    out += b"".join(blobs)
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(out)


def strip(images, fill):
    """Joins equally sized images side by side."""
    w = sum(i.w for i in images)
    out = Canvas(w, images[0].h, fill)
    x = 0
    for i in images:
        out.blit(i, x, 0)
        x += i.w
    return out


# ------------------------------------------------------------------------------------------
# The drive: the product's picture (the tray shows it with a badge per engine state)
# ------------------------------------------------------------------------------------------

DRIVE_BODY = (70, 90, 120)
DRIVE_TOP = (150, 170, 200)
DRIVE_FRONT = (40, 55, 80)
DRIVE_EDGE = (20, 28, 40)


def drive(size, led=(60, 220, 90), grey=False):
    """A hard-disk box in slight perspective, scaled to a 16 or 32 pixel icon."""
    cv = Canvas(size, size)
    s = size / 32.0
    body, top, front, edge = DRIVE_BODY, DRIVE_TOP, DRIVE_FRONT, DRIVE_EDGE
    if grey:
        body, top, front, edge = (120, 120, 120), (175, 175, 175), (90, 90, 90), (50, 50, 50)
    # top face
    cv.polygon([(6 * s, 9 * s), (30 * s, 9 * s), (26 * s, 15 * s), (2 * s, 15 * s)], top)
    # front face
    cv.rect(int(2 * s), int(15 * s), int(26 * s) - 1, int(25 * s) - 1, front)
    # right face
    cv.polygon([(26 * s, 15 * s), (30 * s, 9 * s), (30 * s, 19 * s), (26 * s, 25 * s)], body)
    # outline
    pts = [(6 * s, 9 * s), (30 * s, 9 * s), (30 * s, 19 * s), (26 * s, 25 * s), (2 * s, 25 * s),
           (2 * s, 15 * s)]
    for i in range(len(pts)):
        a, b = pts[i], pts[(i + 1) % len(pts)]
        cv.line(int(round(a[0])), int(round(a[1])), int(round(b[0])), int(round(b[1])), edge)
    cv.line(int(2 * s), int(15 * s), int(26 * s), int(15 * s), edge)
    cv.line(int(26 * s), int(15 * s), int(26 * s), int(25 * s), edge)
    # slot and activity light on the front
    if size >= 32:
        cv.rect(5, 19, 15, 20, edge)
        cv.rect(20, 18, 23, 21, led if led else front)
    else:
        cv.rect(3, 10, 7, 10, edge)
        cv.rect(10, 9, 11, 10, led if led else front)
    return cv


def badge(cv, colour, draw_symbol):
    """A round badge at the bottom right of an icon, with a white symbol."""
    size = cv.w
    if size >= 32:
        cx, cy, r = 22.5, 22.5, 9
    else:
        cx, cy, r = 11.5, 11.5, 4.6
    cv.ellipse(cx, cy, r + (1 if size >= 32 else 0.6), r + (1 if size >= 32 else 0.6), WHITE)
    cv.ellipse(cx, cy, r, r, colour)
    draw_symbol(cv, cx, cy, r)


def sym_pause(cv, cx, cy, r):
    if cv.w >= 32:
        cv.rect(int(cx) - 4, int(cy) - 5, int(cx) - 2, int(cy) + 5, WHITE)
        cv.rect(int(cx) + 2, int(cy) - 5, int(cx) + 4, int(cy) + 5, WHITE)
    else:
        cv.rect(9, 9, 10, 14, WHITE)
        cv.rect(13, 9, 14, 14, WHITE)


def sym_tick(cv, cx, cy, r):
    if cv.w >= 32:
        cv.line(int(cx - 5), int(cy), int(cx - 2), int(cy + 3), WHITE, 2)
        cv.line(int(cx - 2), int(cy + 3), int(cx + 4), int(cy - 4), WHITE, 2)
    else:
        cv.line(9, 11, 11, 13, WHITE)
        cv.line(11, 13, 14, 9, WHITE)
        cv.line(9, 12, 11, 14, WHITE)


def sym_down_arrow(cv, cx, cy, r):
    if cv.w >= 32:
        cv.rect(int(cx) - 1, int(cy - 6), int(cx) + 1, int(cy), WHITE)
        cv.polygon([(cx - 5, cy - 1), (cx + 6, cy - 1), (cx + 0.5, cy + 6)], WHITE)
    else:
        cv.rect(11, 8, 12, 10, WHITE)
        cv.polygon([(9, 10.5), (15, 10.5), (12, 14.5)], WHITE)


def sym_lines(cv, cx, cy, r):
    if cv.w >= 32:
        for dy in (-4, 0, 4):
            cv.rect(int(cx - 5), int(cy + dy) - 1, int(cx + 5), int(cy + dy), WHITE)
    else:
        for y in (9, 11, 13):
            cv.rect(9, y, 14, y, WHITE)


def sym_cross(cv, cx, cy, r):
    if cv.w >= 32:
        cv.line(int(cx - 4), int(cy - 4), int(cx + 4), int(cy + 4), WHITE, 2)
        cv.line(int(cx - 4), int(cy + 4), int(cx + 4), int(cy - 4), WHITE, 2)
    else:
        cv.line(9, 9, 14, 14, WHITE)
        cv.line(9, 14, 14, 9, WHITE)
        cv.line(10, 9, 14, 13, WHITE)
        cv.line(9, 13, 13, 9, WHITE)


def circular_arrow(cv, cx, cy, r, width, colour):
    """The continuous-backup arrow: three quarters of a ring with a head."""
    cv.ring(cx, cy, r, r - width, colour, 120.0, 30.0)
    a = math.radians(30.0)
    hx, hy = cx + (r - width / 2.0) * math.cos(a), cy - (r - width / 2.0) * math.sin(a)
    L = width * 1.6
    cv.polygon([(hx - L * 0.9, hy - L * 0.2), (hx + L * 0.9, hy - L * 0.2), (hx, hy + L)], colour)


def program_icon(size):
    cv = drive(size)
    s = size / 32.0
    circular_arrow(cv, 16 * s, 9 * s, 8.5 * s, max(2, 3 * s), (30, 120, 230))
    return cv


def report_icon(size):
    cv = Canvas(size, size)
    s = size / 32.0
    x0, y0, x1, y1 = int(5 * s), int(2 * s), int(26 * s), int(29 * s)
    cv.rect(x0, y0, x1, y1, (255, 255, 240))
    cv.frame(x0, y0, x1, y1, (40, 40, 40))
    cv.rect(x0 + 1, y0 + 1, x1 - 1, y0 + max(2, int(4 * s)), (30, 90, 170))
    step = max(2, int(4 * s))
    y = y0 + max(4, int(7 * s))
    while y < y1 - 1:
        cv.rect(x0 + max(2, int(3 * s)), y, x1 - max(2, int(3 * s)), y, (110, 110, 110))
        y += step
    return cv


def setup_warning_icon(size):
    """The installer's warning: the product's drive behind a yellow triangle with "!"."""
    cv = program_icon(size)
    s = size / 32.0
    apex, left, right = (20 * s, 11 * s), (9 * s, 31 * s), (31 * s, 31 * s)
    cv.polygon([(apex[0], apex[1] - 1.5 * s), (left[0] - 1.5 * s, left[1] + 0.5),
                (right[0] + 1.5 * s, right[1] + 0.5)], BLACK)
    cv.polygon([apex, left, right], YELLOW)
    if size >= 32:
        cv.rect(19, 17, 21, 25, BLACK)
        cv.rect(19, 27, 21, 29, BLACK)
    else:
        cv.rect(10, 8, 10, 12, BLACK)
        cv.rect(10, 14, 10, 14, BLACK)
    return cv


def tray_icons():
    states = [
        ("suspended", (225, 160, 20), sym_pause, False, (230, 200, 60)),
        ("active", (30, 160, 60), sym_tick, False, (60, 220, 90)),
        ("writing", (220, 90, 20), sym_down_arrow, False, (255, 70, 40)),
        ("logging", (40, 100, 210), sym_lines, False, (90, 150, 255)),
        ("stopped", (200, 30, 30), sym_cross, True, None),
    ]
    for name, colour, symbol, grey, led in states:
        images = []
        for size in (16, 32):
            cv = drive(size, led=led, grey=grey)
            badge(cv, colour, symbol)
            images.append(cv)
        write_ico("state-%s.ico" % name, images)


# ------------------------------------------------------------------------------------------
# Toolbar: 16 x 15 buttons on light grey, drawn with the 16 standard colours
# ------------------------------------------------------------------------------------------

def tb():
    return Canvas(16, 15, SILVER)


def page(cv, x0, y0, x1, y1, fold=3, fill=WHITE, edge=BLACK, lines=True):
    cv.rect(x0, y0, x1, y1, fill)
    cv.frame(x0, y0, x1, y1, edge)
    if fold:
        cv.rect(x1 - fold + 1, y0, x1, y0 + fold - 1, SILVER)
        cv.line(x1 - fold, y0, x1 - fold, y0 + fold, edge)
        cv.line(x1 - fold, y0 + fold, x1, y0 + fold, edge)
        cv.line(x1 - fold, y0, x1, y0 + fold, edge)
    if lines:
        for y in range(y0 + 3, y1 - 1, 2):
            cv.line(x0 + 2, y, x1 - 2 - (fold if y < y0 + fold + 1 else 0), y, GREY)


def small_drive(cv, x0, y0, x1, y1, led=LIME):
    cv.rect(x0, y0, x1, y1, GREY)
    cv.frame(x0, y0, x1, y1, BLACK)
    cv.line(x0 + 1, y0 + 1, x1 - 1, y0 + 1, WHITE)
    cv.set(x1 - 2, y1 - 2, led)
    cv.set(x1 - 3, y1 - 2, led)
    cv.line(x0 + 2, y1 - 2, x0 + 5, y1 - 2, BLACK)


def arrow(cv, direction, x, y, length, colour, head=3):
    """A thick arrow whose tip is at (x, y)."""
    if direction == 'down':
        cv.rect(x - 1, y - length, x, y - head, colour)
        cv.polygon([(x - head - 0.5, y - head + 0.5), (x + head + 0.5, y - head + 0.5), (x, y + 1)],
                   colour)
    elif direction == 'up':
        cv.rect(x - 1, y + head, x, y + length, colour)
        cv.polygon([(x - head - 0.5, y + head + 0.5), (x + head - 0.5, y + head + 0.5),
                    (x - 0.5, y)], colour)
    elif direction == 'left':
        cv.rect(x + head, y - 1, x + length, y, colour)
        cv.polygon([(x + head + 0.5, y - head - 0.5), (x + head + 0.5, y + head + 0.5), (x, y)],
                   colour)
    elif direction == 'right':
        cv.rect(x - length, y - 1, x - head, y, colour)
        cv.polygon([(x - head + 0.5, y - head - 0.5), (x - head + 0.5, y + head + 0.5),
                    (x + 1, y)], colour)


def folder(cv, x0, y0, x1, y1):
    cv.rect(x0, y0 + 2, x1, y1, YELLOW)
    cv.rect(x0, y0, x0 + 4, y0 + 2, YELLOW)
    cv.frame(x0, y0 + 2, x1, y1, BLACK)
    cv.line(x0, y0, x0 + 4, y0, BLACK)
    cv.line(x0, y0, x0, y0 + 2, BLACK)
    cv.line(x0 + 4, y0, x0 + 5, y0 + 2, BLACK)
    cv.line(x0 + 1, y0 + 3, x1 - 1, y0 + 3, WHITE)


def wand(cv, star_colour):
    cv.line(1, 13, 8, 6, BLACK)
    cv.line(2, 13, 9, 6, BLACK)
    cv.line(7, 7, 8, 6, WHITE)
    for (dx, dy) in ((0, -2), (0, 2), (-2, 0), (2, 0), (0, -1), (0, 1), (-1, 0), (1, 0), (0, 0)):
        cv.set(10 + dx, 4 + dy, star_colour)
    cv.set(13, 1, star_colour)
    cv.set(14, 6, star_colour)
    cv.set(6, 1, star_colour)


def wizard_button(direction, tip_y, colour):
    cv = tb()
    small_drive(cv, 6, 10, 15, 14)
    arrow(cv, direction, 12, tip_y, 6, colour, head=2)
    wand(cv, YELLOW)
    return cv


def toolbar_buttons():
    b = []

    # Save as text: a floppy disk
    cv = tb()
    cv.rect(2, 1, 13, 13, NAVY)
    cv.rect(4, 1, 11, 6, WHITE)
    cv.line(5, 3, 10, 3, GREY)
    cv.line(5, 5, 10, 5, GREY)
    cv.rect(5, 9, 11, 13, SILVER)
    cv.rect(6, 10, 7, 12, NAVY)
    cv.frame(2, 1, 13, 13, BLACK)
    b.append(cv)

    # Backup all pending files: an arrow into a drive
    cv = tb()
    small_drive(cv, 1, 9, 14, 13)
    arrow(cv, 'down', 8, 7, 7, GREEN)
    b.append(cv)

    # Print: a printer with a sheet
    cv = tb()
    page(cv, 4, 0, 11, 6, fold=0, lines=False)
    cv.line(5, 2, 10, 2, GREY)
    cv.line(5, 4, 9, 4, GREY)
    cv.rect(1, 6, 14, 11, SILVER)
    cv.frame(1, 6, 14, 11, BLACK)
    cv.line(2, 7, 13, 7, WHITE)
    cv.set(12, 9, LIME)
    cv.rect(3, 11, 12, 13, GREY)
    cv.frame(3, 11, 12, 13, BLACK)
    b.append(cv)

    # Summary: a pie chart
    cv = tb()
    cv.ellipse(7.5, 7, 6, 6, BLUE)
    cv.polygon([(7.5, 7), (14, 7), (12.5, 2.5), (9, 0.5)], YELLOW)
    cv.ring(7.5, 7, 6.4, 5.6, BLACK)
    cv.line(7, 7, 13, 7, BLACK)
    cv.line(7, 7, 9, 1, BLACK)
    b.append(cv)

    # File properties: a page with an information mark
    cv = tb()
    page(cv, 1, 0, 10, 13)
    cv.ellipse(11.5, 10.5, 3.5, 3.5, BLUE)
    cv.set(11, 8, WHITE)
    cv.set(12, 8, WHITE)
    cv.rect(11, 10, 12, 13, WHITE)
    b.append(cv)

    # Backed up files: a folder
    cv = tb()
    folder(cv, 1, 2, 14, 12)
    b.append(cv)

    # Back: a left arrow
    cv = tb()
    arrow(cv, 'left', 2, 7, 11, NAVY, head=5)
    b.append(cv)

    # Expanded view: a small tree
    cv = tb()
    cv.rect(1, 1, 5, 4, YELLOW)
    cv.frame(1, 1, 5, 4, BLACK)
    cv.line(3, 5, 3, 12, BLACK)
    for y in (7, 12):
        cv.line(3, y, 6, y, BLACK)
        cv.rect(7, y - 2, 11, y + 1, YELLOW)
        cv.frame(7, y - 2, 11, y + 1, BLACK)
    cv.line(9, 9, 9, 9, BLACK)
    cv.line(12, 7, 14, 7, GREY)
    cv.line(12, 12, 14, 12, GREY)
    b.append(cv)

    # Refresh: two curved arrows
    cv = tb()
    cv.ring(7.5, 7.5, 6, 4.4, GREEN, 40, 175)
    cv.ring(7.5, 7.5, 6, 4.4, GREEN, 220, 355)
    cv.polygon([(-0.5, 6.5), (6.5, 6.5), (2.5, 11.5)], GREEN)
    cv.polygon([(8.5, 8.5), (15.5, 8.5), (12.5, 3.5)], GREEN)
    b.append(cv)

    # Compare: two pages with an equals sign
    cv = tb()
    page(cv, 0, 1, 6, 12, fold=0, lines=False)
    page(cv, 9, 1, 15, 12, fold=0, lines=False)
    for y in (4, 7, 10):
        cv.line(2, y, 4, y, GREY)
        cv.line(11, y, 13, y, GREY)
    cv.line(7, 5, 8, 5, RED)
    cv.line(7, 8, 8, 8, RED)
    b.append(cv)

    # Similar name search: a magnifier over a page
    cv = tb()
    page(cv, 1, 0, 10, 12)
    cv.ring(9, 8, 4, 2.6, BLACK)
    cv.ellipse(9, 8, 2.4, 2.4, AQUA)
    cv.line(12, 11, 14, 13, BLACK)
    cv.line(12, 12, 14, 14, BLACK)
    cv.line(13, 11, 15, 13, BLACK)
    b.append(cv)

    # Backup Wizard and Restore Wizard: a wand over a drive, the arrow going in or coming out
    b.append(wizard_button('down', 8, GREEN))
    b.append(wizard_button('up', 2, BLUE))

    # Restore latest revision: a page with an arrow out of the backup
    cv = tb()
    page(cv, 5, 0, 14, 13)
    arrow(cv, 'left', 0, 9, 8, BLUE, head=3)
    b.append(cv)

    # Move or rename: a page with an arrow to the right
    cv = tb()
    page(cv, 0, 0, 8, 12)
    arrow(cv, 'right', 14, 9, 8, PURPLE, head=3)
    b.append(cv)

    # Delete selected: a red cross
    cv = tb()
    for d in (0, 1):
        cv.line(3 + d, 2, 12 + d, 12, RED)
        cv.line(12 + d, 2, 3 + d, 12, RED)
    cv.line(3, 3, 11, 12, MAROON)
    cv.line(12, 3, 4, 12, MAROON)
    b.append(cv)

    # Delete old revisions: a stack of pages, the back ones crossed out
    cv = tb()
    page(cv, 6, 0, 14, 9, fold=0, lines=False)
    page(cv, 3, 2, 11, 11, fold=0, lines=False)
    page(cv, 0, 4, 8, 14, fold=2)
    cv.line(9, 1, 14, 6, RED)
    cv.line(14, 1, 9, 6, RED)
    cv.line(9, 2, 13, 6, RED)
    cv.line(13, 1, 9, 5, RED)
    b.append(cv)

    assert len(b) == 17
    return b


# ------------------------------------------------------------------------------------------
# Small images: the small-icon strip, header pictures, check states, version marks
# ------------------------------------------------------------------------------------------

PAGE_FILL = (255, 255, 225)   # never pure white: white is the small-icon strip's mask


def small_icons():
    # 0: not compressed, a plain page
    a = Canvas(16, 16, MASK_WHITE)
    page(a, 3, 1, 12, 14, fold=3, fill=PAGE_FILL, edge=(64, 64, 64))
    a.replace(SILVER, MASK_WHITE)
    # 1: compressed, the page held in a clamp
    b = Canvas(16, 16, MASK_WHITE)
    page(b, 5, 1, 10, 14, fold=0, fill=PAGE_FILL, edge=(64, 64, 64), lines=False)
    for y in range(4, 13, 2):
        b.line(6, y, 9, y, (150, 150, 150))
    for x0 in (1, 12):
        b.rect(x0, 4, x0 + 2, 11, (40, 90, 180))
        b.frame(x0, 4, x0 + 2, 11, (20, 40, 90))
    b.line(3, 7, 4, 7, (20, 40, 90))
    b.line(11, 7, 12, 7, (20, 40, 90))
    b.line(3, 8, 4, 8, (20, 40, 90))
    b.line(11, 8, 12, 8, (20, 40, 90))
    return strip([a, b], MASK_WHITE)


def header_type():
    cv = Canvas(12, 12, SILVER)
    page(cv, 2, 0, 9, 11, fold=2, lines=False)
    for y in (4, 6, 8):
        cv.line(4, y, 7, y, GREY)
    return cv


def header_compressed():
    cv = Canvas(12, 12, SILVER)
    page(cv, 4, 0, 7, 11, fold=0, lines=False)
    for x0 in (0, 9):
        cv.rect(x0, 3, x0 + 2, 8, NAVY)
    cv.line(3, 5, 3, 6, NAVY)
    cv.line(8, 5, 8, 6, NAVY)
    return cv


def check_box(cv, x0, state):
    """16 x 16 check box: state 0 empty, 1 ticked, 2 partly (greyed tick)."""
    cv.rect(x0 + 2, 2, x0 + 13, 13, WHITE)
    cv.frame(x0 + 2, 2, x0 + 13, 13, (64, 64, 64))
    cv.frame(x0 + 3, 3, x0 + 12, 12, (160, 160, 160))
    if state:
        c = BLACK if state == 1 else (140, 140, 140)
        if state == 2:
            cv.rect(x0 + 4, 4, x0 + 11, 11, (225, 225, 225))
        for i, (x, y) in enumerate(((5, 7), (6, 8), (7, 9), (8, 8), (9, 7), (10, 6), (11, 5))):
            cv.rect(x0 + x, y, x0 + x, y + 2, c)


def check_states():
    cv = Canvas(32, 16, MASK_RED)
    check_box(cv, 0, 0)
    check_box(cv, 16, 1)
    return cv


def tree_states():
    cv = Canvas(64, 16, MASK_RED)
    check_box(cv, 16, 0)
    check_box(cv, 32, 1)
    check_box(cv, 48, 2)
    return cv


def version_images():
    cv = Canvas(32, 16, MASK_RED)
    # 0: an older version, a grey clock
    cv.ellipse(7.5, 7.5, 6, 6, (90, 90, 90))
    cv.ellipse(7.5, 7.5, 5, 5, (235, 235, 235))
    cv.line(7, 7, 7, 3, BLACK)
    cv.line(7, 7, 10, 9, BLACK)
    # 1: the latest version, a green clock with a star
    cv.ellipse(23.5, 7.5, 6, 6, (20, 120, 40))
    cv.ellipse(23.5, 7.5, 5, 5, (200, 255, 200))
    cv.line(23, 7, 23, 3, BLACK)
    cv.line(23, 7, 26, 9, BLACK)
    cv.polygon([(27, 10), (31, 10), (28, 13), (29.5, 8), (30.5, 13)], (255, 200, 0))
    return cv


# ------------------------------------------------------------------------------------------
# Pictures: splash, wizard sides
# ------------------------------------------------------------------------------------------

def big_drive(cv, x, y, w, led=(60, 220, 90)):
    """A large drive drawn into a picture (w wide, about w / 2 high)."""
    h = w // 2
    t = h // 3
    top = [(x + t, y), (x + w, y), (x + w - t, y + t), (x, y + t)]
    cv.polygon(top, DRIVE_TOP)
    cv.rect(x, y + t, x + w - t - 1, y + h, DRIVE_FRONT)
    cv.polygon([(x + w - t, y + t), (x + w, y), (x + w, y + h - t), (x + w - t, y + h + 1)],
               DRIVE_BODY)
    cv.rect(x + w // 10, y + t + (h - t) // 2 - 1, x + w // 2, y + t + (h - t) // 2 + 1,
            DRIVE_EDGE)
    cv.ellipse(x + w - t - w // 8, y + t + (h - t) / 2.0, max(2, w // 30), max(2, w // 30), led)


def splash():
    """Bitmap 158: fills the splash window's sunken picture (192 x 76 dialog units)."""
    cv = Canvas(288, 124)
    cv.gradient(0, 0, 287, 123, (18, 44, 86), (46, 104, 170))
    big_drive(cv, 22, 34, 90)
    circular_arrow(cv, 67, 44, 30, 7, (255, 190, 40))
    cv.text(128, 36, "Tessarom", WHITE, scale=3, bold=True)
    cv.text(130, 70, "Continuous backup", (200, 225, 255), scale=1)
    cv.text(130, 82, "of your work files", (200, 225, 255), scale=1)
    return quantize(cv, 256)


def wizard_side(title, inward):
    cv = Canvas(160, 320)
    top, bottom = ((20, 60, 110), (70, 140, 200)) if inward else ((60, 30, 100), (150, 90, 190))
    cv.gradient(0, 0, 159, 319, top, bottom)
    # a few faint bands for depth
    for i in range(6):
        y = 40 + i * 46
        cv.rect(0, y, 159, y + 1, mix(top, WHITE, 0.12))
    cv.text(14, 22, title[0], WHITE, scale=3, bold=True)
    cv.text(14, 50, title[1], WHITE, scale=3, bold=True)
    big_drive(cv, 25, 200, 110)
    colour = (90, 230, 120) if inward else (255, 210, 80)
    x = 80
    if inward:
        cv.rect(x - 6, 110, x + 6, 170, colour)
        cv.polygon([(x - 20, 168), (x + 21, 168), (x + 0.5, 196)], colour)
    else:
        cv.rect(x - 6, 136, x + 6, 196, colour)
        cv.polygon([(x - 20, 138), (x + 21, 138), (x + 0.5, 110)], colour)
    # pages flying along the arrow
    for (px, py) in ((34, 120), (112, 150)):
        cv.rect(px, py, px + 16, py + 20, (250, 250, 240))
        cv.frame(px, py, px + 16, py + 20, (60, 60, 60))
        for ly in range(py + 4, py + 18, 3):
            cv.line(px + 3, ly, px + 13, ly, (150, 150, 150))
    return quantize(cv, 256)


# ------------------------------------------------------------------------------------------

def main():
    write_ico("tessarom.ico", [program_icon(16), program_icon(32)])
    write_ico("report.ico", [report_icon(16), report_icon(32)])
    tray_icons()
    # The installer support library's warning dialog (resources/Miskovar.rc).
    write_ico("setup-warning.ico", [setup_warning_icon(16), setup_warning_icon(32)])

    write_bmp("toolbar.bmp", strip(toolbar_buttons(), SILVER), 4)
    write_bmp("small-icons.bmp", small_icons(), 24)
    write_bmp("header-type.bmp", header_type(), 4)
    write_bmp("header-compressed.bmp", header_compressed(), 4)
    write_bmp("check-states.bmp", check_states(), 4)
    write_bmp("tree-states.bmp", tree_states(), 4)
    write_bmp("version-images.bmp", version_images(), 8)

    write_bmp("splash.bmp", splash(), 8)
    write_bmp("backup-wizard.bmp", wizard_side(("Backup", "Wizard"), True), 8)
    write_bmp("restore-wizard.bmp", wizard_side(("Restore", "Wizard"), False), 8)


if __name__ == "__main__":
    main()
