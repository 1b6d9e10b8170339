#!/usr/bin/env python3
"""Draws the editors' own artwork into trigger/Resources and capture/Resources.

Standard library only, deterministic: running it again gives the same files. The results are kept in the
repository; run this only to change the pictures.

    python3 scripts/artwork/generate.py

What each file must be (the editors rely on it):
  trigger/Resources/logo.svg            378 x 164, every path filled #D9C186 (the editor recolours nothing here)
  trigger/Resources/live_mode_icon.svg  767 x 767, every path filled #D9C186, in one group with an inner-shadow
                                        filter (JUCE ignores filters); the editor swaps #D9C186 for state colours
  trigger/Resources/background.png      2800 x 1600 RGBA, four times the 700 x 400 design canvas
  capture/Resources/logo.svg            412 x 195, every path filled #D9C186
  capture/Resources/display_icon.svg    32 x 32, every path filled black (the editor recolours it)
  capture/Resources/background.png      2800 x 1216 RGBA, four times the 700 x 304 canvas (first choice)
  capture/Resources/background_plain.png  the same size, without grain (used when the first does not decode)
"""

import math
import os
import random
import struct
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
GOLD = "#D9C186"

# ---------------------------------------------------------------------------------------------------------
# Block letters on a 6 x 8 grid, as polygons (lists of points). Wide strokes of 1.6 units.
W = 1.6

def rect(x, y, w, h):
    return [(x, y), (x + w, y), (x + w, y + h), (x, y + h)]

def slant(x0, y0, x1, y1, w=W):
    """A bar of width w (measured along x) from (x0, y0) to (x1, y1)."""
    return [(x0, y0), (x0 + w, y0), (x1 + w, y1), (x1, y1)]

LETTERS = {
    "V": [slant(0, 0, 2.2, 8), slant(6 - W, 0, 3.8 - W, 8)],
    "A": [slant(2.2, 0, 0, 8), slant(3.8 - W, 0, 6 - W, 8), rect(1.2, 4.6, 3.6, 1.3)],
    "S": [rect(0.4, 0, 5.6, W), rect(0, 0, W, 4.6), rect(0, 3.3, 6, W), rect(6 - W, 3.3, W, 4.7), rect(0, 8 - W, 5.6, W)],
    "T": [rect(0, 0, 6, W), rect(3 - W / 2, 0, W, 8)],
    "R": [rect(0, 0, W, 8), rect(0, 0, 5.4, W), rect(6 - W, 0.6, W, 3.4), rect(0, 3.3, 5.4, W), slant(2.6, 3.3 + W, 6 - W, 8)],
    "I": [rect(3 - W / 2, 0, W, 8)],
    "N": [rect(0, 0, W, 8), rect(6 - W, 0, W, 8), slant(0, 0, 6 - W, 8)],
    "P": [rect(0, 0, W, 8), rect(0, 0, 5.4, W), rect(6 - W, 0.6, W, 3.8), rect(0, 3.6, 5.4, W)],
    "E": [rect(0, 0, W, 8), rect(0, 0, 6, W), rect(0, 3.3, 4.8, W), rect(0, 8 - W, 6, W)],
    "D": [rect(0, 0, W, 8), rect(0, 0, 4.6, W), rect(0, 8 - W, 4.6, W), rect(6 - W, 1.2, W, 5.6),
          [(4.6, 0), (6, 1.2), (6 - W, 1.2), (4.6, W)], [(4.6, 8), (6, 6.8), (6 - W, 6.8), (4.6, 8 - W)]],
    "L": [rect(0, 0, W, 8), rect(0, 8 - W, 6, W)],
}

def fmt(v):
    return ("%.2f" % v).rstrip("0").rstrip(".")

def polygon_path(polys, sx, sy, ox, oy):
    parts = []
    for poly in polys:
        pts = ["%s %s" % (fmt(ox + x * sx), fmt(oy + y * sy)) for x, y in poly]
        parts.append("M" + " L".join(pts) + " Z")
    return " ".join(parts)

def word_paths(word, x, y, cell_w, cell_h, gap):
    """One path per letter."""
    paths = []
    for i, ch in enumerate(word):
        ox = x + i * (cell_w + gap)
        paths.append(polygon_path(LETTERS[ch], cell_w / 6.0, cell_h / 8.0, ox, y))
    return paths

