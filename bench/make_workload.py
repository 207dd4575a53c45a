#!/usr/bin/python3
"""Writes one of the benchmark's game folders, the same bytes on every run:
two photo-like desks and the interface images of one class of art: about a
hundred flat-art RGBA images ("flat", the default), six large textured
panels ("textured"), or one of the corpus classes of CLASS_SEEDS (small
flat icons, gradients and glows, grain and noise panels, photo-like panels,
pixel art, mostly transparent art, thousands of tiny sprites and animation
frames in the PNG kinds games ship, or a folder shaped as a released game's:
thousands of tiny files and a long tail of larger panels, sheets, strips
and backgrounds that hold most of the pixels).

Usage: make_workload.py FOLDER [flat|textured|icons|glows|grain|photo|pixelart|sparse|tiny|game]
"""
import os
import struct
import sys
import zlib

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
CLASS_SEEDS = {"icons": 11, "glows": 12, "grain": 13, "photo": 14, "pixelart": 15, "sparse": 16, "tiny": 17,
               "game": 18}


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


# The tiny class: sprites and animation frames as games ship them, in every
# PNG kind the tool meets there. Pillow writes neither 16-bit RGBA nor
# interlaced files, so these go through the small encoder below.
ADAM7 = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]
CHANNELS = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}


