#!/usr/bin/env python3
"""Draws the canvas's cursor images and overlay-button images as plain pixel art.

Each cursor is drawn on a 32 x 32 grid at 1x and on 64 x 64 at 2x ("_x2"); the shapes are black with a white
rim so they read on any canvas, and each one's working point sits on its hot spot. Run from the repository
root: python3 app/resources/tools/make_cursors.py
"""
import math
import os
import struct
import zlib

OUT = os.path.join(os.path.dirname(__file__), "..")


def png(path, w, h, px):
    raw = b"".join(b"\0" + bytes(px[y * w * 4:(y + 1) * w * 4]) for y in range(h))

    def chunk(tag, data):
        c = struct.pack(">I", len(data)) + tag + data
        return c + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF)

    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0))
    data += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(data)


class Canvas:
    def __init__(self, size, scale):
        self.n = size * scale
        self.s = scale
        self.ink = set()

    def dot(self, x, y):
        self.ink.add((int(x), int(y)))

    def line(self, x0, y0, x1, y1):
        s = self.s
        x0, y0, x1, y1 = x0 * s, y0 * s, x1 * s, y1 * s
        steps = int(max(abs(x1 - x0), abs(y1 - y0))) + 1
        for i in range(steps + 1):
            t = i / steps
            for dx in range(s):
                for dy in range(s):
                    self.dot(x0 + (x1 - x0) * t + dx, y0 + (y1 - y0) * t + dy)

    def poly(self, pts, closed=True):
        for a, b in zip(pts, pts[1:] + (pts[:1] if closed else [])):
            self.line(*a, *b)

    def ellipse(self, cx, cy, rx, ry):
        pts = [(cx + rx * math.cos(a * math.pi / 24), cy + ry * math.sin(a * math.pi / 24)) for a in range(48)]
        self.poly(pts)

    def render(self, mirror=0):
        # mirror: the width (1x pixels) of the drawing to flip within, so that a working point at x lands
        # at mirror - 1 - x.
        n = self.n
        m = (mirror - 1) * self.s
        ink = {(m - x if mirror else x, y) for x, y in self.ink}
        ink = {(x, y) for x, y in ink if 0 <= x < n and 0 <= y < n}
        rim = set()
        for x, y in ink:
            for dx in (-1, 0, 1):
                for dy in (-1, 0, 1):
                    p = (x + dx, y + dy)
                    if p not in ink and 0 <= p[0] < n and 0 <= p[1] < n:
                        rim.add(p)
        px = bytearray(n * n * 4)
        for (x, y), c in [(p, (255, 255, 255, 255)) for p in rim] + [(p, (0, 0, 0, 255)) for p in ink]:
            px[(y * n + x) * 4:(y * n + x) * 4 + 4] = bytes(c)
        return n, px


def pencil(c):
    # Seven pixels wide, the point at the upper left.
    c.poly([(0, 0), (6, 4), (6, 22), (0, 22)])
    c.line(0, 5, 6, 5)


def eraser(c):
    c.poly([(1, 1), (13, 1), (13, 20), (1, 20)])
    c.line(1, 6, 13, 6)


def mark(c, op):
    # The selection operations share a small sign at the lower right.
    if op in ("plus", "minus"):
        c.line(20, 24, 28, 24)
    if op == "plus":
        c.line(24, 20, 24, 28)
    if op == "and":
        c.line(20, 28, 24, 20)
        c.line(24, 20, 28, 28)


def arrow_tip(c, x, y):
    c.poly([(x, y), (x, y + 12), (x + 3, y + 9), (x + 8, y + 9)])


def cross(c, x, y, r):
    c.line(x - r, y, x + r, y)
    c.line(x, y - r, x, y + r)


def four_arrows(c, x, y):
    cross(c, x, y, 10)
    for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)):
        ex, ey = x + dx * 10, y + dy * 10
        c.line(ex, ey, ex - dx * 3 + dy * 3, ey - dy * 3 + dx * 3)
        c.line(ex, ey, ex - dx * 3 - dy * 3, ey - dy * 3 - dx * 3)


