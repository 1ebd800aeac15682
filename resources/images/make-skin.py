#!/usr/bin/env python3
"""Draws the start wizard's two skin bitmaps, "Panel" and "CONTENT", for the build.

    python3 make-skin.py OUTPUT_FOLDER

Python 3 standard library and the system's FreeType (libfreetype6) with the DejaVu fonts
(fonts-dejavu-core) for the captions. Both files are 8-bit bitmaps with a full colour table of
256 entries, shared by the two so that the painted items match the panel behind them.

Where the skin code takes each picture from (window coordinates):
  Panel    620 x 420 background at (0, 0); help button hovered (620, 0), close hovered
           (620, 40), help pressed (620, 80), close pressed (620, 120), each 40 x 40; the link
           strip inactive (0, 420), active (178, 420), hovered (356, 420), each 178 x 30; the
           static-control colour at (310, 210)
  CONTENT  per item a 64 x 48 icon at x 374 and a 337 x 48 caption at x 6 or 7, a normal and a
           highlighted look each (see ITEMS)
"""

import ctypes
import ctypes.util
import math
import os
import struct
import sys

# ------------------------------------------------------------------------------------------
# Colours
# ------------------------------------------------------------------------------------------

FRAME_TOP = (21, 50, 92)
FRAME_BOTTOM = (9, 24, 48)
FRAME_EDGE = (74, 118, 178)
TITLE = (255, 255, 255)
SUBTITLE = (150, 186, 228)
CONTENT = (27, 61, 106)          # behind the items; static controls take this colour
CONTENT_EDGE = (64, 108, 166)
SEPARATOR = (40, 79, 130)
HIGHLIGHT = (46, 96, 160)
HIGHLIGHT_EDGE = (98, 150, 214)
ITEM_TITLE = (255, 255, 255)
ITEM_TITLE_HOT = (255, 204, 92)
ITEM_LINE = (166, 196, 232)
ITEM_LINE_HOT = (236, 243, 252)
LINK_INACTIVE = (112, 132, 160)
LINK_ACTIVE = (170, 204, 244)
LINK_HOT = (255, 204, 92)
BUTTON = (35, 72, 124)
BUTTON_HOT = (58, 112, 184)
BUTTON_PRESSED = (14, 34, 64)
BUTTON_RING = (96, 140, 200)
BUTTON_RING_HOT = (200, 224, 255)
BUTTON_RING_PRESSED = (255, 180, 60)
WHITE = (255, 255, 255)
GREEN = (70, 196, 110)
AMBER = (255, 186, 64)
DRIVE_TOP = (200, 214, 232)
DRIVE_FRONT = (112, 134, 164)
DRIVE_SIDE = (80, 100, 130)
DRIVE_SLOT = (30, 40, 56)


def mix(a, b, t):
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(3))


# ------------------------------------------------------------------------------------------
# Canvas: RGB pixels with anti-aliased shapes (4 x 4 samples per pixel)
# ------------------------------------------------------------------------------------------

SAMPLES = [(i + 0.5) / 4.0 for i in range(4)]


