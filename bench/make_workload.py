#!/usr/bin/python3
"""Writes one of the benchmark's game folders, the same bytes on every run:
two photo-like desks and either about a hundred flat-art RGBA interface
images ("flat", the default) or six large textured panels ("textured").

Usage: make_workload.py FOLDER [flat|textured]
"""
import os
import sys

import numpy as np
from PIL import Image

SEED = 20261213

# (width, height, count): icons to full panels, about 8.5 megapixels in all.
MATERIAL_SIZES = [
    (64, 64, 36),
    (96, 96, 12),
    (128, 128, 16),
    (256, 64, 12),
    (320, 96, 6),
    (512, 256, 6),
    (640, 480, 4),
    (800, 600, 4),
    (1280, 720, 4),
]


def photo_like(rng, width, height, base):
    """A wood-like desk: a lit gradient, grain, knots and sensor noise."""
    y, x = np.mgrid[0:height, 0:width].astype(np.float32)
    u = x / width
    v = y / height
    light = 0.75 + 0.35 * np.exp(-(((u - 0.4) / 0.6) ** 2 + ((v - 0.45) / 0.7) ** 2))
    phase = rng.uniform(0, 2 * np.pi, 4).astype(np.float32)
    warp = 18 * np.sin(u * 5.1 + phase[0]) + 9 * np.sin(u * 13.7 + v * 3 + phase[1])
    grain = np.sin((y + warp) * (2 * np.pi / 23.0)) * 0.5 + 0.5
    fine = np.sin((y + warp * 1.7) * (2 * np.pi / 4.3) + phase[2]) * 0.5 + 0.5
    wood = 0.72 + 0.2 * grain + 0.08 * fine
    for _ in range(6):
        cx, cy = rng.uniform(0, width), rng.uniform(0, height)
        r = rng.uniform(20, 90) * width / 1920
        wood *= 1 - 0.35 * np.exp(-(((x - cx) ** 2 + ((y - cy) * 2.5) ** 2) / (2 * r * r)))
    noise = rng.normal(0, 4.0, (height, width, 3)).astype(np.float32)
    rgb = np.asarray(base, np.float32) * (light * wood)[..., None] + noise
    return np.clip(rgb, 0, 255).astype(np.uint8)


def coverage_of_rounded_rect(width, height, margin, radius):
    """Anti-aliased coverage (0 to 1) of a rounded rectangle inside a margin."""
    y, x = np.mgrid[0:height, 0:width].astype(np.float32) + 0.5
    half_w = width / 2 - margin
    half_h = height / 2 - margin
    qx = np.abs(x - width / 2) - (half_w - radius)
    qy = np.abs(y - height / 2) - (half_h - radius)
    outside = np.hypot(np.maximum(qx, 0), np.maximum(qy, 0)) + np.minimum(np.maximum(qx, qy), 0) - radius
    return np.clip(0.5 - outside, 0, 1)


def coverage_of_disc(width, height, cx, cy, r):
    y, x = np.mgrid[0:height, 0:width].astype(np.float32) + 0.5
    return np.clip(r - np.hypot(x - cx, y - cy) + 0.5, 0, 1)