SHAPES = {
    "cursor_null": lambda c: None,
    "cursor_brush": pencil,
    "cursor_brush_str": lambda c: (pencil(c), c.line(0, 26, 7, 26)),
    "cursor_eraser": eraser,
    "cursor_brush_dis": lambda c: (pencil(c), c.ellipse(12, 24, 5, 5), c.line(8, 28, 16, 20)),
    "cursor_bucket": lambda c: (c.poly([(4, 23), (4, 16), (12, 8), (20, 16), (12, 24)]), c.line(12, 8, 16, 4)),
    "cursor_cross": lambda c: cross(c, 8, 8, 7),
    "cursor_grad": lambda c: (arrow_tip(c, 0, 0), c.poly([(14, 18), (30, 18), (30, 26), (14, 26)]), c.line(18, 18, 18, 26)),
    "cursor_move": lambda c: four_arrows(c, 11, 11),
    "cursor_moveselect": lambda c: (four_arrows(c, 11, 11), c.poly([(20, 20), (30, 20), (30, 30), (20, 30)])),
    "cursor_rot": lambda c: (c.ellipse(11, 12, 8, 8), c.line(19, 12, 16, 9), c.line(19, 12, 22, 9)),
    "cursor_div": lambda c: (arrow_tip(c, 0, 0), c.line(14, 16, 30, 16), c.line(22, 12, 22, 30)),
    "cursor_select_move": lambda c: (arrow_tip(c, 0, 0), four_arrows(c, 21, 21)),
    "cursor_spoit": lambda c: (c.line(4, 26, 14, 16), c.poly([(14, 16), (12, 14), (20, 6), (22, 8)]), c.line(20, 4, 24, 8)),
    "cursor_zoomin": lambda c: (c.ellipse(7, 7, 6, 6), c.line(12, 12, 20, 20), c.line(4, 7, 10, 7), c.line(7, 4, 7, 10)),
    "cursor_zoomout": lambda c: (c.ellipse(7, 7, 6, 6), c.line(12, 12, 20, 20), c.line(4, 7, 10, 7)),
}
for op in ("", "plus", "minus", "and"):
    suffix = "_" + op if op else ""
    SHAPES["cursor_select" + suffix] = lambda c, op=op: (arrow_tip(c, 0, 0), c.poly([(8, 8), (18, 8), (18, 16), (8, 16)]), mark(c, op))
    SHAPES["cursor_sellipse" + suffix] = lambda c, op=op: (cross(c, 6, 6, 5), c.ellipse(14, 14, 5, 4), mark(c, op))
    SHAPES["cursor_spolygon" + suffix] = lambda c, op=op: (arrow_tip(c, 0, 0), c.poly([(8, 10), (18, 8), (16, 18), (10, 16)]), mark(c, op))
    SHAPES["cursor_srope" + suffix] = lambda c, op=op: (c.dot(5 * c.s, 7 * c.s), c.ellipse(12, 10, 6, 4), c.line(5, 7, 8, 13), mark(c, op))
    SHAPES["cursor_wand" + suffix] = lambda c, op=op: (cross(c, 6, 7, 4), c.line(9, 10, 18, 19), mark(c, op))
for op in ("", "plus", "minus"):
    suffix = "_" + op if op else ""
    SHAPES["cursor_layer" + suffix] = lambda c, op=op: (c.line(0, 8, 6, 8), c.poly([(6, 2), (18, 2), (18, 14), (6, 14)]), mark(c, op))

# The brush family and the width each is mirrored within (the left-handed hot spots: 7, 12 and 17).
MIRRORED = {"cursor_brush": 8, "cursor_brush_str": 8, "cursor_eraser": 14, "cursor_brush_dis": 18}


def button(path, size, draw):
    # Overlay buttons: a filled disc in a flat colour with a white sign.
    px = bytearray(size * size * 4)
    c = Canvas(size, 1)
    draw(c)
    r = size / 2
    for y in range(size):
        for x in range(size):
            d = math.hypot(x + 0.5 - r, y + 0.5 - r)
            if d <= r - 0.5:
                px[(y * size + x) * 4:(y * size + x) * 4 + 4] = bytes((40, 96, 168, 255))
    for x, y in c.ink:
        if 0 <= x < size and 0 <= y < size:
            px[(y * size + x) * 4:(y * size + x) * 4 + 4] = bytes((255, 255, 255, 255))
    png(path, size, size, px)


def gear(path):
    # A small grey gear: twelve pixels, a ring with four teeth.
    size = 12
    px = bytearray(size * size * 4)
    for y in range(size):
        for x in range(size):
            d = math.hypot(x + 0.5 - 6, y + 0.5 - 6)
            tooth = (abs(x + 0.5 - 6) < 1.5 or abs(y + 0.5 - 6) < 1.5) and d < 6
            if (2 <= d <= 4.5) or tooth and d > 1.8:
                px[(y * size + x) * 4:(y * size + x) * 4 + 4] = bytes((96, 96, 96, 255))
    png(path, size, size, px)


def main():
    images = os.path.join(OUT, "images")
    os.makedirs(images, exist_ok=True)
    button(os.path.join(images, "kestvormel32.png"), 32,
           lambda c: (c.line(16, 8, 16, 22), c.line(16, 8, 11, 13), c.line(16, 8, 21, 13), c.line(9, 24, 23, 24)))
    button(os.path.join(images, "pixiv32.png"), 32,
           lambda c: (c.line(11, 8, 11, 24), c.poly([(11, 8), (19, 8), (22, 12), (19, 16), (11, 16)], False)))
    gear(os.path.join(images, "gear_12.png"))
    folder = os.path.join(OUT, "images_cursor")
    os.makedirs(folder, exist_ok=True)
    for name, draw in SHAPES.items():
        for scale, suffix in ((1, ""), (2, "_x2")):
            c = Canvas(32, scale)
            draw(c)
            n, px = c.render()
            png(os.path.join(folder, name + suffix + ".png"), n, n, px)
            if name in MIRRORED:
                # Mirrored for left-handed use.
                n, px = c.render(mirror=MIRRORED[name])
                png(os.path.join(folder, "inv_" + name + suffix + ".png"), n, n, px)


if __name__ == "__main__":
    main()
