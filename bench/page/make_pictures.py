#!/usr/bin/env python3
"""Makes the pictures a benchmark book frames in its panels: drawn artwork (shaded shapes
with ink outlines, a tone area or two, line work, sometimes a colour wash), JPEG quality 85,
seeded, so the same files every time.

  make_pictures.py DIR COUNT [WIDTH=2480] [HEIGHT=3508]
"""
import os
import random
import sys

from PIL import Image, ImageDraw


def draw_picture(w, h, seed):
    rnd = random.Random(seed)
    im = Image.new("RGB", (w, h), (255, 255, 255))
    d = ImageDraw.Draw(im)
    for _ in range(rnd.randrange(8, 14)):  # shaded shapes
        x0, y0 = rnd.randrange(0, w), rnd.randrange(0, h)
        r = rnd.randrange(w // 10, w // 3)
        g = rnd.choice([235, 215, 190, 160])
        d.ellipse([x0 - r, y0 - r, x0 + r, y0 + r], fill=(g, g, g), outline=(0, 0, 0), width=rnd.randrange(3, 9))
    for _ in range(rnd.randrange(1, 3)):  # tone dots
        x, y = rnd.randrange(0, max(1, w - 400)), rnd.randrange(0, max(1, h - 400))
        pw, ph = rnd.randrange(300, 1200), rnd.randrange(300, 1200)
        step = rnd.choice([8, 10, 12])
        for ty in range(y, min(h, y + ph), step):
            for tx in range(x, min(w, x + pw), step):
                d.ellipse([tx, ty, tx + 3, ty + 3], fill=(40, 40, 40))
    for _ in range(rnd.randrange(150, 250)):  # line work
        x0, y0 = rnd.randrange(0, w), rnd.randrange(0, h)
        d.line([x0, y0, x0 + rnd.randrange(-300, 300), y0 + rnd.randrange(-300, 300)],
               fill=(0, 0, 0), width=rnd.randrange(1, 6))
    if rnd.random() < 0.5:  # a colour wash
        c = tuple(rnd.randrange(256) for _ in range(3))
        d.ellipse([w // 4, h // 4, w // 2, h // 2], fill=c)
    return im


def main():
    out, count = sys.argv[1], int(sys.argv[2])
    w = int(sys.argv[3]) if len(sys.argv) > 3 else 2480
    h = int(sys.argv[4]) if len(sys.argv) > 4 else 3508
    os.makedirs(out, exist_ok=True)
    for i in range(count):
        name = os.path.join(out, f"pic{i:02d}.jpg")
        if not os.path.exists(name):
            draw_picture(w, h, i).save(name, quality=85)


main()