class Canvas:
    def __init__(self, w, h, fill):
        self.w = w
        self.h = h
        self.px = bytearray(bytes(fill) * (w * h))

    def get(self, x, y):
        i = (y * self.w + x) * 3
        return tuple(self.px[i:i + 3])

    def blend(self, x, y, c, a):
        if a <= 0 or not (0 <= x < self.w and 0 <= y < self.h):
            return
        i = (y * self.w + x) * 3
        if a >= 1:
            self.px[i:i + 3] = bytes(c)
            return
        for k in range(3):
            self.px[i + k] = int(round(self.px[i + k] + (c[k] - self.px[i + k]) * a))

    def rect(self, x0, y0, x1, y1, c):
        """Filled rectangle, corners inclusive."""
        for y in range(max(0, y0), min(self.h, y1 + 1)):
            for x in range(max(0, x0), min(self.w, x1 + 1)):
                self.blend(x, y, c, 1)

    def vgradient(self, x0, y0, x1, y1, c0, c1):
        for y in range(y0, y1 + 1):
            self.rect(x0, y, x1, y, mix(c0, c1, (y - y0) / float(max(1, y1 - y0))))

    def shape(self, inside, x0, y0, x1, y1, colour):
        """Fills the pixels in the box whose samples lie inside(x, y); colour may be a function
        of (x, y)."""
        for y in range(max(0, int(y0)), min(self.h, int(math.ceil(y1)) + 1)):
            for x in range(max(0, int(x0)), min(self.w, int(math.ceil(x1)) + 1)):
                hits = 0
                for sy in SAMPLES:
                    for sx in SAMPLES:
                        if inside(x + sx, y + sy):
                            hits += 1
                if hits:
                    c = colour(x, y) if callable(colour) else colour
                    self.blend(x, y, c, hits / 16.0)

    def border_shape(self, inside, x0, y0, x1, y1, band, colour):
        """shape() on the pixels within band of the box's edges only (the rest is done by the
        caller)."""
        self.shape(inside, x0, y0, x1, y0 + band, colour)
        self.shape(inside, x0, y1 - band, x1, y1, colour)
        self.shape(inside, x0, y0 + band + 1, x0 + band, y1 - band - 1, colour)
        self.shape(inside, x1 - band, y0 + band + 1, x1, y1 - band - 1, colour)

    def round_rect(self, x0, y0, x1, y1, r, c):
        """Rounded rectangle over the pixel area x0..x1 x y0..y1 (edges at x0 and x1 + 1)."""
        def inside(px, py):
            if not (x0 <= px <= x1 + 1 and y0 <= py <= y1 + 1):
                return False
            cx = min(max(px, x0 + r), x1 + 1 - r)
            cy = min(max(py, y0 + r), y1 + 1 - r)
            return (px - cx) ** 2 + (py - cy) ** 2 <= r * r
        band = int(math.ceil(r)) + 1
        self.rect(x0 + band + 1, y0 + band + 1, x1 - band - 1, y1 - band - 1, c)
        self.border_shape(inside, x0, y0, x1, y1, band, c)

    def round_frame(self, x0, y0, x1, y1, r, width, c):
        def inside(px, py):
            def within(a0, b0, a1, b1, rr):
                if not (a0 <= px <= a1 + 1 and b0 <= py <= b1 + 1):
                    return False
                cx = min(max(px, a0 + rr), a1 + 1 - rr)
                cy = min(max(py, b0 + rr), b1 + 1 - rr)
                return (px - cx) ** 2 + (py - cy) ** 2 <= rr * rr
            return within(x0, y0, x1, y1, r) and not within(
                x0 + width, y0 + width, x1 - width, y1 - width, max(0.0, r - width))
        self.border_shape(inside, x0, y0, x1, y1, int(math.ceil(r + width)) + 1, c)

    def disc(self, cx, cy, r, c):
        self.shape(lambda px, py: (px - cx) ** 2 + (py - cy) ** 2 <= r * r,
                   cx - r - 1, cy - r - 1, cx + r + 1, cy + r + 1, c)

    def ring(self, cx, cy, r_out, r_in, c):
        def inside(px, py):
            d = (px - cx) ** 2 + (py - cy) ** 2
            return r_in * r_in <= d <= r_out * r_out
        self.shape(inside, cx - r_out - 1, cy - r_out - 1, cx + r_out + 1, cy + r_out + 1, c)

    def polygon(self, pts, c):
        xs = [p[0] for p in pts]
        ys = [p[1] for p in pts]

        def inside(px, py):
            odd = False
            n = len(pts)
            for i in range(n):
                (xa, ya), (xb, yb) = pts[i], pts[(i + 1) % n]
                if (ya <= py < yb) or (yb <= py < ya):
                    if px < xa + (py - ya) * (xb - xa) / (yb - ya):
                        odd = not odd
            return odd
        self.shape(inside, min(xs) - 1, min(ys) - 1, max(xs) + 1, max(ys) + 1, c)

    def thick_line(self, xa, ya, xb, yb, width, c):
        dx, dy = xb - xa, yb - ya
        length = math.hypot(dx, dy) or 1.0
        nx, ny = -dy / length * width / 2.0, dx / length * width / 2.0
        self.polygon([(xa + nx, ya + ny), (xb + nx, yb + ny), (xb - nx, yb - ny), (xa - nx, ya - ny)], c)
        self.disc(xa, ya, width / 2.0, c)
        self.disc(xb, yb, width / 2.0, c)

    def copy(self, x, y, w, h):
        out = Canvas(w, h, (0, 0, 0))
        for row in range(h):
            i = ((y + row) * self.w + x) * 3
            out.px[row * w * 3:(row + 1) * w * 3] = self.px[i:i + w * 3]
        return out

    def paste(self, other, x, y):
        for row in range(other.h):
            i = ((y + row) * self.w + x) * 3
            self.px[i:i + other.w * 3] = other.px[row * other.w * 3:(row + 1) * other.w * 3]