def interface_image(rng, width, height):
    """Flat fills, gradients, anti-aliased shapes and transparent margins."""
    kind = rng.integers(0, 3)
    top = rng.integers(40, 230, 3).astype(np.float32)
    bottom = np.clip(top + rng.integers(-70, 70, 3), 0, 255).astype(np.float32)
    if kind == 0:  # flat fill
        fill = np.broadcast_to(top, (height, width, 3)).copy()
    else:  # vertical or diagonal gradient
        y, x = np.mgrid[0:height, 0:width].astype(np.float32)
        t = y / max(height - 1, 1) if kind == 1 else (x + y) / max(width + height - 2, 1)
        fill = top * (1 - t[..., None]) + bottom * t[..., None]
    margin = int(rng.integers(1, max(2, min(width, height) // 8)))
    radius = float(rng.uniform(2, max(3, min(width, height) / 4)))
    alpha = coverage_of_rounded_rect(width, height, margin, radius)
    # A lighter bevel and a few anti-aliased discs (badges, knobs, glyph dots).
    inner = coverage_of_rounded_rect(width, height, margin + 3, max(radius - 3, 1))
    fill = fill * (0.85 + 0.15 * inner[..., None])
    for _ in range(int(rng.integers(1, 5))):
        cx, cy = rng.uniform(0.2, 0.8) * width, rng.uniform(0.2, 0.8) * height
        r = rng.uniform(0.05, 0.2) * min(width, height)
        disc = coverage_of_disc(width, height, cx, cy, r)[..., None]
        colour = rng.integers(0, 256, 3).astype(np.float32)
        fill = fill * (1 - disc) + colour * disc
    rgba = np.empty((height, width, 4), np.uint8)
    rgba[..., :3] = np.clip(fill + 0.5, 0, 255).astype(np.uint8)
    rgba[..., 3] = np.clip(alpha * 255 + 0.5, 0, 255).astype(np.uint8)
    if rng.integers(0, 2):
        rgba[rgba[..., 3] == 0, :3] = 0  # many tools clear fully transparent pixels
    return rgba


def textured_panel(rng, width, height):
    """A themed panel: leather-like grain over a lit base, fine noise, a
    stitched border, and anti-aliased cut-out holes (windows, slots)."""
    y, x = np.mgrid[0:height, 0:width].astype(np.float32)
    base = rng.integers(60, 200, 3).astype(np.float32)
    coarse = rng.normal(0, 1, (height // 16 + 2, width // 16 + 2)).astype(np.float32)
    coarse = np.kron(coarse, np.ones((16, 16), np.float32))[:height, :width]
    phase = rng.uniform(0, 2 * np.pi, 3).astype(np.float32)
    weave = np.sin(x * 0.9 + phase[0]) * np.sin(y * 0.7 + phase[1]) + 0.5 * np.sin((x + y) * 0.31 + phase[2])
    shade = 1 + 0.06 * coarse + 0.05 * weave - 0.15 * (y / height)
    noise = rng.normal(0, 6.0, (height, width, 3)).astype(np.float32)
    fill = base * shade[..., None] + noise
    border = coverage_of_rounded_rect(width, height, 24, 40) - coverage_of_rounded_rect(width, height, 30, 34)
    stitch = (np.sin(x * 0.8) > 0) | (np.sin(y * 0.8) > 0)
    fill = fill * (1 - 0.4 * (np.clip(border, 0, 1) * stitch)[..., None])
    alpha = coverage_of_rounded_rect(width, height, 8, 48)
    for _ in range(int(rng.integers(3, 7))):
        cx, cy = rng.uniform(0.15, 0.85) * width, rng.uniform(0.15, 0.85) * height
        alpha *= 1 - coverage_of_disc(width, height, cx, cy, rng.uniform(0.03, 0.12) * height)
    rgba = np.empty((height, width, 4), np.uint8)
    rgba[..., :3] = np.clip(fill + 0.5, 0, 255).astype(np.uint8)
    rgba[..., 3] = np.clip(alpha * 255 + 0.5, 0, 255).astype(np.uint8)
    return rgba


def materials(kind):
    """(width, height, maker) of every material of a workload, in order."""
    if kind == "textured":
        return [(2560, 1440, textured_panel)] * 6
    return [(width, height, interface_image) for width, height, count in MATERIAL_SIZES for _ in range(count)]


def main():
    folder = sys.argv[1]
    kind = sys.argv[2] if len(sys.argv) > 2 else "flat"
    rng = np.random.default_rng(SEED)
    os.makedirs(os.path.join(folder, "common", "raw"), exist_ok=True)
    os.makedirs(os.path.join(folder, "ui", "raw"), exist_ok=True)
    desks = [("common/raw/desk.jpg", 1920, 1080, (150, 105, 70)), ("common/desk.jpg", 3840, 2160, (95, 110, 140))]
    for path, width, height, base in desks:
        Image.fromarray(photo_like(rng, width, height, base), "RGB").save(os.path.join(folder, path), quality=90)
    index = 0
    pixels = 0
    for width, height, maker in materials(kind):
        image = Image.fromarray(maker(rng, width, height), "RGBA")
        image.save(os.path.join(folder, "ui", "raw", "material_%03d.png" % index))
        index += 1
        pixels += width * height
    with open(os.path.join(folder, "ui", "raw", "config.txt"), "wb") as config:
        config.write(b"allUI.color=ffffffFF\r\n")
    print("%s workload: %d materials, %.2f megapixels, desks 1920x1080 and 3840x2160" % (kind, index, pixels / 1e6))


if __name__ == "__main__":
    main()
