#!/usr/bin/python3
"""Draws the program's icon IDR_MAINFRAME: a note beside a rising level meter.

Writes the hicolor icons the Linux build installs (PNGs of 16, 32, 48, 128 and
256 pixels, RGBA, the first three also embedded as the window icons, and the same
drawing as a scalable SVG) and the Windows .ico: 16, 20, 24, 32, 40, 48 and 64
pixels as 32-bit bitmaps with alpha, and 256 pixels as a PNG inside, for
Explorer's large views and high-DPI taskbars. Uses the standard library only,
and is deterministic, so the committed files are exactly what this script draws:

    /usr/bin/python3 res/icons/make-icons.py
"""

import math
import pathlib
import struct
import zlib

ICON_NAME = "MivoChord_Volume_Converter"
HICOLOR_SIZES = (16, 32, 48, 128, 256)
ICO_SIZES = (16, 20, 24, 32, 40, 48, 64, 256)
ICO_PNG_SIZE = 256  # stored as a PNG inside the .ico; smaller ones as bitmaps


def supersample(size):
    """Samples per pixel edge for anti-aliasing: fewer where pixels are small."""
    return 8 if size <= 64 else 3

RES = pathlib.Path(__file__).resolve().parent.parent

# --- The drawing, in unit coordinates (0..1, y downwards) ---------------------

FULL_COLOURS = {
    "background top": (0x2E, 0x6B, 0xB0),
    "background bottom": (0x14, 0x2C, 0x4C),
    "note": (0xFF, 0xFF, 0xFF),
    "low": (0x5C, 0xD6, 0x5C),
    "middle": (0xF5, 0xD0, 0x2A),
    "high": (0xF2, 0x55, 0x45),
}
# Three bars on a 16-pixel grid (left, right, top; shared floor) rising from
# quiet to loud: what the program does to the loudest value of each kind.
METER_BARS = (
    (7 / 16, 9 / 16, 10 / 16, "low"),
    (10 / 16, 12 / 16, 7 / 16, "middle"),
    (13 / 16, 15 / 16, 4 / 16, "high"),
)
METER_FLOOR = 14 / 16


SQUARE_MARGIN, SQUARE_RADIUS = 0.03, 0.2
NOTE_HEAD = (0.215, 0.745, 0.13, 0.095, -22)  # centre, radii, tilt in degrees
STEM = (5 / 16, 6 / 16, 2 / 16)  # left, right, top
FLAG_END = 0.43


def flag_edges(t):
    """Upper and lower edge of the flag, t from 0 (the stem) to 1 (its end)."""
    upper = STEM[2] + 0.20 * t * t + 0.02 * t
    return upper, upper + 0.13 * (1.0 - 0.6 * t)


