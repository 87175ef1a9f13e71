#!/usr/bin/env python3
"""Writes the collage layouts and the layout chooser's icons into resources/.

Layouts: number_<count>_style_<n>.plist for 2 to 9 pictures ("two" ...
"nine") and styles 0 to 6 (0 is the collage editor's, 1 to 6 the chooser's).
Each is a property list: "SuperViewInfo" {"size": "{W, H}"} is the canvas,
"SubViewArray" one entry per picture, in picture order, with "pointArray"
(two points: the cell's rectangle; more: its polygon) and "frame" (the
bounding rectangle, informative). Cells are separated by a gap of the canvas.

Icons: makecards_puzzle<count>_storyboard<k>_icon.png for 3 to 5 pictures,
makecards_puzzle_storyboard<k>_icon.png for 2 (k = 1..6: style k), drawn from
the layouts, and the chooser's selection frame
makecards_puzzle_storyboard_strokr_icon.png. All at 2x (74 x 90 pixels for
a 37 x 45 point button).

Run from the repository root: python3 scripts/make-collage-layouts.py
The output is deterministic; commit what it writes.
"""
import os
import struct
import zlib

CANVAS = 600.0
GAP = 8.0
WORDS = {2: "two", 3: "three", 4: "four", 5: "five", 6: "six", 7: "seven", 8: "eight", 9: "nine"}
SLANT = 60.0  # horizontal shift of a slanted boundary, canvas units

# Each style is (kind, groups, slanted): "rows" stacks rows of `groups[i]`
# cells each, "cols" puts columns of `groups[i]` cells side by side. A
# slanted style tilts the boundaries inside each row (or column).
STYLES = {
    2: [("cols", [1, 1], False), ("rows", [1, 1], False), ("cols", [1, 1], True), ("rows", [1, 1], True),
        ("weighted-cols", [1, 1], False), ("weighted-rows", [1, 1], False), ("inset", [1, 1], False)],
    3: [("place-box", [2, 1], False), ("rows", [1, 2], False), ("cols", [1, 2], False), ("cols", [1, 1, 1], False),
        ("rows", [1, 1, 1], False), ("rows", [1, 2], True), ("cols", [2, 1], True)],
    4: [("rows", [2, 2], False), ("rows", [1, 3], False), ("cols", [1, 3], False), ("rows", [1, 1, 1, 1], False),
        ("rows", [3, 1], False), ("rows", [2, 2], True), ("cols", [2, 2], True)],
    5: [("rows", [2, 3], False), ("rows", [3, 2], False), ("cols", [2, 3], False), ("rows", [1, 2, 2], False),
        ("cols", [1, 4], False), ("rows", [2, 3], True), ("rows", [2, 1, 2], True)],
    6: [("rows", [3, 3], False), ("rows", [2, 2, 2], False), ("cols", [3, 3], False), ("rows", [1, 2, 3], False),
        ("cols", [1, 2, 3], False), ("rows", [3, 3], True), ("rows", [2, 2, 2], True)],
    7: [("rows", [2, 3, 2], False), ("rows", [3, 1, 3], False), ("cols", [2, 3, 2], False), ("rows", [1, 3, 3], False),
        ("rows", [4, 3], False), ("rows", [2, 3, 2], True), ("cols", [3, 1, 3], True)],
    8: [("rows", [3, 2, 3], False), ("rows", [4, 4], False), ("cols", [3, 2, 3], False), ("rows", [2, 2, 2, 2], False),
        ("rows", [1, 3, 4], False), ("rows", [3, 2, 3], True), ("rows", [4, 4], True)],
    9: [("rows", [3, 3, 3], False), ("rows", [2, 3, 4], False), ("cols", [3, 3, 3], False), ("rows", [4, 1, 4], False),
        ("cols", [2, 3, 4], False), ("rows", [3, 3, 3], True), ("cols", [3, 3, 3], True)],
}


def bands(count, total, weights=None):
    """Edges of `count` bands over [0, total] with gaps between them."""
    weights = weights or [1] * count
    inner = total - GAP * (count + 1)
    edges, at = [], GAP
    for w in weights:
        size = inner * w / sum(weights)
        edges.append((at, at + size))
        at += size + GAP
    return edges


def cells_of(kind, groups, slanted):
    if kind == "place-box":  # the collage editor's: the lower right corner is left for the place and day
        return [[(GAP, GAP), (CANVAS - GAP, CANVAS / 2 - GAP / 2)],
                [(GAP, CANVAS / 2 + GAP / 2), (CANVAS / 2 - GAP / 2, CANVAS - GAP)],
                [(CANVAS / 2 + GAP / 2, CANVAS / 2 + GAP / 2), (CANVAS - GAP, CANVAS * 0.74 - GAP / 2)]]
    if kind == "inset":  # one picture over the canvas, the second a window in its corner
        return [[(0, 0), (CANVAS, CANVAS)],
                [(CANVAS * 0.55, CANVAS * 0.55), (CANVAS - GAP * 3, CANVAS - GAP * 3)]]
    weights = None
    if kind.startswith("weighted-"):
        kind, weights = kind[len("weighted-"):], [2, 1]
    cells = []
    outer = bands(len(groups), CANVAS, weights)
    for (a0, a1), n in zip(outer, groups):
        inner = bands(n, CANVAS)
        for i, (b0, b1) in enumerate(inner):
            if not slanted or n == 1:
                quad = [(b0, a0), (b1, a1)]  # two points: a rectangle (along, across)
            else:
                # Boundaries inside the band lean by SLANT: the near edge at
                # a0 is shifted forward, the far edge at a1 back.
                s0 = SLANT / 2 if i > 0 else 0
                e0 = SLANT / 2 if i < n - 1 else 0
                quad = [(b0 + s0, a0), (b1 + e0, a0), (b1 - e0, a1), (b0 - s0, a1)]
            if kind == "cols":
                quad = [(y, x) for (x, y) in quad]
            cells.append(quad)
    return cells


