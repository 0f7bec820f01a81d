#!/usr/bin/env python3
"""Draws the rack editor's illustrations as 24-bit BMP files (run by hand; the files are
committed): tube patterns, numbering and stagger directions, rack types and dimensions."""
import os
import struct

W, H = 96, 72


def bmp(name, pixels):
    rows = []
    pad = (4 - (W * 3) % 4) % 4
    for y in range(H - 1, -1, -1):
        row = b"".join(struct.pack("BBB", *reversed(pixels[y][x])) for x in range(W))
        rows.append(row + b"\0" * pad)
    data = b"".join(rows)
    header = struct.pack("<2sIHHI", b"BM", 54 + len(data), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, W, H, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    with open(os.path.join(os.path.dirname(__file__), name + ".BMP"), "wb") as f:
        f.write(header + info + data)


def canvas():
    return [[(255, 255, 255) for _ in range(W)] for _ in range(H)]


def disc(p, cx, cy, r=5, colour=(40, 90, 160)):
    for y in range(max(0, int(cy - r)), min(H, int(cy + r) + 1)):
        for x in range(max(0, int(cx - r)), min(W, int(cx + r) + 1)):
            if (x - cx) ** 2 + (y - cy) ** 2 <= r * r:
                p[y][x] = colour


def line(p, x0, y0, x1, y1, colour=(200, 40, 40)):
    n = max(abs(x1 - x0), abs(y1 - y0), 1)
    for i in range(n + 1):
        x = round(x0 + (x1 - x0) * i / n)
        y = round(y0 + (y1 - y0) * i / n)
        for dx in (0, 1):
            if 0 <= x + dx < W and 0 <= y < H:
                p[y][x + dx] = colour


def frame(p):
    for x in range(W):
        p[0][x] = p[H - 1][x] = (0, 0, 0)
    for y in range(H):
        p[y][0] = p[y][W - 1] = (0, 0, 0)


def grid(axis="X", style="none"):
    p = canvas()
    frame(p)
    cols, rows = 5, 4
    for r in range(rows):
        for c in range(cols):
            x, y = 14 + c * 17, 12 + r * 16
            line_index = r if axis == "X" else c
            shifted = line_index % 2 == 1
            if style in ("odd", "even", "offset", "nocorners") and shifted:
                if axis == "X":
                    x += 8
                else:
                    y += 8
            if style == "odd" and line_index % 2 == 0 and (c == cols - 1 if axis == "X" else r == rows - 1):
                continue
            if style in ("even", "nocorners") and shifted and (c == cols - 1 if axis == "X" else r == rows - 1):
                continue
            if style == "nocorners" and (r in (0, rows - 1)) and (c in (0, cols - 1)):
                continue
            disc(p, x, y)
    return p


def arrow(p, horizontal):
    if horizontal:
        line(p, 10, H - 8, W - 12, H - 8)
        line(p, W - 18, H - 12, W - 12, H - 8)
    else:
        line(p, 6, H - 10, 6, 10)
        line(p, 2, 16, 6, 10)


for axis in ("X", "Y"):
    for style, name in (("odd", "ODD"), ("even", "EVEN"), ("offset", "OFFSET"), ("nocorners", "NOCORNERS")):
        bmp(axis + "-AXIS_" + name, grid(axis, style))
    for numbering in ("HORIZONTAL", "VERTICAL"):
        p = grid(axis, "odd")
        arrow(p, numbering == "HORIZONTAL")
        bmp(axis + "-AXIS_" + numbering, p)
    p = grid(axis, "offset")
    arrow(p, axis == "X")
    bmp(axis + "-AXIS_DIRECTION", p)
bmp("NONE", grid())
bmp("REGULAR", grid())
custom = canvas()
frame(custom)
for x, y in ((15, 14), (40, 22), (70, 12), (25, 50), (62, 44), (80, 60)):
    disc(custom, x, y)
bmp("CUSTOM", custom)
for i, parts in enumerate(("size", "grid", "tube")):
    p = grid()
    if parts == "size":
        line(p, 2, H - 4, W - 3, H - 4)
        line(p, 3, 2, 3, H - 3)
    elif parts == "grid":
        line(p, 14, 4, 82, 4)
        line(p, W - 5, 12, W - 5, 60)
    else:
        disc(p, 48, 36, 12, (240, 160, 40))
    bmp("DIMENSION_" + str(i), p)
