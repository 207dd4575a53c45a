"""Draws docs/what-it-does.png for the README from a run on the demo game:
the stock desk with the interface images as they ship (ui/raw/), beside the
installed desk with the images deskbake baked for it (ui/).

Usage: readme-picture.py GAME_FOLDER OUTPUT  (GAME_FOLDER after a run)
"""
import sys

from PIL import Image, ImageDraw

game, output = sys.argv[1], sys.argv[2]
materials = ["panel.png", "button.png", "icon_star.png", "Cursor.PNG"]
scale = 2  # the demo's images are small: shown at twice their size


def scene(desk_path, folder, caption):
    desk = Image.open(f"{game}/{desk_path}").convert("RGBA")
    desk = desk.resize((desk.width * scale, desk.height * scale), Image.NEAREST)
    x, y = 24, 24
    for name in materials:
        image = Image.open(f"{game}/{folder}/{name}").convert("RGBA")
        image = image.resize((image.width * scale, image.height * scale), Image.NEAREST)
        if x + image.width > desk.width - 16:
            x, y = 24, y + 220
        desk.alpha_composite(image, (x, y))
        x += image.width + 20
    framed = Image.new("RGBA", (desk.width, desk.height + 28), (255, 255, 255, 255))
    framed.paste(desk, (0, 28))
    ImageDraw.Draw(framed).text((4, 8), caption, fill=(0, 0, 0, 255))
    return framed


before = scene("common/raw/desk.jpg", "ui/raw", "stock desk, images as they ship (ui/raw/)")
after = scene("common/desk.jpg", "ui", "installed desk, images baked by deskbake (ui/)")
picture = Image.new("RGBA", (before.width + after.width + 16, before.height), (255, 255, 255, 255))
picture.paste(before, (0, 0))
picture.paste(after, (before.width + 16, 0))
picture.convert("RGB").save(output, optimize=True)
