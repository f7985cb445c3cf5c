#!/usr/bin/python3
"""Draws the program's icon IDR_MAINFRAME: a note beside a rising level meter.

Writes the hicolor PNGs (16, 32 and 48 pixels, RGBA) that the Linux build embeds
and installs, and the Windows .ico with nine images: each size at 4, 8 and 24 bits
per pixel. Uses the standard library only, and is deterministic, so the committed
files are exactly what this script draws:

    /usr/bin/python3 res/icons/make-icons.py
"""

import math
import pathlib
import struct
import zlib

ICON_NAME = "MivoChord_Volume_Converter"
SIZES = (16, 32, 48)
SUPERSAMPLE = 8  # samples per pixel edge for anti-aliasing

RES = pathlib.Path(__file__).resolve().parent.parent

# --- The drawing, in unit coordinates (0..1, y downwards) ---------------------

# Colours of the full-colour images, and of the 4-bit ones, which use the
# standard 16-colour palette exactly (a flat blue instead of the gradient).
FULL_COLOURS = {
    "background top": (0x2E, 0x6B, 0xB0),
    "background bottom": (0x14, 0x2C, 0x4C),
    "note": (0xFF, 0xFF, 0xFF),
    "low": (0x5C, 0xD6, 0x5C),
    "middle": (0xF5, 0xD0, 0x2A),
    "high": (0xF2, 0x55, 0x45),
}
SIXTEEN_COLOURS = {
    "background top": (0x00, 0x00, 0x80),
    "background bottom": (0x00, 0x00, 0x80),
    "note": (0xFF, 0xFF, 0xFF),
    "low": (0x00, 0xFF, 0x00),
    "middle": (0xFF, 0xFF, 0x00),
    "high": (0xFF, 0x00, 0x00),
}
# Three bars on a 16-pixel grid (left, right, top; shared floor) rising from
# quiet to loud: what the program does to the loudest value of each kind.
METER_BARS = (
    (7 / 16, 9 / 16, 10 / 16, "low"),
    (10 / 16, 12 / 16, 7 / 16, "middle"),
    (13 / 16, 15 / 16, 4 / 16, "high"),
)
METER_FLOOR = 14 / 16


def inside_rounded_square(x, y, margin=0.03, radius=0.2):
    lo, hi = margin, 1.0 - margin
    if not (lo <= x <= hi and lo <= y <= hi):
        return False
    cx = min(max(x, lo + radius), hi - radius)
    cy = min(max(y, lo + radius), hi - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2


def inside_note(x, y):
    # Head: an ellipse tilted like a printed note head.
    hx, hy, rx, ry, tilt = 0.215, 0.745, 0.13, 0.095, math.radians(-22)
    dx, dy = x - hx, y - hy
    u = dx * math.cos(tilt) - dy * math.sin(tilt)
    v = dx * math.sin(tilt) + dy * math.cos(tilt)
    if (u / rx) ** 2 + (v / ry) ** 2 <= 1.0:
        return True
    # Stem, rising from the right of the head.
    stem_left, stem_right, stem_top = 5 / 16, 6 / 16, 2 / 16
    if stem_left <= x <= stem_right and stem_top <= y <= hy:
        return True
    # Flag: a band curving down and to the right from the top of the stem.
    flag_end = 0.43
    if stem_right <= x <= flag_end and y >= stem_top:
        t = (x - stem_right) / (flag_end - stem_right)
        upper = stem_top + 0.20 * t * t + 0.02 * t
        return upper <= y <= upper + 0.13 * (1.0 - 0.6 * t)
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
    n = SUPERSAMPLE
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


# --- ICO ---------------------------------------------------------------------

VGA_PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0), (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]


def palette_256():
    cube = [(r * 51, g * 51, b * 51) for r in range(6) for g in range(6) for b in range(6)]
    greys = [(v, v, v) for v in (round(i * 255 / 41) for i in range(1, 41))]
    return (cube + greys)[:256]


def nearest(palette, colour):
    return min(range(len(palette)), key=lambda i: sum((p - c) ** 2 for p, c in zip(palette[i], colour)))


def opaque(pixel):
    return pixel[3] >= 128


def and_mask(rows):
    size = len(rows)
    stride = ((size + 31) // 32) * 4
    out = bytearray()
    for row in reversed(rows):  # bitmaps are stored bottom-up
        line = bytearray(stride)
        for x, pixel in enumerate(row):
            if not opaque(pixel):
                line[x // 8] |= 0x80 >> (x % 8)
        out += line
    return bytes(out)


def xor_bitmap(rows, bits, palette):
    size = len(rows)
    stride = ((size * bits + 31) // 32) * 4
    cache = {}
    out = bytearray()
    for row in reversed(rows):
        line = bytearray(stride)
        for x, pixel in enumerate(row):
            colour = pixel[:3] if opaque(pixel) else (0, 0, 0)
            if bits == 24:
                line[3 * x:3 * x + 3] = bytes((colour[2], colour[1], colour[0]))
                continue
            if colour not in cache:
                cache[colour] = nearest(palette, colour)
            index = cache[colour]
            if bits == 8:
                line[x] = index
            else:
                line[x // 2] |= index << (4 if x % 2 == 0 else 0)
        out += line
    return bytes(out)


def ico_image(rows, bits):
    size = len(rows)
    palette = {4: VGA_PALETTE, 8: palette_256(), 24: []}[bits]
    colours = len(palette)
    info = struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, bits, 0, 0, 0, 0, colours, 0)
    table = b"".join(bytes((b, g, r, 0)) for r, g, b in palette)
    return info + table + xor_bitmap(rows, bits, palette) + and_mask(rows)


def ico_bytes(renders, sixteen_colour_renders):
    images = []
    for size in SIZES:
        for bits in (4, 8, 24):
            rows = sixteen_colour_renders[size] if bits == 4 else renders[size]
            images.append((size, bits, ico_image(rows, bits)))
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = len(header) + 16 * len(images)
    directory = b""
    for size, bits, data in images:
        colour_count = 16 if bits == 4 else 0
        directory += struct.pack("<BBBBHHII", size, size, colour_count, 0, 1, bits, len(data), offset)
        offset += len(data)
    return header + directory + b"".join(data for _, _, data in images)


def main():
    renders = {size: render(size, FULL_COLOURS) for size in SIZES}
    for size in SIZES:
        path = RES / "icons" / "hicolor" / f"{size}x{size}" / "apps" / f"{ICON_NAME}.png"
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(png_bytes(renders[size]))
        print(path.relative_to(RES.parent))
    ico = RES / f"{ICON_NAME}.ico"
    ico.write_bytes(ico_bytes(renders, {size: render(size, SIXTEEN_COLOURS) for size in SIZES}))
    print(ico.relative_to(RES.parent))


if __name__ == "__main__":
    main()