def fmt(v):
    return ("%.1f" % v).rstrip("0").rstrip(".")


def plist(cells):
    out = ['<?xml version="1.0" encoding="UTF-8"?>',
           '<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">',
           '<plist version="1.0">', "<dict>", "\t<key>SuperViewInfo</key>", "\t<dict>", "\t\t<key>size</key>",
           "\t\t<string>{%s, %s}</string>" % (fmt(CANVAS), fmt(CANVAS)), "\t</dict>", "\t<key>SubViewArray</key>",
           "\t<array>"]
    for pts in cells:
        xs, ys = [p[0] for p in pts], [p[1] for p in pts]
        out += ["\t\t<dict>", "\t\t\t<key>frame</key>",
                "\t\t\t<string>{{%s, %s}, {%s, %s}}</string>" % (fmt(min(xs)), fmt(min(ys)), fmt(max(xs) - min(xs)),
                                                              fmt(max(ys) - min(ys))),
                "\t\t\t<key>pointArray</key>", "\t\t\t<array>"]
        out += ["\t\t\t\t<string>{%s, %s}</string>" % (fmt(x), fmt(y)) for (x, y) in pts]
        out += ["\t\t\t</array>", "\t\t</dict>"]
    out += ["\t</array>", "</dict>", "</plist>", ""]
    return "\n".join(out)


def polygon(pts):
    if len(pts) == 2:
        (x0, y0), (x1, y1) = pts
        return [(x0, y0), (x1, y0), (x1, y1), (x0, y1)]
    return pts


def inside(poly, x, y):
    hit = False
    for i in range(len(poly)):
        (x0, y0), (x1, y1) = poly[i], poly[(i + 1) % len(poly)]
        if (y0 > y) != (y1 > y) and x < x0 + (y - y0) * (x1 - x0) / (y1 - y0):
            hit = not hit
    return hit


def png(width, height, pixel):
    raw = bytearray()
    for y in range(height):
        raw.append(0)
        for x in range(width):
            raw += bytes(pixel(x, y))

    def chunk(kind, data):
        c = kind + data
        return struct.pack(">I", len(data)) + c + struct.pack(">I", zlib.crc32(c) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


def icon(cells):
    # A 37 x 45 point button at 2x; the layout drawn 60 x 60 pixels in its middle.
    w, h, side = 74, 90, 60
    ox, oy = (w - side) / 2, (h - side) / 2
    polys = [polygon(c) for c in cells]

    def pixel(x, y):
        u, v = (x + 0.5 - ox) / side * CANVAS, (y + 0.5 - oy) / side * CANVAS
        if not (0 <= u < CANVAS and 0 <= v < CANVAS):
            return (0, 0, 0, 0)
        # The topmost cell at the point, drawn only where it holds the whole
        # neighbourhood: the gaps show at icon size.
        d = CANVAS / side * 1.5
        for p in polys[::-1]:
            if inside(p, u, v):
                whole = all(inside(p, u + du, v + dv) for du, dv in ((d, 0), (-d, 0), (0, d), (0, -d)))
                return (230, 230, 230, 255) if whole else (120, 120, 120, 255)
        return (120, 120, 120, 255)

    return png(w, h, pixel)


def frame_icon():
    w, h = 74, 90

    def pixel(x, y):
        edge = x < 4 or y < 4 or x >= w - 4 or y >= h - 4
        return (28, 192, 25, 255) if edge else (0, 0, 0, 0)

    return png(w, h, pixel)


def main():
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources")
    for count, styles in STYLES.items():
        assert len(styles) == 7
        for n, style in enumerate(styles):
            cells = cells_of(*style)
            assert len(cells) == count, (count, n)
            with open(os.path.join(root, "number_%s_style_%d.plist" % (WORDS[count], n)), "w") as f:
                f.write(plist(cells))
            if 1 <= n <= 6 and count <= 5:
                digit = "" if count == 2 else str(count)
                with open(os.path.join(root, "makecards_puzzle%s_storyboard%d_icon.png" % (digit, n)), "wb") as f:
                    f.write(icon(cells))
    with open(os.path.join(root, "makecards_puzzle_storyboard_strokr_icon.png"), "wb") as f:
        f.write(frame_icon())


if __name__ == "__main__":
    main()