# ------------------------------------------------------------------------------------------
# Text through FreeType
# ------------------------------------------------------------------------------------------

FONT_FOLDERS = ["/usr/share/fonts/truetype/dejavu", "/usr/share/fonts/dejavu",
                "/usr/share/fonts/TTF"]


class FT_Generic(ctypes.Structure):
    _fields_ = [("data", ctypes.c_void_p), ("finalizer", ctypes.c_void_p)]


class FT_BBox(ctypes.Structure):
    _fields_ = [(n, ctypes.c_long) for n in ("xMin", "yMin", "xMax", "yMax")]


class FT_Vector(ctypes.Structure):
    _fields_ = [("x", ctypes.c_long), ("y", ctypes.c_long)]


class FT_Glyph_Metrics(ctypes.Structure):
    _fields_ = [(n, ctypes.c_long) for n in ("width", "height", "horiBearingX", "horiBearingY",
                                            "horiAdvance", "vertBearingX", "vertBearingY",
                                            "vertAdvance")]


class FT_Bitmap(ctypes.Structure):
    _fields_ = [("rows", ctypes.c_uint), ("width", ctypes.c_uint), ("pitch", ctypes.c_int),
                ("buffer", ctypes.POINTER(ctypes.c_ubyte)), ("num_grays", ctypes.c_ushort),
                ("pixel_mode", ctypes.c_ubyte), ("palette_mode", ctypes.c_ubyte),
                ("palette", ctypes.c_void_p)]


class FT_GlyphSlotRec(ctypes.Structure):
    _fields_ = [("library", ctypes.c_void_p), ("face", ctypes.c_void_p), ("next", ctypes.c_void_p),
                ("glyph_index", ctypes.c_uint), ("generic", FT_Generic),
                ("metrics", FT_Glyph_Metrics), ("linearHoriAdvance", ctypes.c_long),
                ("linearVertAdvance", ctypes.c_long), ("advance", FT_Vector),
                ("format", ctypes.c_int), ("bitmap", FT_Bitmap), ("bitmap_left", ctypes.c_int),
                ("bitmap_top", ctypes.c_int)]


class FT_FaceRec(ctypes.Structure):
    _fields_ = [("num_faces", ctypes.c_long), ("face_index", ctypes.c_long),
                ("face_flags", ctypes.c_long), ("style_flags", ctypes.c_long),
                ("num_glyphs", ctypes.c_long), ("family_name", ctypes.c_char_p),
                ("style_name", ctypes.c_char_p), ("num_fixed_sizes", ctypes.c_int),
                ("available_sizes", ctypes.c_void_p), ("num_charmaps", ctypes.c_int),
                ("charmaps", ctypes.c_void_p), ("generic", FT_Generic), ("bbox", FT_BBox),
                ("units_per_EM", ctypes.c_ushort), ("ascender", ctypes.c_short),
                ("descender", ctypes.c_short), ("height", ctypes.c_short),
                ("max_advance_width", ctypes.c_short), ("max_advance_height", ctypes.c_short),
                ("underline_position", ctypes.c_short), ("underline_thickness", ctypes.c_short),
                ("glyph", ctypes.POINTER(FT_GlyphSlotRec))]


FT_LOAD_RENDER = 0x4
FT_LOAD_TARGET_LIGHT = 0x10000