def packed_rows(samples, depth):
    """The rows of an (height, width, channels) array as PNG stores them,
    before filtering: 16-bit samples big-endian, palette indices of fewer
    than 8 bits packed from the high bits."""
    height, width, channels = samples.shape
    if depth == 16:
        return samples.astype(">u2").view(np.uint8).reshape(height, width * channels * 2)
    if depth == 8:
        return samples.astype(np.uint8).reshape(height, width * channels)
    per_byte = 8 // depth
    indices = np.zeros((height, -(-width // per_byte) * per_byte), np.uint8)
    indices[:, :width] = samples[..., 0]
    indices = indices.reshape(height, -1, per_byte)
    rows = np.zeros(indices.shape[:2], np.uint8)
    for i in range(per_byte):
        rows |= indices[..., i] << np.uint8(8 - depth * (i + 1))
    return rows


def filtered_rows(rows, step, adaptive):
    """Each row behind its filter type: no filter, or on each row the filter
    with the smallest sum of magnitudes (as most encoders do)."""
    height = rows.shape[0]
    if not adaptive:
        return np.concatenate([np.zeros((height, 1), np.uint8), rows], axis=1)
    x = rows.astype(np.int16)
    a = np.zeros_like(x)
    a[:, step:] = x[:, :-step]
    b = np.zeros_like(x)
    b[1:] = x[:-1]
    c = np.zeros_like(x)
    c[1:, step:] = x[:-1, :-step]
    p = a + b - c
    pa, pb, pc = np.abs(p - a), np.abs(p - b), np.abs(p - c)
    paeth = np.where((pa <= pb) & (pa <= pc), a, np.where(pb <= pc, b, c))
    candidates = np.stack([x, x - a, x - b, x - (a + b) // 2, x - paeth]) & 0xFF
    choice = np.minimum(candidates, 256 - candidates).sum(axis=2).argmin(axis=0)
    chosen = candidates[choice, np.arange(height)].astype(np.uint8)
    return np.concatenate([choice[:, None].astype(np.uint8), chosen], axis=1)


def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def png_bytes(samples, colour_type, depth, palette=None, alphas=None, interlaced=False):
    """A PNG of samples (height, width, channels); palette (n, 3) and alphas
    (the tRNS entries) for colour type 3."""
    height, width = samples.shape[:2]
    step = max(1, CHANNELS[colour_type] * depth // 8)
    adaptive = colour_type != 3  # palette images unfiltered, as libpng writes them
    passes = [samples[y0::dy, x0::dx] for x0, y0, dx, dy in ADAM7] if interlaced else [samples]
    data = b"".join(filtered_rows(packed_rows(part, depth), step, adaptive).tobytes()
                    for part in passes if part.size)
    chunks = [png_chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, depth, colour_type, 0, 0, int(interlaced)))]
    if palette is not None:
        chunks.append(png_chunk(b"PLTE", palette.astype(np.uint8).tobytes()))
    if alphas is not None:
        chunks.append(png_chunk(b"tRNS", alphas.astype(np.uint8).tobytes()))
    chunks.append(png_chunk(b"IDAT", zlib.compress(data, 9 if colour_type == 3 else 6)))
    chunks.append(png_chunk(b"IEND", b""))
    return b"\x89PNG\r\n\x1a\n" + b"".join(chunks)


def coverage_of_capsule(x, y, x0, y0, x1, y1, r):
    """Anti-aliased coverage of a thick line with round ends (a limb)."""
    dx, dy = x1 - x0, y1 - y0
    t = np.clip(((x - x0) * dx + (y - y0) * dy) / max(dx * dx + dy * dy, 1e-6), 0, 1)
    return np.clip(r - np.hypot(x - x0 - t * dx, y - y0 - t * dy) + 0.5, 0, 1)


def effect_frame(width, height, phase, inner, outer, rays):
    """One frame of a spell or spark effect: a pulsing core and turning rays,
    soft edges on transparency. Float colours and coverage 0 to 1."""
    y, x = np.mgrid[0:height, 0:width].astype(np.float32) + 0.5
    u, v = (x - width / 2) / (width / 2), (y - height / 2) / (height / 2)
    r = np.hypot(u, v)
    size = 0.35 + 0.45 * np.sin(np.pi * phase)
    core = np.exp(-(r / (0.45 * size)) ** 2)
    ray = np.maximum(np.cos(rays * np.arctan2(v, u) + 2 * np.pi * phase), 0) ** 6 * np.clip(1 - r / (size + 0.3), 0, 1)
    alpha = np.clip(core + 0.7 * ray, 0, 1) * min(1.0, 1.6 * np.sin(np.pi * phase) + 0.2)
    t = np.clip(r / (size + 0.3), 0, 1)[..., None]
    return inner * (1 - t) + outer * t, alpha


def walker_frame(width, height, phase, colours):
    """One frame of a walking character: a head, a body and two swinging
    legs, anti-aliased and lit from the left, on transparency."""
    y, x = np.mgrid[0:height, 0:width].astype(np.float32) + 0.5
    s = min(width, height)
    cx = width / 2
    bob = 0.04 * height * np.sin(4 * np.pi * phase)
    swing = 0.5 * np.sin(2 * np.pi * phase)
    hip = 0.62 * height + bob
    parts = [
        (coverage_of_disc(width, height, cx, 0.24 * height + bob, 0.14 * s), colours[0]),
        (coverage_of_capsule(x, y, cx, 0.38 * height + bob, cx, hip, 0.15 * s), colours[1]),
    ]
    for side in (-1, 1):
        foot_x = cx + side * 0.28 * height * np.sin(swing * side)
        foot_y = hip + 0.28 * height * np.cos(swing)
        parts.append((coverage_of_capsule(x, y, cx, hip, foot_x, foot_y, 0.06 * s), colours[2]))
    rgb = np.zeros((height, width, 3), np.float32)
    alpha = np.zeros((height, width), np.float32)
    for coverage, colour in parts:
        rgb = rgb * (1 - coverage[..., None]) + colour * coverage[..., None]
        alpha = np.maximum(alpha, coverage)
    rgb *= (1.15 - 0.3 * x / width)[..., None]
    return rgb, alpha


def rgba_levels(rgb, alpha, top):
    """Float colours and coverage to integer samples 0..top (255 or 65535),
    the colour cleared where nothing covers."""
    rgba = np.empty(alpha.shape + (4,), np.float64)
    rgba[..., :3] = np.clip(rgb, 0, 255) * (top / 255)
    rgba[..., 3] = np.clip(alpha, 0, 1) * top
    rgba = np.floor(rgba + 0.5).astype(np.uint16 if top > 255 else np.uint8)
    rgba[rgba[..., 3] == 0] = 0
    return rgba


def sprite_indices(rng, width, height, colours, scale):
    """Pixel art: a symmetric blob of colour levels with a dark outline, on
    index 0 (transparent), drawn at a whole scale."""
    w, h = -(-width // scale), -(-height // scale)
    shape = smooth_noise(rng, w, h, 4) - 0.6 * np.hypot(*np.mgrid[-1:1:h * 1j, -1:1:w * 1j])
    half = np.digitize(shape[:, :(w + 1) // 2], np.linspace(-0.1, 0.9, colours))  # 0 nothing, then colours
    cells = np.concatenate([half, half[:, ::-1][:, w % 2:]], axis=1)
    filled = cells > 0
    near = np.zeros_like(filled)
    near[1:] |= filled[:-1]
    near[:-1] |= filled[1:]
    near[:, 1:] |= filled[:, :-1]
    near[:, :-1] |= filled[:, 1:]
    cells[near & ~filled] = colours + 1  # the outline's index
    return np.kron(cells, np.ones((scale, scale), np.int64))[:height, :width].astype(np.uint8)


def tile_indices(rng, size, colours):
    """An opaque terrain tile: a ramp of colours over value noise, with
    specks of the darkest and lightest."""
    noise = smooth_noise(rng, size, size, 8) + 0.35 * rng.normal(0, 1, (size, size))
    cells = np.digitize(noise, np.linspace(-1, 1, colours - 1))
    specks = rng.random((size, size))
    cells[specks < 0.02] = 0
    cells[specks > 0.98] = colours - 1
    return cells.astype(np.uint8)


def quantised(rgba):
    """An anti-aliased 8-bit RGBA image as a palette of at most 256 colours
    with alphas, as palette-reducing tools write game art: (indices,
    palette, alphas), the entries with alpha below 255 first."""
    for shift in range(1, 8):
        coarse = (rgba >> shift << shift) | (1 << shift >> 1)
        coarse[rgba[..., 3] == 255, 3] = 255
        coarse[rgba[..., 3] == 0] = 0
        entries, indices = np.unique(np.ascontiguousarray(coarse).view(">u4").reshape(-1), return_inverse=True)
        if len(entries) <= 256:
            break
    entries = entries.astype(">u4").view(np.uint8).reshape(-1, 4)
    order = np.argsort(entries[:, 3] == 255, kind="stable")
    rank = np.empty_like(order)
    rank[order] = np.arange(len(order))
    entries = entries[order]
    translucent = int((entries[:, 3] < 255).sum())
    return (rank[indices].reshape(rgba.shape[:2]).astype(np.uint8), entries[:, :3],
            entries[:translucent, 3] if translucent else None)


def palette_depth(count):
    return 1 if count <= 2 else 2 if count <= 4 else 4 if count <= 16 else 8


def tiny_size(rng):
    """16 to 96 pixels a side, most of them small: about 40 x 30 at the median."""
    width = int(round(16 * 6 ** rng.random()))
    height = int(np.clip(round(width * np.exp(rng.uniform(np.log(0.55), np.log(1.2)))), 16, 96))
    return width, height


def tiny_group(rng, kind):
    """The files of one group of the tiny class, an animation or a single
    image: a list of (samples, colour type, bit depth, palette, alphas)."""
    frames = int(rng.integers(6, 19))
    width, height = tiny_size(rng)
    colours = rng.integers(30, 256, (3, 3)).astype(np.float32)
    phases = (np.arange(frames) + 0.5) / frames
    if kind in ("effect16", "effect8", "effect-palette"):
        rays = int(rng.integers(3, 9))
        drawn = [effect_frame(width, height, phase, colours[0], colours[1], rays) for phase in phases]
    elif kind in ("walker16", "walker8", "walker-palette"):
        drawn = [walker_frame(width, height, phase, colours) for phase in phases]
    if kind == "effect16":  # rendered at 16 bits: every sample its own low byte
        return [(rgba_levels(rgb, alpha, 65535), 6, 16, None, None) for rgb, alpha in drawn]
    if kind == "walker16":  # 8-bit art saved at 16 bits (each sample times 257)
        return [(rgba_levels(rgb, alpha, 255).astype(np.uint16) * 257, 6, 16, None, None) for rgb, alpha in drawn]
    if kind in ("effect8", "walker8"):
        return [(rgba_levels(rgb, alpha, 255), 6, 8, None, None) for rgb, alpha in drawn]
    if kind in ("effect-palette", "walker-palette"):
        files = []
        for rgb, alpha in drawn:
            indices, palette, alphas = quantised(rgba_levels(rgb, alpha, 255))
            files.append((indices[..., None], 3, palette_depth(len(palette)), palette, alphas))
        return files
    if kind == "sprite-palette":  # pixel art, index 0 transparent
        count = int(rng.integers(2, 14))
        palette = rng.integers(0, 256, (count + 2, 3))
        palette[count + 1] = palette[count + 1] // 5  # the dark outline
        indices = sprite_indices(rng, width, height, count, int(rng.choice([1, 1, 2, 3])))
        return [(indices[..., None], 3, 8 if rng.integers(0, 3) == 0 else palette_depth(count + 2), palette,
                 np.array([0], np.uint8))]
    if kind == "tile-palette":  # opaque, no tRNS
        size = int(rng.choice([16, 16, 24, 32, 32, 48]))
        count = int(rng.integers(3, 33))
        ramp = np.linspace(0, 1, count)[:, None]
        palette = np.clip(colours[0] * (0.3 + 0.7 * ramp) + colours[1] * 0.3 * ramp, 0, 255).astype(np.uint8)
        return [(tile_indices(rng, size, count)[..., None], 3, palette_depth(count), palette, None)]
    if kind == "grey-alpha":  # shadows, glyph masks and light maps
        y, x = np.mgrid[0:height, 0:width].astype(np.float32) + 0.5
        what = rng.integers(0, 3)
        if what == 0:  # a soft shadow under a character
            alpha = 0.6 * np.clip(1 - np.hypot((x - width / 2) / (0.45 * width), (y - height / 2) / (0.3 * height)),
                                  0, 1) ** 1.5
            grey = np.zeros_like(alpha)
        elif what == 1:  # a white glyph of strokes
            alpha = np.zeros_like(x)
            for _ in range(int(rng.integers(2, 5))):
                x0, x1 = rng.uniform(0.15, 0.85, 2) * width
                y0, y1 = rng.uniform(0.15, 0.85, 2) * height
                alpha = np.maximum(alpha, coverage_of_capsule(x, y, x0, y0, x1, y1, 0.07 * min(width, height)))
            grey = np.full_like(alpha, 255)
        else:  # a light: bright in the middle, fading out
            r = np.hypot(x - width / 2, y - height / 2) / (0.5 * min(width, height))
            alpha = np.clip(1 - r, 0, 1)
            grey = 255 * np.clip(1.2 - r, 0, 1)
        la = np.empty((height, width, 2), np.uint8)
        la[..., 0] = np.clip(grey + 0.5, 0, 255)
        la[..., 1] = np.clip(alpha * 255 + 0.5, 0, 255)
        return [(la, 4, 8, None, None)]
    # "ui": an interface bit in 8-bit RGBA
    return [(interface_image(rng, width, height), 6, 8, None, None)]


# (kind, groups): about 4,000 files, 30% 16-bit RGBA frames, a quarter 8-bit
# RGBA, a fifth palette with tRNS, a tenth opaque palette tiles, an eighth
# grey with alpha.
TINY_GROUPS = [("effect16", 50), ("walker16", 50), ("effect8", 20), ("walker8", 20), ("ui", 540),
               ("effect-palette", 15), ("walker-palette", 15), ("sprite-palette", 400), ("tile-palette", 400),
               ("grey-alpha", 480)]
TINY_INTERLACED = 0.03


def tiny_files(rng):
    """Every file of the tiny class, in order, as PNG bytes; the groups in a
    shuffled order, so kinds and sizes are mixed through the folder."""
    plan = [kind for kind, groups in TINY_GROUPS for _ in range(groups)]
    for index in rng.permutation(len(plan)):
        for samples, colour_type, depth, palette, alphas in tiny_group(rng, plan[index]):
            interlaced = rng.random() < TINY_INTERLACED
            yield samples.shape[1] * samples.shape[0], png_bytes(samples, colour_type, depth, palette, alphas,
                                                                 interlaced)


# The game class: one folder shaped as a released game ships its interface
# art. Most files are tiny sprites and frames (the tiny class's kinds), but
# the pixels sit in a long tail: a few hundred panels, portraits and icons
# sheets of 256 to 1024 pixels a side, and a few dozen larger sheets, strips
# of animation frames, font sheets and full-screen backgrounds.
GAME_SMALL_GROUPS = [("effect16", 40), ("walker16", 40), ("effect8", 20), ("walker8", 20), ("ui", 700),
                     ("effect-palette", 15), ("walker-palette", 15), ("sprite-palette", 380),
                     ("tile-palette", 330), ("grey-alpha", 420)]
GAME_MEDIUM_COUNT = 180
# (width, height, kind): strips of frames, font sheets, atlases, backgrounds.
GAME_LARGE = ([(1963, 181, "strip"), (1600, 200, "strip"), (2048, 128, "strip"), (1440, 240, "strip"),
               (1963, 181, "strip"), (1200, 150, "strip")]
              + [(1024, 914, "font"), (1024, 1024, "font"), (512, 1024, "font"), (2048, 512, "font")]
              + [(2048, 1024, "atlas"), (1024, 2048, "atlas")]
              + [(640, 480, "menu"), (800, 600, "menu"), (1024, 768, "menu"), (640, 480, "menu"),
                 (1280, 720, "menu"), (800, 600, "menu")]
              + [(1920, 1080, "photo"), (1280, 720, "photo"), (1600, 900, "photo"), (1024, 768, "photo")]
              + [(1920, 1080, "painted"), (1280, 720, "painted"), (1024, 768, "painted"), (800, 600, "painted")]
              + [(1920, 1080, "dithered"), (1366, 768, "dithered"), (640, 480, "dithered")])


def painted(rng, width, height):
    """Painted art (a portrait, a scene): soft colour fields of a few
    octaves of value noise, broad brush strokes and a little canvas grain."""
    palette = rng.integers(20, 235, (3, 3)).astype(np.float32)
    t = np.clip(0.5 + 0.35 * smooth_noise(rng, width, height, max(8, min(width, height) // 6)), 0, 1)[..., None]
    u = np.clip(0.5 + 0.3 * smooth_noise(rng, width, height, max(4, min(width, height) // 20)), 0, 1)[..., None]
    rgb = palette[0] * (1 - t) + palette[1] * t
    rgb = rgb * (1 - 0.35 * u) + palette[2] * 0.35 * u
    return rgb + rng.normal(0, 1.5, (height, width, 1)).astype(np.float32)


def glyph_sheet(rng, width, height, cell):
    """A font sheet: anti-aliased glyphs of two to four strokes, one per
    cell, white on transparency (coverage only)."""
    alpha = np.zeros((height, width), np.float32)
    y, x = np.mgrid[0:cell, 0:cell].astype(np.float32) + 0.5
    for top in range(0, height - cell + 1, cell):
        for left in range(0, width - cell + 1, cell):
            glyph = np.zeros((cell, cell), np.float32)
            for _ in range(int(rng.integers(2, 5))):
                x0, x1 = rng.uniform(0.2, 0.8, 2) * cell
                y0, y1 = rng.uniform(0.15, 0.85, 2) * cell
                glyph = np.maximum(glyph, coverage_of_capsule(x, y, x0, y0, x1, y1, 0.06 * cell))
            alpha[top:top + cell, left:left + cell] = glyph
    return alpha


def frame_strip(rng, width, height):
    """Frames of one animation side by side, as sprite strips are saved."""
    frames = max(1, width // height)
    frame_width = width // frames
    colours = rng.integers(30, 256, (3, 3)).astype(np.float32)
    rgb = np.zeros((height, width, 3), np.float32)
    alpha = np.zeros((height, width), np.float32)
    effect = rng.integers(0, 2)
    rays = int(rng.integers(3, 9))
    for i in range(frames):
        phase = (i + 0.5) / frames
        if effect:
            part_rgb, part_alpha = effect_frame(frame_width, height, phase, colours[0], colours[1], rays)
        else:
            part_rgb, part_alpha = walker_frame(frame_width, height, phase, colours)
        rgb[:, i * frame_width:(i + 1) * frame_width] = part_rgb
        alpha[:, i * frame_width:(i + 1) * frame_width] = part_alpha
    return rgba_levels(rgb, alpha, 255)


def atlas(rng, width, height):
    """A texture atlas: interface pieces and icons packed on transparency."""
    rgba = np.zeros((height, width, 4), np.uint8)
    top = 0
    while top < height:
        row = int(rng.choice([32, 48, 64, 96, 128]))
        left = 0
        while left < width and top + row <= height:
            size = int(rng.integers(row // 2, row + 1))
            if left + size > width:
                break
            piece = interface_image(rng, size, row) if rng.integers(0, 2) else flat_icon(rng, size, row, True)
            rgba[top:top + row, left:left + size] = piece
            left += size + int(rng.integers(0, 4))
        top += row + int(rng.integers(0, 4))
    return rgba


def dithered(rng, width, height):
    """A gradient dithered by an ordered 4 x 4 pattern down to a few levels a
    channel, as old palettes and retro styles draw them."""
    y, x = np.mgrid[0:height, 0:width].astype(np.float32)
    a, b = rng.integers(0, 256, (2, 3)).astype(np.float32)
    t = np.clip((x / width * 0.6 + y / height * 0.4), 0, 1)[..., None]
    rgb = a * (1 - t) + b * t
    bayer = np.array([[0, 8, 2, 10], [12, 4, 14, 6], [3, 11, 1, 9], [15, 7, 13, 5]], np.float32) / 16 - 0.5
    step = 256 / int(rng.choice([4, 6, 8]))
    threshold = np.tile(bayer, (height // 4 + 1, width // 4 + 1))[:height, :width, None]
    return np.clip(np.floor(rgb / step + 0.5 + threshold) * step, 0, 255)


def medium_size(rng):
    """256 to 1024 a side, most near the low end."""
    return tuple(int(256 * 4 ** (rng.random() ** 8)) for _ in range(2))


def game_image(rng, kind, width, height):
    """One image of the game class as (samples, colour type, bit depth,
    palette, alphas), or an 8-bit RGB or RGBA array for Pillow to save."""
    if kind == "ui":
        return interface_image(rng, width, height)
    if kind == "ui-palette":
        indices, palette, alphas = quantised(interface_image(rng, width, height))
        return indices[..., None], 3, 8, palette, alphas
    if kind == "portrait":  # painted, in a rounded frame
        return as_image(painted(rng, width, height), coverage_of_rounded_rect(width, height, 4, 24))
    if kind == "portrait16":  # painted, saved at 16 bits
        rgb = painted(rng, width, height)
        return rgba_levels(rgb, coverage_of_rounded_rect(width, height, 4, 24), 65535), 6, 16, None, None
    if kind == "glow":
        return glow(rng, width, height)
    if kind == "shadow":  # a soft grey shadow or light with alpha
        y, x = np.mgrid[0:height, 0:width].astype(np.float32) + 0.5
        r = np.hypot((x - width / 2) / (0.45 * width), (y - height / 2) / (0.35 * height))
        la = np.empty((height, width, 2), np.uint8)
        la[..., 0] = int(rng.choice([0, 255]))
        la[..., 1] = np.clip(170 * np.clip(1 - r, 0, 1) ** 1.5 + 0.5, 0, 255)
        return la, 4, 8, None, None
    if kind == "dithered":
        return as_image(dithered(rng, width, height))
    if kind == "photo":
        return photo_panel(rng, width, height, alpha=False)
    if kind == "painted":
        return as_image(painted(rng, width, height))
    if kind == "menu":  # a menu background: a flat panel, opaque
        return interface_image(rng, width, height)[..., :3]
    if kind == "strip":
        return frame_strip(rng, width, height)
    if kind == "font":
        alpha = glyph_sheet(rng, width, height, int(rng.choice([32, 48, 64])))
        la = np.empty((height, width, 2), np.uint8)
        la[..., 0] = 255
        la[..., 1] = np.clip(alpha * 255 + 0.5, 0, 255)
        if rng.integers(0, 2):  # half as grey with alpha, half as white RGBA
            return la, 4, 8, None, None
        return as_image(np.full((height, width, 3), 255, np.float32), alpha)
    return atlas(rng, width, height)


# The medium band's kinds, in turn: flat interface panels (some reduced to a
# palette), painted portraits (one in twelve at 16 bits), glows, shadows,
# dithered panels and photo-like pictures.
GAME_MEDIUM_KINDS = ["ui", "ui", "portrait", "ui-palette", "glow", "ui", "portrait", "shadow", "dithered",
                     "ui", "photo", "portrait16"]


def game_files(rng):
    """Every file of the game class as (pixels, PNG bytes or an array for
    Pillow), the small, medium and large ones shuffled through the folder."""
    plan = [("small", kind) for kind, groups in GAME_SMALL_GROUPS for _ in range(groups)]
    plan += [("medium", GAME_MEDIUM_KINDS[i % len(GAME_MEDIUM_KINDS)]) for i in range(GAME_MEDIUM_COUNT)]
    plan += [("large", index) for index in range(len(GAME_LARGE))]
    for index in rng.permutation(len(plan)):
        band, what = plan[int(index)]
        if band == "small":
            for samples, colour_type, depth, palette, alphas in tiny_group(rng, what):
                interlaced = rng.random() < TINY_INTERLACED
                yield samples.shape[1] * samples.shape[0], png_bytes(samples, colour_type, depth, palette, alphas,
                                                                     interlaced)
            continue
        if band == "medium":
            width, height = medium_size(rng)
            image = game_image(rng, what, width, height)
        else:
            width, height, kind = GAME_LARGE[what]
            image = game_image(rng, kind, width, height)
        if isinstance(image, tuple):
            yield width * height, png_bytes(*image)
        else:
            yield width * height, image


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


def write_config(folder):
    with open(os.path.join(folder, "ui", "raw", "config.txt"), "wb") as config:
        config.write(b"allUI.color=ffffffFF\r\n")


def main():
    folder = sys.argv[1]
    kind = sys.argv[2] if len(sys.argv) > 2 else "flat"
    rng = np.random.default_rng(SEED)
    os.makedirs(os.path.join(folder, "common", "raw"), exist_ok=True)
    os.makedirs(os.path.join(folder, "ui", "raw"), exist_ok=True)
    desks = [("common/raw/desk.jpg", 1920, 1080, (150, 105, 70)), ("common/desk.jpg", 3840, 2160, (95, 110, 140))]
    for path, width, height, base in desks:
        Image.fromarray(photo_like(rng, width, height, base), "RGB").save(os.path.join(folder, path), quality=90)
    if kind in ("tiny", "game"):
        index = pixels = size = 0
        files = tiny_files if kind == "tiny" else game_files
        for count, data in files(np.random.default_rng(CLASS_SEEDS[kind])):
            path = os.path.join(folder, "ui", "raw", "material_%04d.png" % index)
            if isinstance(data, np.ndarray):
                Image.fromarray(data, "RGBA" if data.shape[2] == 4 else "RGB").save(path)
            else:
                with open(path, "wb") as out:
                    out.write(data)
            index += 1
            pixels += count
            size += os.path.getsize(path)
        write_config(folder)
        print("%s workload: %d materials, %.2f megapixels, %.2f MB of PNG, desks 1920x1080 and 3840x2160" % (
            kind, index, pixels / 1e6, size / 1e6))
        return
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
    write_config(folder)
    print("%s workload: %d materials, %.2f megapixels, desks 1920x1080 and 3840x2160" % (kind, index, pixels / 1e6))


if __name__ == "__main__":
    main()