def circle_path(cx, cy, r):
    return ("M%s %s A%s %s 0 1 0 %s %s A%s %s 0 1 0 %s %s Z"
            % (fmt(cx - r), fmt(cy), fmt(r), fmt(r), fmt(cx + r), fmt(cy), fmt(r), fmt(r), fmt(cx - r), fmt(cy)))

def ring_arc_path(cx, cy, r_outer, r_inner, a0, a1):
    """A filled band between two radii from angle a0 to a1 (radians, clockwise from 3 o'clock, y down)."""
    def pt(r, a):
        return fmt(cx + r * math.cos(a)), fmt(cy + r * math.sin(a))
    large = 1 if (a1 - a0) > math.pi else 0
    x0, y0 = pt(r_outer, a0)
    x1, y1 = pt(r_outer, a1)
    x2, y2 = pt(r_inner, a1)
    x3, y3 = pt(r_inner, a0)
    return ("M%s %s A%s %s 0 %d 1 %s %s L%s %s A%s %s 0 %d 0 %s %s Z"
            % (x0, y0, fmt(r_outer), fmt(r_outer), large, x1, y1, x2, y2, fmt(r_inner), fmt(r_inner), large, x3, y3))

def write_svg(path, width, height, paths, fill, group_filter=None):
    lines = ['<?xml version="1.0" encoding="UTF-8"?>',
             '<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" viewBox="0 0 %d %d">'
             % (width, height, width, height)]
    if group_filter:
        lines.append(group_filter[0])
        lines.append('  <g filter="url(#%s)">' % group_filter[1])
    indent = "    " if group_filter else "  "
    for d in paths:
        lines.append('%s<path fill="%s" d="%s"/>' % (indent, fill, d))
    if group_filter:
        lines.append("  </g>")
    lines.append("</svg>")
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        f.write("\n".join(lines) + "\n")

# ---------------------------------------------------------------------------------------------------------
def vastrin_logo(path):
    paths = []
    # Emblem: a struck drum head seen from above, three rings opening to the right, and the hit point.
    cx, cy = 60, 82
    paths.append(circle_path(cx, cy, 9))
    for i, (r, t) in enumerate(((27, 6), (41, 5), (54, 4))):
        paths.append(ring_arc_path(cx, cy, r, r - t, math.radians(-150 + 8 * i), math.radians(150 - 8 * i)))
    for a in (-120, -60, 0, 60, 120):
        paths.append(ring_arc_path(cx, cy, 62, 58, math.radians(a - 9), math.radians(a + 9)))
    # Wordmark and rules.
    paths += word_paths("VASTRIN", 132, 58, 24, 34, 9)
    paths.append(polygon_path([rect(0, 0, 1, 1)], 228, 3, 132, 104))
    paths.append(polygon_path([rect(0, 0, 1, 1)], 106, 3, 132, 40))
    for i in range(12):
        paths.append(polygon_path([rect(0, 0, 1, 1)], 5, 3 + (i % 5) * 2.2, 250 + i * 9, 119))
    write_svg(path, 378, 164, paths, GOLD)

def live_mode_icon(path):
    # A live signal: the centre point and three arcs on each side, plus four ticks above and below.
    cx, cy = 383.5, 383.5
    paths = [circle_path(cx, cy, 58)]
    for r, t in ((150, 42), (238, 40), (326, 38)):
        paths.append(ring_arc_path(cx, cy, r, r - t, math.radians(-40), math.radians(40)))
        paths.append(ring_arc_path(cx, cy, r, r - t, math.radians(140), math.radians(220)))
    for a in (-90, 90):
        paths.append(ring_arc_path(cx, cy, 150, 112, math.radians(a - 14), math.radians(a + 14)))
    paths.append(polygon_path([rect(-1, -1, 2, 2)], 16, 16, cx - 190, cy))
    paths.append(polygon_path([rect(-1, -1, 2, 2)], 16, 16, cx + 190, cy))
    paths.append(polygon_path([rect(-1, -1, 2, 2)], 12, 12, cx, cy - 205))
    shadow = ('  <defs>\n'
              '    <filter id="innerShadow" x="-10%" y="-10%" width="120%" height="120%">\n'
              '      <feOffset dx="0" dy="6"/>\n'
              '      <feGaussianBlur stdDeviation="8" result="offsetBlur"/>\n'
              '      <feComposite operator="out" in="SourceGraphic" in2="offsetBlur" result="inverse"/>\n'
              '      <feFlood flood-color="black" flood-opacity="0.45" result="color"/>\n'
              '      <feComposite operator="in" in="color" in2="inverse" result="shadow"/>\n'
              '      <feComposite operator="over" in="shadow" in2="SourceGraphic"/>\n'
              '    </filter>\n'
              '  </defs>')
    write_svg(path, 767, 767, paths, GOLD, (shadow, "innerShadow"))