class Fonts:
    def __init__(self):
        name = ctypes.util.find_library("freetype") or "libfreetype.so.6"
        self.ft = ctypes.CDLL(name)
        self.library = ctypes.c_void_p()
        if self.ft.FT_Init_FreeType(ctypes.byref(self.library)):
            raise RuntimeError("FreeType cannot be started")
        self.faces = {}

    def face(self, file_name, pixels):
        key = (file_name, pixels)
        if key not in self.faces:
            path = next((os.path.join(d, file_name) for d in FONT_FOLDERS
                         if os.path.exists(os.path.join(d, file_name))), None)
            if not path:
                raise RuntimeError("font %s not found (Debian package fonts-dejavu-core)" % file_name)
            face = ctypes.POINTER(FT_FaceRec)()
            if self.ft.FT_New_Face(self.library, path.encode(), 0, ctypes.byref(face)):
                raise RuntimeError("font %s cannot be read" % path)
            self.ft.FT_Set_Pixel_Sizes(face, 0, pixels)
            self.faces[key] = face
        return self.faces[key]

    def draw(self, cv, x, baseline, text, colour, file_name="DejaVuSans.ttf", pixels=12,
             underline=False):
        """Draws text with its baseline at y = baseline; returns the width."""
        face = self.face(file_name, pixels)
        pen = x
        for ch in text:
            if self.ft.FT_Load_Char(face, ord(ch), FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT):
                continue
            slot = face.contents.glyph.contents
            bm = slot.bitmap
            for row in range(bm.rows):
                for col in range(bm.width):
                    a = bm.buffer[row * bm.pitch + col]
                    if a:
                        cv.blend(pen + slot.bitmap_left + col, baseline - slot.bitmap_top + row,
                                 colour, a / 255.0)
            pen += (slot.advance.x + 32) >> 6
        if underline:
            cv.rect(x, baseline + 2, pen - 1, baseline + 2, colour)
        return pen - x

    def width(self, text, file_name="DejaVuSans.ttf", pixels=12):
        face = self.face(file_name, pixels)
        w = 0
        for ch in text:
            if not self.ft.FT_Load_Char(face, ord(ch), FT_LOAD_TARGET_LIGHT):
                w += (face.contents.glyph.contents.advance.x + 32) >> 6
        return w


BOLD = "DejaVuSans-Bold.ttf"
BOOK = "DejaVuSans.ttf"

# ------------------------------------------------------------------------------------------
# Panel
# ------------------------------------------------------------------------------------------

HELP_AT = (497, 22)
CLOSE_AT = (544, 22)
STRIP_AT = (409, 378)
ROWS = (102, 167, 232, 297)


def frame_button(cv, x, y, state, symbol):
    """A round 40 x 40 frame button drawn over what lies there; state 0, 1 hovered, 2 pressed."""
    fill = (BUTTON, BUTTON_HOT, BUTTON_PRESSED)[state]
    ring = (BUTTON_RING, BUTTON_RING_HOT, BUTTON_RING_PRESSED)[state]
    off = 1 if state == 2 else 0
    cx, cy = x + 20 + off, y + 20 + off
    cv.disc(cx, cy, 15.5, ring)
    cv.disc(cx, cy, 14.0, fill)
    ink = WHITE if state else (214, 228, 246)
    if symbol == "?":
        cv.thick_line(cx - 4.5, cy - 4.5, cx - 4.5, cy - 5.5, 2.6, ink)
        # the question mark: an arc, a stem and a dot
        pts = []
        for k in range(0, 181, 15):
            a = math.radians(180 - k)
            pts.append((cx + 5 * math.cos(a), cy - 5 - 5 * math.sin(a)))
        for (xa, ya), (xb, yb) in zip(pts, pts[1:]):
            cv.thick_line(xa, ya, xb, yb, 2.6, ink)
        cv.thick_line(cx + 5, cy - 5, cx, cy + 1, 2.6, ink)
        cv.thick_line(cx, cy + 1, cx, cy + 3, 2.6, ink)
        cv.disc(cx, cy + 8, 1.8, ink)
    else:
        cv.thick_line(cx - 6, cy - 6, cx + 6, cy + 6, 2.6, ink)
        cv.thick_line(cx + 6, cy - 6, cx - 6, cy + 6, 2.6, ink)


