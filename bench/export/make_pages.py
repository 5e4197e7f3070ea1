#!/usr/bin/env python3
"""Makes benchmark input pages that look like rendered comic pages: white
paper, framed panels, grey fills and tone dots, line work and a little grain.

  make_pages.py jpeg DIR COUNT   2480 x 3508 JPEG pages (quality 92)
  make_pages.py png DIR COUNT    800 x 12000 RGBA PNG pages
"""
import os
import random
import sys

from PIL import Image, ImageDraw


def draw_page(w, h, seed, mode):
    rnd = random.Random(seed)
    im = Image.new(mode, (w, h), (255, 255, 255, 255) if mode == "RGBA" else (255, 255, 255))
    d = ImageDraw.Draw(im)
    y = rnd.randrange(20, 60)
    while y < h - 200:
        ph = rnd.randrange(h // 12, h // 4) if h < 5000 else rnd.randrange(600, 2200)
        ph = min(ph, h - 40 - y)
        x = rnd.randrange(20, 60)
        while x < w - 150:
            pw = min(rnd.randrange(w // 4, w), w - 30 - x)
            grey = rnd.choice([255, 255, 240, 220, 200])
            d.rectangle([x, y, x + pw, y + ph], fill=(grey, grey, grey), outline=(0, 0, 0), width=6)
            if rnd.random() < 0.5:  # tone dots
                step = rnd.choice([8, 10, 12])
                for ty in range(y + 10, y + ph // 2, step):
                    for tx in range(x + 10, x + pw - 10, step):
                        d.ellipse([tx, ty, tx + 3, ty + 3], fill=(40, 40, 40))
            for _ in range(rnd.randrange(30, 120)):  # line work
                x0, y0 = rnd.randrange(x, x + pw), rnd.randrange(y, y + ph)
                d.line([x0, y0, x0 + rnd.randrange(-150, 150), y0 + rnd.randrange(-150, 150)],
                       fill=(0, 0, 0), width=rnd.randrange(1, 5))
            if rnd.random() < 0.4:  # a coloured wash
                c = tuple(rnd.randrange(256) for _ in range(3))
                d.ellipse([x + 20, y + 20, x + pw // 2, y + ph // 2], fill=c)
            x += pw + rnd.randrange(15, 40)
        y += ph + rnd.randrange(20, 60)
    grain = Image.effect_noise((w, h), 12).convert(mode)
    return Image.blend(im, grain, 0.03)


def main():
    kind, out, count = sys.argv[1], sys.argv[2], int(sys.argv[3])
    os.makedirs(out, exist_ok=True)
    distinct = 8
    for i in range(count):
        name = os.path.join(out, f"p{i:03d}.{'jpg' if kind == 'jpeg' else 'png'}")
        if os.path.exists(name):
            continue
        if i < distinct:
            if kind == "jpeg":
                draw_page(2480, 3508, i, "RGB").save(name, quality=92)
            else:
                draw_page(800, 12000, i, "RGBA").save(name)
        else:
            src = os.path.join(out, f"p{i % distinct:03d}.{'jpg' if kind == 'jpeg' else 'png'}")
            with open(src, "rb") as a, open(name, "wb") as b:
                b.write(a.read())


main()