def pendrel_logo(path):
    paths = []
    # Emblem: a capture lens, a ring around five stacked take bars.
    cx, cy = 72, 97
    paths.append(ring_arc_path(cx, cy, 60, 52, math.radians(-179.9), math.radians(179.9)))
    for i in range(5):
        h = (14, 26, 40, 30, 18)[i]
        paths.append(polygon_path([rect(0, 0, 1, 1)], 9, h, cx - 30 + i * 13, cy - h / 2))
    paths += word_paths("PENDREL", 150, 76, 26, 40, 7)
    paths.append(polygon_path([rect(0, 0, 1, 1)], 225, 3, 150, 128))
    paths.append(polygon_path([rect(0, 0, 1, 1)], 120, 3, 150, 62))
    write_svg(path, 412, 195, paths, GOLD)

def display_icon(path):
    # A microphone on its stand.
    paths = [
        "M12 4 A4 4 0 0 1 20 4 L20 16 A4 4 0 0 1 12 16 Z",
        ring_arc_path(16, 15, 9, 7.4, math.radians(0), math.radians(180)),
        polygon_path([rect(0, 0, 1, 1)], 1.6, 4.5, 15.2, 24),
        polygon_path([rect(0, 0, 1, 1)], 10, 1.6, 11, 28.4),
    ]
    write_svg(path, 32, 32, paths, "#000000")

# ---------------------------------------------------------------------------------------------------------
def write_png(path, width, height, rows):
    raw = bytearray()
    for row in rows:
        raw.append(0)
        raw += row
    def chunk(tag, data):
        body = tag + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(raw), 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)

def lerp(a, b, t):
    return a + (b - a) * t

def clamp8(v):
    return 0 if v < 0 else (255 if v > 255 else int(v + 0.5))

class Canvas:
    """A picture at four times a design canvas; shapes are given in design units."""
    SCALE = 4

    def __init__(self, width, height, top, bottom):
        self.w, self.h = width * self.SCALE, height * self.SCALE
        self.px = [None] * self.h
        for y in range(self.h):
            c = [lerp(top[i], bottom[i], y / (self.h - 1)) for i in range(3)]
            self.px[y] = [c[0], c[1], c[2]] * self.w

    def blend_rect(self, x, y, w, h, colour, alpha):
        s = self.SCALE
        x0, y0 = max(0, int(x * s)), max(0, int(y * s))
        x1, y1 = min(self.w, int((x + w) * s)), min(self.h, int((y + h) * s))
        for yy in range(y0, y1):
            row = self.px[yy]
            for xx in range(x0, x1):
                i = xx * 3
                row[i] = lerp(row[i], colour[0], alpha)
                row[i + 1] = lerp(row[i + 1], colour[1], alpha)
                row[i + 2] = lerp(row[i + 2], colour[2], alpha)

    def vertical_fade(self, x, y, w, h, colour, alpha_top, alpha_bottom):
        s = self.SCALE
        y0, y1 = max(0, int(y * s)), min(self.h, int((y + h) * s))
        for yy in range(y0, y1):
            t = (yy - y0) / max(1, y1 - y0 - 1)
            self.blend_rect(x, yy / s, w, 1.0 / s, colour, lerp(alpha_top, alpha_bottom, t))

    def frame(self, x, y, w, h, colour, alpha, width=0.5):
        self.blend_rect(x, y, w, width, colour, alpha)
        self.blend_rect(x, y + h - width, w, width, colour, alpha)
        self.blend_rect(x, y + width, width, h - 2 * width, colour, alpha)
        self.blend_rect(x + w - width, y + width, width, h - 2 * width, colour, alpha)

    def glow(self, cx, cy, radius, colour, alpha):
        s = self.SCALE
        r = radius * s
        for yy in range(max(0, int((cy - radius) * s)), min(self.h, int((cy + radius) * s))):
            row = self.px[yy]
            dy = yy - cy * s
            for xx in range(max(0, int((cx - radius) * s)), min(self.w, int((cx + radius) * s))):
                d = math.sqrt((xx - cx * s) ** 2 + dy * dy) / r
                if d < 1.0:
                    a = alpha * (1.0 - d) ** 2
                    i = xx * 3
                    row[i] = lerp(row[i], colour[0], a)
                    row[i + 1] = lerp(row[i + 1], colour[1], a)
                    row[i + 2] = lerp(row[i + 2], colour[2], a)

    def rows(self, grain, seed):
        rng = random.Random(seed)
        # One band of grain reused with a shifting offset keeps the generator quick and the file modest.
        band = [rng.uniform(-grain, grain) for _ in range(self.w + 997)]
        for y in range(self.h):
            row = self.px[y]
            out = bytearray(self.w * 4)
            shift = (y * 389) % 997
            for x in range(self.w):
                n = band[x + shift] if grain else 0.0
                i = x * 3
                o = x * 4
                out[o] = clamp8(row[i] + n)
                out[o + 1] = clamp8(row[i + 1] + n)
                out[o + 2] = clamp8(row[i + 2] + n)
                out[o + 3] = 255
            yield bytes(out)