def link_strip(fonts, cv, x, y, state):
    """The strip that opens the product page: 0 window inactive, 1 active, 2 hovered."""
    colour = (LINK_INACTIVE, LINK_ACTIVE, LINK_HOT)[state]
    label = "Read about Tessarom"
    w = fonts.width(label, BOLD, 12)
    tx = x + 178 - 22 - w
    fonts.draw(cv, tx, y + 19, label, colour, BOLD, 12, underline=(state == 2))
    # a small round arrow button after the text
    cx, cy = x + 178 - 10, y + 15
    cv.disc(cx, cy, 6.5, colour)
    cv.thick_line(cx - 2, cy - 3, cx + 1.5, cy, 1.6, FRAME_BOTTOM)
    cv.thick_line(cx + 1.5, cy, cx - 2, cy + 3, 1.6, FRAME_BOTTOM)


def panel(fonts):
    cv = Canvas(660, 450, FRAME_BOTTOM)
    # the window: a rounded body (the window region has 48 x 48 corners) with a light edge
    body = Canvas(620, 420, (0, 0, 0))
    body.vgradient(0, 0, 619, 419, FRAME_TOP, FRAME_BOTTOM)
    cv.paste(body, 0, 0)
    cv.round_frame(0, 0, 619, 419, 24, 1.6, FRAME_EDGE)
    cv.round_frame(3, 3, 616, 416, 21, 1.0, mix(FRAME_TOP, FRAME_EDGE, 0.35))
    # title
    fonts.draw(cv, 34, 52, "Tessarom", TITLE, BOLD, 30)
    fonts.draw(cv, 36, 72, "Continuous backup of your work files", SUBTITLE, BOOK, 12)
    # content area, where the dialog's controls and the four items live
    cv.round_rect(24, 84, 597, 367, 7, CONTENT_EDGE)
    cv.round_rect(26, 86, 595, 365, 6, CONTENT)
    cv.rect(30, 86, 591, 365, CONTENT)
    for top, bottom in zip(ROWS, ROWS[1:]):
        y = (top + 48 + bottom) // 2
        cv.rect(56, y, 512, y, SEPARATOR)
    # bottom band below the content: the caption text goes to (31, 380)
    cv.rect(26, 372, 595, 372, mix(FRAME_BOTTOM, FRAME_EDGE, 0.25))
    # frame buttons in their normal look
    frame_button(cv, HELP_AT[0], HELP_AT[1], 0, "?")
    frame_button(cv, CLOSE_AT[0], CLOSE_AT[1], 0, "x")
    # sprites to the right: each drawn over a copy of the background it replaces
    for (sx, sy), at, state, symbol in (((620, 0), HELP_AT, 1, "?"), ((620, 40), CLOSE_AT, 1, "x"),
                                         ((620, 80), HELP_AT, 2, "?"), ((620, 120), CLOSE_AT, 2, "x")):
        sprite = body.copy(at[0], at[1], 40, 40)
        frame_button(sprite, 0, 0, state, symbol)
        cv.paste(sprite, sx, sy)
    # the link strip's three looks below the window, and the inactive one in place
    for state in range(3):
        sprite = cv.copy(STRIP_AT[0], STRIP_AT[1], 178, 30)
        link_strip(fonts, sprite, 0, 0, state)
        cv.paste(sprite, 178 * state, 420)
    link_strip(fonts, cv, STRIP_AT[0], STRIP_AT[1], 0)
    return cv


# ------------------------------------------------------------------------------------------
# CONTENT: the four items
# ------------------------------------------------------------------------------------------

ITEMS = [
    # kind, title, line, icon normal y, icon highlighted y, text normal (x, y), highlighted (x, y)
    ("backup", "Backup Wizard", "Perform a manual backup of your files", 96, 48, (7, 8), (7, 245)),
    ("restore", "Restore Wizard", "Restore files and versions from backup", 384, 336, (7, 66), (7, 304)),
    ("setup", "Setup Wizard", "Change backup location and/or options", 528, 480, (7, 125), (7, 362)),
    ("activity", "Current Activity", "Access reports and manual controls", 240, 192, (6, 183), (6, 420)),
]


