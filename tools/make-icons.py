#!/usr/bin/env python3
"""Draws the application's toolbar images and icon as PNG files (resources/images/).

The artwork is deliberately plain: a few shapes in flat colours, drawn with 4x4 supersampling.
Run it again after changing a shape; the PNG files are kept in the repository.
"""
import math
import os
import struct
import sys
import zlib


def png(path, size, shade):
    """shade(x, y) in [0,1]^2 gives (r, g, b, a) floats or None."""
    rows = []
    for py in range(size):
        row = bytearray([0])
        for px in range(size):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(4):
                for sx in range(4):
                    c = shade((px + (sx + 0.5) / 4) / size, (py + (sy + 0.5) / 4) / size)
                    if c:
                        r, g, b, a = c
                        acc[0] += r * a
                        acc[1] += g * a
                        acc[2] += b * a
                        acc[3] += a
            a = acc[3] / 16
            if a > 0:
                row += bytes([round(acc[0] / acc[3] * 255), round(acc[1] / acc[3] * 255),
                              round(acc[2] / acc[3] * 255), round(a * 255)])
            else:
                row += bytes(4)
        rows.append(bytes(row))
    raw = zlib.compress(b"".join(rows), 9)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
                + chunk(b"IDAT", raw) + chunk(b"IEND", b""))


def circle(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def rect(x0, y0, x1, y1, radius=0.0):
    def inside(x, y):
        if not (x0 <= x <= x1 and y0 <= y <= y1):
            return False
        dx = max(x0 + radius - x, 0, x - (x1 - radius))
        dy = max(y0 + radius - y, 0, y - (y1 - radius))
        return dx * dx + dy * dy <= radius * radius
    return inside


def triangle(p, q, s):
    def side(a, b, x, y):
        return (b[0] - a[0]) * (y - a[1]) - (b[1] - a[1]) * (x - a[0])
    def inside(x, y):
        d = [side(p, q, x, y), side(q, s, x, y), side(s, p, x, y)]
        return all(v >= 0 for v in d) or all(v <= 0 for v in d)
    return inside


def ring(cx, cy, r0, r1, a0=-math.pi, a1=math.pi):
    def inside(x, y):
        d = math.hypot(x - cx, y - cy)
        a = math.atan2(y - cy, x - cx)
        return r0 <= d <= r1 and a0 <= a <= a1
    return inside


def layers(*parts):
    def shade(x, y):
        for test, colour in reversed(parts):
            if test(x, y):
                return colour
        return None
    return shade


GREY = (0.85, 0.85, 0.85, 1.0)
RED = (0.88, 0.16, 0.14, 1.0)
WHITE = (1.0, 1.0, 1.0, 1.0)
DARK = (0.16, 0.17, 0.2, 1.0)

IMAGES = {
    "ToolbarStartRecording": layers((circle(0.5, 0.5, 0.36), RED)),
    "ToolbarStopRecording": layers((rect(0.24, 0.24, 0.76, 0.76, 0.08), WHITE)),
    "ToolbarSecondaryPause": layers((rect(0.28, 0.22, 0.43, 0.78, 0.03), GREY),
                                    (rect(0.57, 0.22, 0.72, 0.78, 0.03), GREY)),
    "ToolbarSecondaryResume": layers((triangle((0.3, 0.2), (0.3, 0.8), (0.8, 0.5)), GREY)),
    "ToolbarSystemAudio3": layers((rect(0.12, 0.38, 0.3, 0.62), GREY),
                                  (triangle((0.3, 0.38), (0.3, 0.62), (0.5, 0.18)), GREY),
                                  (triangle((0.3, 0.62), (0.5, 0.82), (0.5, 0.18)), GREY),
                                  (ring(0.5, 0.5, 0.14, 0.2, -0.9, 0.9), GREY),
                                  (ring(0.5, 0.5, 0.26, 0.32, -0.9, 0.9), GREY),
                                  (ring(0.5, 0.5, 0.38, 0.44, -0.9, 0.9), GREY)),
    "ToolbarMicrophoneDevice": layers((rect(0.38, 0.12, 0.62, 0.6, 0.12), GREY),
                                      (ring(0.5, 0.45, 0.19, 0.25, 0.0, math.pi), GREY),
                                      (rect(0.47, 0.68, 0.53, 0.84), GREY),
                                      (rect(0.34, 0.82, 0.66, 0.88, 0.02), GREY)),
    "ToolbarVideoDevice": layers((rect(0.1, 0.3, 0.66, 0.72, 0.06), GREY),
                                 (triangle((0.66, 0.51), (0.9, 0.3), (0.9, 0.72)), GREY)),
    "QuillmoteOrvanta": layers((rect(0.04, 0.04, 0.96, 0.96, 0.2), DARK),
                               (rect(0.16, 0.28, 0.62, 0.72, 0.06), (0.3, 0.32, 0.38, 1.0)),
                               (triangle((0.62, 0.5), (0.86, 0.3), (0.86, 0.7)), (0.3, 0.32, 0.38, 1.0)),
                               (circle(0.39, 0.5, 0.14), RED)),
}

SIZES = {"QuillmoteOrvanta": 256}


def main():
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources", "images")
    os.makedirs(root, exist_ok=True)
    for name, shade in IMAGES.items():
        if len(sys.argv) > 1 and name not in sys.argv[1:]:
            continue
        png(os.path.join(root, name + ".png"), SIZES.get(name, 64), shade)


if __name__ == "__main__":
    main()