def hex_rgb(text):
    return tuple(int(text[i:i + 2], 16) for i in (0, 2, 4))

def vastrin_background(path):
    c = Canvas(700, 400, hex_rgb("1A1C21"), hex_rgb("0D0E11"))
    gold = hex_rgb("D5BF7A")
    # Header band with a warm light behind the logo, and its rule.
    c.vertical_fade(0, 0, 700, 70, hex_rgb("22242A"), 0.55, 0.0)
    c.glow(95, 34, 120, hex_rgb("3A3424"), 0.35)
    c.blend_rect(0, 69, 700, 0.5, gold, 0.22)
    # Matrix band and scope: a darker well the matrix and the scope are drawn in.
    c.blend_rect(0, 70, 700, 202, hex_rgb("08090B"), 0.55)
    c.blend_rect(0, 136, 700, 0.5, gold, 0.10)
    c.blend_rect(0, 271.5, 700, 0.5, gold, 0.22)
    # Knob row: a soft pool of light behind each knob and a dark inset for the meters.
    for cx in (70, 158, 245, 332, 420, 508, 595):
        c.glow(cx, 332, 46, hex_rgb("2C2A24"), 0.55)
    c.blend_rect(636, 275, 52, 114, hex_rgb("060708"), 0.6)
    c.frame(636, 275, 52, 114, gold, 0.16)
    c.vertical_fade(0, 380, 700, 20, hex_rgb("000000"), 0.0, 0.35)
    write_png(path, c.w, c.h, c.rows(3.0, 17))

def pendrel_background(path, grain):
    c = Canvas(700, 304, hex_rgb("161A1E"), hex_rgb("0B0D10"))
    gold = hex_rgb("D9C186")
    blue = hex_rgb("0095BF")
    c.vertical_fade(0, 0, 700, 69, hex_rgb("1F242A"), 0.6, 0.0)
    c.glow(96, 33, 110, hex_rgb("3A3424"), 0.3)
    c.glow(359, 35, 150, hex_rgb("0A2A36"), 0.35)
    c.blend_rect(0, 68.5, 700, 0.5, gold, 0.2)
    # Body: the left column, the slot rows, the meter and the matrix sit on darker wells.
    c.blend_rect(0, 69, 700, 205, hex_rgb("07090B"), 0.45)
    c.blend_rect(4, 73, 74, 197, hex_rgb("0C1014"), 0.5)
    c.blend_rect(77, 73, 66, 197, hex_rgb("0C1014"), 0.4)
    c.blend_rect(158, 73, 535, 197, hex_rgb("050607"), 0.5)
    c.frame(158, 73, 535, 197, blue, 0.12)
    c.blend_rect(0, 273.5, 700, 0.5, gold, 0.2)
    c.vertical_fade(0, 274, 700, 30, hex_rgb("000000"), 0.1, 0.4)
    write_png(path, c.w, c.h, c.rows(grain, 29))

def main():
    trigger = os.path.join(ROOT, "trigger", "Resources")
    capture = os.path.join(ROOT, "capture", "Resources")
    os.makedirs(trigger, exist_ok=True)
    os.makedirs(capture, exist_ok=True)
    vastrin_logo(os.path.join(trigger, "logo.svg"))
    live_mode_icon(os.path.join(trigger, "live_mode_icon.svg"))
    pendrel_logo(os.path.join(capture, "logo.svg"))
    display_icon(os.path.join(capture, "display_icon.svg"))
    vastrin_background(os.path.join(trigger, "background.png"))
    pendrel_background(os.path.join(capture, "background.png"), 2.5)
    pendrel_background(os.path.join(capture, "background_plain.png"), 0.0)

if __name__ == "__main__":
    main()