def drive(cv, x0, y0):
    """A backup drive, 44 x 16, its top-left corner at (x0, y0)."""
    cv.polygon([(x0 + 6, y0), (x0 + 44, y0), (x0 + 38, y0 + 6), (x0, y0 + 6)], DRIVE_TOP)
    cv.round_rect(x0, y0 + 6, x0 + 37, y0 + 16, 2, DRIVE_FRONT)
    cv.polygon([(x0 + 38, y0 + 6), (x0 + 44, y0), (x0 + 44, y0 + 10), (x0 + 38, y0 + 17)], DRIVE_SIDE)
    cv.rect(x0 + 5, y0 + 11, x0 + 20, y0 + 12, DRIVE_SLOT)
    cv.disc(x0 + 31.5, y0 + 11.5, 1.8, GREEN)


def arrow(cv, cx, tip_y, tail_y, colour):
    """A broad vertical arrow from tail_y to tip_y."""
    d = 1 if tip_y > tail_y else -1
    head = tip_y - d * 9
    cv.rect(int(cx - 3), min(tail_y, head), int(cx + 2), max(tail_y, head), colour)
    cv.polygon([(cx - 9, head), (cx + 9, head), (cx, tip_y)], colour)


def gear(cv, cx, cy, colour, hub):
    teeth = 8
    def inside(px, py):
        dx, dy = px - cx, py - cy
        r = math.hypot(dx, dy)
        a = (math.atan2(dy, dx) / (2 * math.pi) * teeth) % 1.0
        outer = 17.0 if 0.25 < a < 0.75 else 13.0
        return 5.5 < r <= outer
    cv.shape(inside, cx - 18, cy - 18, cx + 18, cy + 18, colour)
    cv.ring(cx, cy, 9.5, 7.5, hub)


def item_icon(kind, highlighted):
    cv = Canvas(64, 48, CONTENT)
    if highlighted:
        cv.round_rect(2, 0, 61, 47, 8, HIGHLIGHT_EDGE)
        cv.round_rect(3, 1, 60, 46, 7, HIGHLIGHT)
    if kind == "backup":
        drive(cv, 10, 26)
        arrow(cv, 31.5, 28, 4, GREEN)
    elif kind == "restore":
        drive(cv, 10, 26)
        arrow(cv, 31.5, 3, 26, AMBER)
    elif kind == "setup":
        gear(cv, 32, 24, (214, 224, 238), (120, 150, 190))
    else:
        # a report window: a title bar and rows with their state marks
        cv.round_rect(12, 6, 52, 42, 3, (238, 243, 250))
        cv.round_rect(12, 6, 52, 13, 3, (86, 132, 196))
        cv.rect(12, 11, 52, 13, (86, 132, 196))
        marks = [GREEN, AMBER, GREEN, (232, 84, 72)]
        for i, mark in enumerate(marks):
            y = 17 + i * 6
            cv.disc(17.5, y + 1.5, 2.0, mark)
            cv.rect(22, y + 1, 47 - (i * 7) % 15, y + 2, (120, 136, 160))
    return cv


def item_text(fonts, title, line, highlighted):
    cv = Canvas(337, 48, CONTENT)
    if highlighted:
        cv.round_rect(0, 0, 336, 47, 8, HIGHLIGHT_EDGE)
        cv.round_rect(1, 1, 335, 46, 7, HIGHLIGHT)
    fonts.draw(cv, 12, 21, title, ITEM_TITLE_HOT if highlighted else ITEM_TITLE, BOLD, 17)
    fonts.draw(cv, 13, 39, line, ITEM_LINE_HOT if highlighted else ITEM_LINE, BOOK, 12)
    return cv


