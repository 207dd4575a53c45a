#!/usr/bin/python3
"""The same bake as deskbake, written plainly with Pillow and numpy: the
yardstick of the benchmark. Run it in a game folder.

Averages of both desks (sums start at 255, floor, cap 255), every
ui/raw/*.png re-coloured toward the installed desk by the same rule
(quotient k / D in double, times P, truncate, cap 255; alpha kept) and
saved by Pillow (zlib level 6) into ui/, then ui/config.txt.
"""
import glob
import os
import shutil

import numpy as np
from PIL import Image


def average(path):
    with Image.open(path) as image:
        pixels = np.asarray(image.convert("RGB"))
    count = pixels.shape[0] * pixels.shape[1]
    sums = pixels.reshape(-1, 3).sum(axis=0, dtype=np.uint64) + 255
    return tuple(min(int(s) // count, 255) for s in sums)


def tint_table(desk):
    r, g, b = desk
    brightness = 2 * r + g
    table = np.zeros((766, 3), np.uint8)
    if brightness == 0:
        return table
    for channel, k in enumerate(desk):
        quotient = k / brightness  # Python floats are IEEE doubles
        for level in range(766):
            table[level, channel] = min(int(quotient * level), 255)
    return table


def bake(source, destination, table):
    with Image.open(source) as image:
        mode = "RGBA" if image.mode in ("RGBA", "LA", "PA") or "transparency" in image.info else "RGB"
        pixels = np.array(image.convert(mode))
    if table is not None:
        level = 2 * pixels[..., 0].astype(np.uint16) + pixels[..., 1]
        pixels[..., :3] = table[level]
    Image.fromarray(pixels, mode).save(destination)


def colour_text(r, g, b):
    return "%xFF" % (r * 65536 + g * 256 + b)


def desk_and_table():
    """The installed desk's average, and the re-colouring table (None for the
    stock desk)."""
    raw_desk = average("common/raw/desk.jpg")
    desk = average("common/desk.jpg")
    return desk, None if raw_desk == desk else tint_table(desk)


def write_config(desk, table):
    if table is None:
        shutil.copyfile("ui/raw/config.txt", "ui/config.txt")
        return
    r, g, b = desk
    lines = [
        "gameButtonSign.color=" + colour_text(min(r + 40, 255), min(g + 40, 255), min(b + 40, 255)),
        "gameChainCheckArea.color=" + colour_text(r, g, b),
        "allUI.color=" + colour_text(r, g, b),
        "List.color=" + colour_text(r, g, b),
        "lable.color=FFFFFFFF",
        "lable.color.fadecolor=CCCCCCFF",
    ]
    with open("ui/config.txt", "wb") as config:
        config.write("".join(line + "\r\n" for line in lines).encode())


def main():
    desk, table = desk_and_table()
    for source in sorted(glob.glob("ui/raw/*.png")):
        bake(source, os.path.join("ui", os.path.basename(source)), table)
    write_config(desk, table)


if __name__ == "__main__":
    main()
