#!/usr/bin/python3
"""Writes one of the benchmark's game folders, the same bytes on every run:
two photo-like desks and the interface images of one class of art: about a
hundred flat-art RGBA images ("flat", the default), six large textured
panels ("textured"), or one of the corpus classes of CLASS_SEEDS (small
flat icons, gradients and glows, grain and noise panels, photo-like panels,
pixel art, mostly transparent art).

Usage: make_workload.py FOLDER [flat|textured|icons|glows|grain|photo|pixelart|sparse]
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


# The corpus beside the two workloads above: one game folder per class of
# art that players install. Every class draws from its own seed, so adding
# one leaves the others' bytes alone.
CLASS_SEEDS = {"icons": 11, "glows": 12, "grain": 13, "photo": 14, "pixelart": 15, "sparse": 16}


def smooth_noise(rng, width, height, cell):
    """Value noise: a coarse grid of normal values, bicubically enlarged
    (one octave of the noise textures are made of), about unit spread."""
    grid = rng.normal(0, 1, (height // cell + 2, width // cell + 2)).astype(np.float32)
    big = Image.fromarray(grid, "F").resize((grid.shape[1] * cell, grid.shape[0] * cell), Image.BICUBIC)
    return np.asarray(big, np.float32)[:height, :width]


def as_image(rgb, alpha=None):
    """Float colours (and coverage 0 to 1) to 8-bit RGB or RGBA."""
    rgb = np.clip(rgb + 0.5, 0, 255).astype(np.uint8)
    if alpha is None:
        return rgb
    rgba = np.empty(rgb.shape[:2] + (4,), np.uint8)
    rgba[..., :3] = rgb
    rgba[..., 3] = np.clip(alpha * 255 + 0.5, 0, 255).astype(np.uint8)
    return rgba


def flat_icon(rng, width, height, alpha):
    """A small hard-edged icon: a fill, an outline and a glyph of bars and a
    dot; on a transparent or a plain background."""
    y, x = np.mgrid[0:height, 0:width]
    colours = rng.integers(0, 256, (4, 3)).astype(np.float32)
    rgb = np.broadcast_to(colours[0], (height, width, 3)).copy()
    margin = int(rng.integers(1, max(2, width // 6)))
    inside = (x >= margin) & (x < width - margin) & (y >= margin) & (y < height - margin)
    border = inside & ~((x >= margin + 2) & (x < width - margin - 2) & (y >= margin + 2) & (y < height - margin - 2))
    rgb[inside] = colours[1]
    rgb[border] = colours[2]
    for _ in range(int(rng.integers(1, 4))):
        x0, y0 = rng.integers(margin + 2, max(margin + 3, width - margin - 4), 2)
        rgb[y0:y0 + max(2, height // 8), x0:x0 + max(2, width // 3)] = colours[3]
    cx, cy, r = width / 2, height / 2, width / 6
    rgb[(x - cx) ** 2 + (y - cy) ** 2 < r * r] = colours[3]
    return as_image(rgb, inside.astype(np.float32) if alpha else None)


def glow(rng, width, height):
    """A soft radial glow or drop shadow on transparency, coloured by a
    gradient."""
    y, x = np.mgrid[0:height, 0:width].astype(np.float32)
    cx, cy = width * rng.uniform(0.4, 0.6), height * rng.uniform(0.4, 0.6)
    spread = min(width, height) * rng.uniform(0.15, 0.35)
    alpha = np.exp(-((x - cx) ** 2 + (y - cy) ** 2) / (2 * spread * spread))
    inner = rng.integers(150, 256, 3).astype(np.float32)
    outer = rng.integers(0, 150, 3).astype(np.float32)
    t = np.clip(np.hypot(x - cx, y - cy) / (2 * spread), 0, 1)[..., None]
    return as_image(inner * (1 - t) + outer * t, alpha)


def gradient_background(rng, width, height, dithered):
    """A full-screen linear and radial gradient, opaque; painting programs
    dither such gradients by a level or so to hide banding."""
    y, x = np.mgrid[0:height, 0:width].astype(np.float32)
    top, bottom, light = (rng.integers(20, 230, 3).astype(np.float32) for _ in range(3))
    t = (y / height)[..., None]
    rgb = top * (1 - t) + bottom * t
    spot = np.exp(-(((x - width * 0.7) / (width * 0.3)) ** 2 + ((y - height * 0.3) / (height * 0.4)) ** 2))
    rgb += (light - rgb) * 0.5 * spot[..., None]
    if dithered:
        rgb += rng.uniform(-1, 1, rgb.shape).astype(np.float32)
    return as_image(rgb)


def glossy_button(rng, width, height):
    """A button: rounded, a vertical gradient, a gloss band and an outer glow."""
    y, _ = np.mgrid[0:height, 0:width].astype(np.float32)
    base = rng.integers(30, 200, 3).astype(np.float32)
    t = (y / height)[..., None]
    rgb = base * (1.25 - 0.5 * t)
    rgb += 60 * np.exp(-(((y - height * 0.25) / (height * 0.12)) ** 2))[..., None]
    body = coverage_of_rounded_rect(width, height, 10, height / 3)
    halo = np.clip(coverage_of_rounded_rect(width, height, 2, height / 3 + 8) * 0.35, 0, 1)
    return as_image(rgb, np.maximum(body, halo))


def holes(rng, width, height, count):
    """Coverage of a rounded panel with anti-aliased round cut-outs."""
    alpha = coverage_of_rounded_rect(width, height, 6, 32)
    for _ in range(count):
        cx, cy = rng.uniform(0.15, 0.85) * width, rng.uniform(0.15, 0.85) * height
        alpha *= 1 - coverage_of_disc(width, height, cx, cy, rng.uniform(0.03, 0.1) * height)
    return alpha


def grain_panel(rng, width, height, kind):
    """A large panel of one kind of grain or noise over a lit base colour."""
    y, x = np.mgrid[0:height, 0:width].astype(np.float32)
    base = rng.integers(50, 210, 3).astype(np.float32)
    lit = (1.1 - 0.25 * (y / height) - 0.1 * (x / width))[..., None]
    if kind == "film":  # coloured film grain
        rgb = base * lit + rng.normal(0, 10, (height, width, 3)).astype(np.float32)
    elif kind == "fine":  # faint grey grain
        rgb = base * lit + rng.normal(0, 2.5, (height, width, 1)).astype(np.float32)
    elif kind == "brushed":  # metal brushed along the rows
        streaks = np.asarray(Image.fromarray(rng.normal(0, 1, (height, width // 64 + 2)).astype(np.float32), "F")
                             .resize((width // 64 * 64 + 128, height), Image.BILINEAR), np.float32)[:, :width]
        rgb = base * lit * (1 + 0.08 * streaks)[..., None] + rng.normal(0, 2, (height, width, 1)).astype(np.float32)
    elif kind == "stone":  # octaves of value noise, then sensor-like noise
        stone = sum(smooth_noise(rng, width, height, cell) / (i + 1) for i, cell in enumerate((96, 32, 12, 4)))
        rgb = base * lit * (1 + 0.12 * stone)[..., None] + rng.normal(0, 4, (height, width, 3)).astype(np.float32)
    elif kind == "fabric":  # a woven pattern with thread noise
        weave = np.sin(x * 1.3) * np.sin(y * 1.3)
        rgb = base * lit * (1 + 0.1 * weave)[..., None] + rng.normal(0, 5, (height, width, 3)).astype(np.float32)
    else:  # "sparkle": sand-like bright specks
        specks = (rng.random((height, width)) < 0.03) * rng.uniform(20, 80, (height, width))
        rgb = base * lit + (specks.astype(np.float32) + rng.uniform(0, 8, (height, width)).astype(np.float32))[..., None]
    return rgb


def photo_panel(rng, width, height, alpha):
    """A photo-like panel (wood, stone or sky), with a vignette in alpha or opaque."""
    base = rng.integers(60, 200, 3)
    if rng.integers(0, 2):
        rgb = photo_like(rng, width, height, tuple(int(b) for b in base)).astype(np.float32)
    else:  # a sky over hills: smooth above, leafy texture below
        y, x = np.mgrid[0:height, 0:width].astype(np.float32)
        sky = np.asarray(base, np.float32) * (0.7 + 0.5 * (y / height))[..., None]
        horizon = height * (0.55 + 0.08 * smooth_noise(rng, width, 1, 128)[0])
        leaves = 90 + 40 * smooth_noise(rng, width, height, 6) + 25 * smooth_noise(rng, width, height, 2)
        ground = np.stack([leaves * 0.5, leaves, leaves * 0.35], axis=-1)
        rgb = np.where((y > horizon)[..., None], ground, sky) + rng.normal(0, 3, (height, width, 3)).astype(np.float32)
    if not alpha:
        return as_image(rgb)
    return as_image(rgb, coverage_of_rounded_rect(width, height, 12, 60))


def pixel_sprite(rng, size, scale, palette):
    """A symmetric sprite of palette colours on transparency, scaled up
    with hard pixel edges."""
    shape = smooth_noise(rng, size, size, 4)[:, :(size + 1) // 2]
    colours = rng.choice(len(palette), 4, replace=False)
    levels = np.digitize(shape, [-0.5, 0, 0.4, 0.8])  # 0 transparent, then four colours
    half = np.where(levels == 0, -1, colours[np.maximum(levels - 1, 0)])
    cells = np.concatenate([half, half[:, ::-1][:, size % 2:]], axis=1)
    rgba = np.zeros((size, size, 4), np.uint8)
    rgba[cells >= 0, :3] = palette[cells[cells >= 0]]
    rgba[cells >= 0, 3] = 255
    return np.kron(rgba, np.ones((scale, scale, 1), np.uint8))


def pixel_scene(rng, width, height, scale, palette, alpha):
    """A tile map or scene: 8 x 8 tiles drawn from a few patterns, some with
    a checkerboard dither, enlarged by a whole factor."""
    w, h = width // scale, height // scale
    tiles = np.repeat(rng.integers(0, len(palette), (6, 1, 1)), 8, axis=1).repeat(8, axis=2)
    for tile in tiles:  # a few detail pixels of a second colour
        tile[rng.random((8, 8)) < 0.12] = rng.integers(0, len(palette))
    for tile in tiles[:2]:  # dithered tiles: a checkerboard of two colours
        tile[(np.add.outer(np.arange(8), np.arange(8)) % 2) == 0] = rng.integers(0, len(palette))
    layout = rng.integers(0, len(tiles), (h // 8 + 1, w // 8 + 1))
    cells = tiles[layout].transpose(0, 2, 1, 3).reshape((h // 8 + 1) * 8, (w // 8 + 1) * 8)[:h, :w]
    rgb = palette[cells]
    if alpha:
        rgba = np.empty((h, w, 4), np.uint8)
        rgba[..., :3] = rgb
        rgba[..., 3] = np.where(cells == 0, 0, 255)
        rgb = rgba
    return np.kron(rgb, np.ones((scale, scale, 1), np.uint8))


def sparse_overlay(rng, width, height, cleared):
    """Mostly transparent art: a few small shapes and a glow on a large
    canvas. Some editors keep the colour under fully transparent pixels
    (here a gradient), others clear it."""
    y, x = np.mgrid[0:height, 0:width].astype(np.float32)
    colour = rng.integers(0, 256, 3).astype(np.float32)
    rgb = colour * (0.6 + 0.4 * (x / width))[..., None] * np.ones((1, 1, 3), np.float32)
    alpha = np.zeros((height, width), np.float32)
    for _ in range(int(rng.integers(3, 8))):
        cx, cy = rng.uniform(0.05, 0.95) * width, rng.uniform(0.05, 0.95) * height
        alpha = np.maximum(alpha, coverage_of_disc(width, height, cx, cy, rng.uniform(0.01, 0.04) * width))
    cx, cy = rng.uniform(0.2, 0.8) * width, rng.uniform(0.2, 0.8) * height
    spread = 0.05 * width
    alpha = np.maximum(alpha, np.exp(-((x - cx) ** 2 + (y - cy) ** 2) / (2 * spread * spread)) * 0.8)
    image = as_image(rgb, np.where(alpha < 0.5 / 255, 0, alpha))
    if cleared:
        image[image[..., 3] == 0, :3] = 0
    return image


def class_materials(kind, rng):
    """Every material (an RGB or RGBA array) of one class, in order."""
    if kind == "icons":  # small flat icons, half without alpha
        sizes = [16, 24, 32, 48, 64, 96]
        return [flat_icon(rng, size, size, i % 2 == 0) for i in range(150) for size in [sizes[i % len(sizes)]]]
    if kind == "glows":  # gradients and glows, small and full-screen
        return ([gradient_background(rng, 1920, 1080, dithered=i == 0) for i in range(3)]
                + [glow(rng, 256, 256) for _ in range(16)]
                + [glow(rng, 1024, 512) for _ in range(2)]
                + [glossy_button(rng, 512, 128) for _ in range(8)])
    if kind == "grain":  # large panels of grain and noise; holes in half of them
        panels = []
        for i, grain in enumerate(["film", "fine", "brushed", "stone", "fabric", "sparkle"]):
            rgb = grain_panel(rng, 1600, 1000, grain)
            panels.append(as_image(rgb, holes(rng, 1600, 1000, 4) if i % 2 == 0 else None))
        return panels
    if kind == "photo":  # photo-like panels, opaque and with a vignette
        return [photo_panel(rng, 1600, 1000, alpha=i % 2 == 1) for i in range(4)]
    if kind == "pixelart":  # sprites, tile maps and scenes at whole scales
        palette = rng.integers(0, 256, (16, 3)).astype(np.uint8)
        return ([pixel_sprite(rng, [16, 24, 32][i % 3], [4, 6, 8][i % 3], palette) for i in range(40)]
                + [pixel_scene(rng, 1024, 1024, 4, palette, alpha=i % 2 == 1) for i in range(4)]
                + [pixel_scene(rng, 1280, 720, 2, palette, alpha=False) for _ in range(2)])
    # "sparse": overlays that are mostly transparent
    return ([sparse_overlay(rng, 1920, 1080, cleared=i % 2 == 0) for i in range(6)]
            + [sparse_overlay(rng, 256, 256, cleared=i % 2 == 0) for i in range(20)])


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
    if kind in CLASS_SEEDS:
        arrays = class_materials(kind, np.random.default_rng(CLASS_SEEDS[kind]))
    else:
        arrays = (maker(rng, width, height) for width, height, maker in materials(kind))
    index = 0
    pixels = 0
    for array in arrays:
        image = Image.fromarray(array, "RGBA" if array.shape[2] == 4 else "RGB")
        image.save(os.path.join(folder, "ui", "raw", "material_%03d.png" % index))
        index += 1
        pixels += image.width * image.height
    with open(os.path.join(folder, "ui", "raw", "config.txt"), "wb") as config:
        config.write(b"allUI.color=ffffffFF\r\n")
    print("%s workload: %d materials, %.2f megapixels, desks 1920x1080 and 3840x2160" % (kind, index, pixels / 1e6))


if __name__ == "__main__":
    main()