def content(fonts):
    cv = Canvas(438, 576, CONTENT)
    for kind, title, line, y_norm, y_high, t_norm, t_high in ITEMS:
        cv.paste(item_icon(kind, False), 374, y_norm)
        cv.paste(item_icon(kind, True), 374, y_high)
        cv.paste(item_text(fonts, title, line, False), t_norm[0], t_norm[1])
        cv.paste(item_text(fonts, title, line, True), t_high[0], t_high[1])
    return cv


# ------------------------------------------------------------------------------------------
# One 256-colour palette for both pictures (median cut), and the bitmap files
# ------------------------------------------------------------------------------------------

def histogram(canvases):
    counts = {}
    for cv in canvases:
        px = cv.px
        for i in range(0, len(px), 3):
            c = (px[i], px[i + 1], px[i + 2])
            counts[c] = counts.get(c, 0) + 1
    return counts


def median_cut(counts, size):
    boxes = [list(counts.items())]
    while len(boxes) < size:
        # split the box with the widest channel range, weighted by its pixels
        best, best_score, best_channel = None, -1, 0
        for b in boxes:
            if len(b) < 2:
                continue
            for ch in range(3):
                lo = min(c[0][ch] for c in b)
                hi = max(c[0][ch] for c in b)
                score = (hi - lo) * math.log(1 + sum(n for _, n in b))
                if score > best_score:
                    best, best_score, best_channel = b, score, ch
        if best is None or best_score <= 0:
            break
        best.sort(key=lambda item: item[0][best_channel])
        total = sum(n for _, n in best)
        run = 0
        for cut, (_, n) in enumerate(best):
            run += n
            if run * 2 >= total:
                break
        cut = min(max(cut + 1, 1), len(best) - 1)
        boxes.remove(best)
        boxes += [best[:cut], best[cut:]]
    palette = []
    for b in boxes:
        total = sum(n for _, n in b)
        palette.append(tuple(int(round(sum(c[k] * n for c, n in b) / total)) for k in range(3)))
    return palette


def make_palette(canvases):
    counts = histogram(canvases)
    if len(counts) <= 256:
        return list(counts)
    # the large flat areas keep their exact colours
    common = sorted(counts, key=counts.get, reverse=True)[:24]
    rest = {c: n for c, n in counts.items() if c not in common}
    return common + median_cut(rest, 256 - len(common))


def write_bmp(path, cv, palette):
    """A BITMAPINFOHEADER bitmap, bottom-up, 8 bits per pixel, 256 colour-table entries."""
    pal = list(palette) + [(0, 0, 0)] * (256 - len(palette))
    exact = {c: i for i, c in enumerate(palette)}
    nearest = {}

    def index(c):
        i = exact.get(c)
        if i is None:
            i = nearest.get(c)
            if i is None:
                i = min(range(len(palette)), key=lambda k: (palette[k][0] - c[0]) ** 2 * 3 +
                        (palette[k][1] - c[1]) ** 2 * 4 + (palette[k][2] - c[2]) ** 2 * 2)
                nearest[c] = i
        return i

    stride = (cv.w + 3) & ~3
    rows = []
    for y in range(cv.h - 1, -1, -1):
        base = y * cv.w * 3
        row = bytearray(index((cv.px[base + x * 3], cv.px[base + x * 3 + 1], cv.px[base + x * 3 + 2]))
                        for x in range(cv.w))
        row += bytes(stride - cv.w)
        rows.append(bytes(row))
    bits = b"".join(rows)
    header = struct.pack("<IiiHHIIiiII", 40, cv.w, cv.h, 1, 8, 0, len(bits), 2835, 2835, 256, 256)
    table = b"".join(bytes((c[2], c[1], c[0], 0)) for c in pal)
    offset = 14 + len(header) + len(table)
    file_header = struct.pack("<2sIHHI", b"BM", offset + len(bits), 0, 0, offset)
    with open(path, "wb") as f:
        f.write(file_header + header + table + bits)


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make-skin.py OUTPUT_FOLDER")
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    fonts = Fonts()
    pictures = {"skin-panel.bmp": panel(fonts), "skin-content.bmp": content(fonts)}
    palette = make_palette(list(pictures.values()))
    for name, cv in pictures.items():
        write_bmp(os.path.join(out, name), cv, palette)


if __name__ == "__main__":
    main()