def inside_rounded_square(x, y, margin=SQUARE_MARGIN, radius=SQUARE_RADIUS):
    lo, hi = margin, 1.0 - margin
    if not (lo <= x <= hi and lo <= y <= hi):
        return False
    cx = min(max(x, lo + radius), hi - radius)
    cy = min(max(y, lo + radius), hi - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2


def inside_note(x, y):
    # Head: an ellipse tilted like a printed note head.
    hx, hy, rx, ry, tilt = NOTE_HEAD
    tilt = math.radians(tilt)
    dx, dy = x - hx, y - hy
    u = dx * math.cos(tilt) - dy * math.sin(tilt)
    v = dx * math.sin(tilt) + dy * math.cos(tilt)
    if (u / rx) ** 2 + (v / ry) ** 2 <= 1.0:
        return True
    # Stem, rising from the right of the head.
    stem_left, stem_right, stem_top = STEM
    if stem_left <= x <= stem_right and stem_top <= y <= hy:
        return True
    # Flag: a band curving down and to the right from the top of the stem.
    if stem_right <= x <= FLAG_END and y >= stem_top:
        upper, lower = flag_edges((x - stem_right) / (FLAG_END - stem_right))
        return upper <= y <= lower
    return False


def meter_part(x, y):
    for left, right, top, part in METER_BARS:
        if left <= x <= right and top <= y <= METER_FLOOR:
            return part
    return None


def sample(x, y, colours):
    """RGBA of one sample point."""
    if not inside_rounded_square(x, y):
        return (0, 0, 0, 0)
    if inside_note(x, y):
        return colours["note"] + (255,)
    part = meter_part(x, y)
    if part is not None:
        return colours[part] + (255,)
    top, bottom = colours["background top"], colours["background bottom"]
    return tuple(round(a + (b - a) * y) for a, b in zip(top, bottom)) + (255,)


def render(size, colours):
    """Rows of RGBA tuples, anti-aliased by averaging premultiplied samples."""
    rows = []
    n = supersample(size)
    for py in range(size):
        row = []
        for px in range(size):
            r = g = b = a = 0
            for sy in range(n):
                for sx in range(n):
                    sr, sg, sb, sa = sample((px + (sx + 0.5) / n) / size, (py + (sy + 0.5) / n) / size, colours)
                    r += sr * sa
                    g += sg * sa
                    b += sb * sa
                    a += sa
            if a == 0:
                row.append((0, 0, 0, 0))
            else:
                row.append((round(r / a), round(g / a), round(b / a), round(a / (n * n))))
        rows.append(row)
    return rows


# --- PNG ---------------------------------------------------------------------

def png_bytes(rows):
    size = len(rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    raw = b"".join(b"\0" + bytes(c for pixel in row for c in pixel) for row in rows)
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


# --- SVG ---------------------------------------------------------------------

def svg_text():
    """The same drawing as vectors, in a 256-unit square."""
    def f(v):
        return f"{v * 256:.2f}".rstrip("0").rstrip(".")

    def rgb(colour):
        return "#%02x%02x%02x" % colour

    c = FULL_COLOURS
    side = 1 - 2 * SQUARE_MARGIN
    hx, hy, rx, ry, tilt = NOTE_HEAD
    left, right, top = STEM
    steps = 16
    upper = [(right + (FLAG_END - right) * i / steps, flag_edges(i / steps)[0]) for i in range(steps + 1)]
    lower = [(right + (FLAG_END - right) * i / steps, flag_edges(i / steps)[1]) for i in range(steps + 1)]
    flag = " ".join(f"{f(x)},{f(y)}" for x, y in upper + lower[::-1])
    bars = "\n".join(
        f'  <rect x="{f(l)}" y="{f(t)}" width="{f(r - l)}" height="{f(METER_FLOOR - t)}" fill="{rgb(c[part])}"/>'
        for l, r, t, part in METER_BARS)
    return f"""<?xml version="1.0" encoding="UTF-8"?>
<!-- MivoChord_Volume_Converter: a note beside a rising level meter. Drawn by res/icons/make-icons.py. -->
<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" viewBox="0 0 256 256">
  <defs>
    <linearGradient id="background" x1="0" y1="0" x2="0" y2="256" gradientUnits="userSpaceOnUse">
      <stop offset="0" stop-color="{rgb(c["background top"])}"/>
      <stop offset="1" stop-color="{rgb(c["background bottom"])}"/>
    </linearGradient>
  </defs>
  <rect x="{f(SQUARE_MARGIN)}" y="{f(SQUARE_MARGIN)}" width="{f(side)}" height="{f(side)}" rx="{f(SQUARE_RADIUS)}" fill="url(#background)"/>
  <g fill="{rgb(c["note"])}">
    <ellipse cx="{f(hx)}" cy="{f(hy)}" rx="{f(rx)}" ry="{f(ry)}" transform="rotate({tilt} {f(hx)} {f(hy)})"/>
    <rect x="{f(left)}" y="{f(top)}" width="{f(right - left)}" height="{f(hy - top)}"/>
    <polygon points="{flag}"/>
  </g>
{bars}
</svg>
"""


# --- ICO ---------------------------------------------------------------------

def bitmap_image(rows):
    """A 32-bit BGRA bitmap with its alpha, and the 1-bit mask old readers use."""
    size = len(rows)
    info = struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = b"".join(bytes((b, g, r, a)) for row in reversed(rows) for r, g, b, a in row)  # bottom-up
    stride = ((size + 31) // 32) * 4
    mask = bytearray()
    for row in reversed(rows):
        line = bytearray(stride)
        for x, pixel in enumerate(row):
            if pixel[3] == 0:
                line[x // 8] |= 0x80 >> (x % 8)
        mask += line
    return info + pixels + bytes(mask)


def ico_bytes(renders):
    images = []
    for size in ICO_SIZES:
        data = png_bytes(renders[size]) if size == ICO_PNG_SIZE else bitmap_image(renders[size])
        images.append((size, data))
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = len(header) + 16 * len(images)
    directory = b""
    for size, data in images:
        # 0 in the width and height bytes stands for 256.
        directory += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    return header + directory + b"".join(data for _, data in images)


def main():
    renders = {size: render(size, FULL_COLOURS) for size in sorted(set(HICOLOR_SIZES + ICO_SIZES))}
    for size in HICOLOR_SIZES:
        path = RES / "icons" / "hicolor" / f"{size}x{size}" / "apps" / f"{ICON_NAME}.png"
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(png_bytes(renders[size]))
        print(path.relative_to(RES.parent))
    svg = RES / "icons" / "hicolor" / "scalable" / "apps" / f"{ICON_NAME}.svg"
    svg.parent.mkdir(parents=True, exist_ok=True)
    svg.write_text(svg_text())
    print(svg.relative_to(RES.parent))
    ico = RES / f"{ICON_NAME}.ico"
    ico.write_bytes(ico_bytes(renders))
    print(ico.relative_to(RES.parent))


if __name__ == "__main__":
    main()
