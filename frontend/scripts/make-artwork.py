#!/usr/bin/env python3
"""Draws the page's own artwork: logo, page icon and product pictures.

Run by hand when the artwork changes (needs `cwebp` from Debian's `webp`);
the build only copies the files it wrote into public/.
"""
import base64
import math
import os
import struct
import subprocess
import sys
import tempfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
PUBLIC = os.path.join(HERE, '..', 'public')


class Canvas:
    def __init__(self, w, h, bg=(0, 0, 0, 0)):
        self.w, self.h = w, h
        self.rows = [bytearray(bytes(bg) * w) for _ in range(h)]

    def span(self, y, x0, x1, c):
        if y < 0 or y >= self.h:
            return
        x0, x1 = max(0, int(round(x0))), min(self.w, int(round(x1)))
        if x1 > x0:
            self.rows[y][x0 * 4:x1 * 4] = bytes(c) * (x1 - x0)

    def ellipse(self, cx, cy, rx, ry, c):
        for y in range(int(cy - ry), int(cy + ry) + 1):
            t = (y + 0.5 - cy) / ry
            if abs(t) <= 1:
                dx = rx * math.sqrt(1 - t * t)
                self.span(y, cx - dx, cx + dx, c)

    def rect(self, x0, y0, x1, y1, c, r=0):
        for y in range(int(y0), int(y1)):
            inset = 0
            if r:
                dy = max(y0 + r - (y + 0.5), (y + 0.5) - (y1 - r), 0)
                inset = r - math.sqrt(max(0, r * r - dy * dy)) if dy else 0
            self.span(y, x0 + inset, x1 - inset, c)

    def polygon(self, pts, c):
        ys = [p[1] for p in pts]
        for y in range(int(min(ys)), int(max(ys)) + 1):
            yc = y + 0.5
            xs = []
            for (xa, ya), (xb, yb) in zip(pts, pts[1:] + pts[:1]):
                if (ya <= yc < yb) or (yb <= yc < ya):
                    xs.append(xa + (yc - ya) * (xb - xa) / (yb - ya))
            xs.sort()
            for a, b in zip(xs[0::2], xs[1::2]):
                self.span(y, a, b, c)

    def png(self, rgb=False):
        raw = bytearray()
        for row in self.rows:
            raw.append(0)
            if rgb:
                raw += bytes(b for i, b in enumerate(row) if i % 4 != 3)
            else:
                raw += row
        def chunk(tag, data):
            return struct.pack('>I', len(data)) + tag + data + struct.pack('>I', zlib.crc32(tag + data) & 0xffffffff)
        ihdr = struct.pack('>IIBBBBB', self.w, self.h, 8, 2 if rgb else 6, 0, 0, 0)
        return b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', ihdr) + chunk(b'IDAT', zlib.compress(bytes(raw), 9)) + chunk(b'IEND', b'')


def rgba(hexcode, a=255):
    return (int(hexcode[0:2], 16), int(hexcode[2:4], 16), int(hexcode[4:6], 16), a)


INK, CREAM, WHITE, SHADE = rgba('111111'), rgba('f2ebd8'), rgba('fffdf8'), rgba('e7dfcb')


def glass(c, cx, top, bottom, half, fill, level):
    c.polygon([(cx - half, top), (cx + half, top), (cx + half * 0.8, bottom), (cx - half * 0.8, bottom)], rgba('e8eef0'))
    fy = top + (bottom - top) * (1 - level)
    k = (fy - top) / (bottom - top)
    hw = half - half * 0.2 * k
    c.polygon([(cx - hw, fy), (cx + hw, fy), (cx + half * 0.8 - 8, bottom - 8), (cx - half * 0.8 + 8, bottom - 8)], fill)


def cup(c, cx, cy, w, drink, foam=None):
    c.ellipse(cx, cy + w * 0.55, w * 0.95, w * 0.18, SHADE)
    c.rect(cx + w * 0.45, cy - w * 0.1, cx + w * 0.75, cy + w * 0.25, WHITE, r=w * 0.12)
    c.rect(cx - w * 0.55, cy - w * 0.35, cx + w * 0.55, cy + w * 0.45, WHITE, r=w * 0.2)
    c.ellipse(cx, cy - w * 0.35, w * 0.55, w * 0.12, drink)
    if foam:
        c.ellipse(cx, cy - w * 0.36, w * 0.38, w * 0.08, foam)


def plate(c, cx, cy, r):
    c.ellipse(cx, cy, r, r * 0.42, SHADE)
    c.ellipse(cx, cy - 6, r * 0.92, r * 0.38, WHITE)


def draw(name, w=1024, h=1024):
    c = Canvas(w, h)
    cx, cy = w / 2, h / 2
    if name in ('atay', 'mint_tea'):
        glass(c, cx, 260, 800, 170, rgba('c7892b'), 0.7)
        for dx, dy in ((-40, 300), (30, 280), (0, 330)):
            c.ellipse(cx + dx, dy, 40, 24, rgba('3f8f3a'))
    elif name == 'avocat':
        glass(c, cx, 240, 820, 180, rgba('8db255'), 0.85)
        c.ellipse(cx + 120, 250, 70, 90, rgba('3d6b2a'))
        c.ellipse(cx + 120, 270, 30, 36, rgba('8a5a2b'))
    elif name in ('Croissa', 'sfenj'):
        plate(c, cx, 640, 400)
        if name == 'Croissa':
            for i, dx in enumerate((-210, -110, 0, 110, 210)):
                c.ellipse(cx + dx, 560 - (2 - abs(i - 2)) * 30, 110 - abs(i - 2) * 20, 120 - abs(i - 2) * 22, rgba('d99a3e') if i % 2 else rgba('c47f2a'))
        else:
            c.ellipse(cx, 560, 250, 170, rgba('d8a24f'))
            c.ellipse(cx, 560, 90, 55, WHITE)
    elif name == 'Hrira':
        c.ellipse(cx, 560, 360, 300, rgba('b85c2c'))
        c.rect(0, 0, w, 520, (0, 0, 0, 0))
        c.ellipse(cx, 520, 360, 110, rgba('d6732f'))
        c.ellipse(cx - 90, 500, 26, 18, rgba('e8c07a'))
        c.ellipse(cx + 70, 530, 26, 18, rgba('e8c07a'))
        c.ellipse(cx + 10, 490, 30, 12, rgba('3f8f3a'))
    elif name in ('Nes-Nes', 'normal', 'espresso', 'cappuccino'):
        drink = {'Nes-Nes': rgba('c9a27a'), 'normal': rgba('6b3e1f'), 'espresso': rgba('3b2112'), 'cappuccino': rgba('a87447')}[name]
        foam = rgba('f3e6d3') if name in ('Nes-Nes', 'cappuccino') else None
        cup(c, cx, 520, 300, drink, foam)
    elif name == 'omlete':
        plate(c, cx, 600, 420)
        c.ellipse(cx, 570, 260, 120, rgba('f2c94c'))
        c.ellipse(cx - 60, 560, 50, 26, rgba('f7e08a'))
        c.ellipse(cx + 90, 580, 20, 10, rgba('3f8f3a'))
    elif name == 'orange':
        glass(c, cx - 80, 260, 820, 160, rgba('f59e0b'), 0.8)
        c.ellipse(cx + 200, 700, 130, 130, rgba('f97316'))
        c.ellipse(cx + 200, 700, 100, 100, rgba('fdba74'))
    elif name in ('Sidi-ali-Sghira',):
        for bx in (cx - 220, cx + 220):
            c.rect(bx - 110, 300, bx + 110, 900, rgba('cfe8f5'), r=60)
            c.rect(bx - 45, 180, bx + 45, 310, rgba('cfe8f5'))
            c.rect(bx - 55, 140, bx + 55, 200, rgba('1d4ed8'), r=12)
            c.rect(bx - 110, 520, bx + 110, 680, rgba('2563eb'))
    elif name == 'coke':
        c.rect(cx - 150, 200, cx + 150, 860, rgba('c8102e'), r=50)
        c.rect(cx - 150, 460, cx + 150, 560, WHITE)
        c.rect(cx - 120, 180, cx + 120, 220, rgba('b9b9b9'), r=16)
    elif name == 'wrap':
        plate(c, cx, 640, 420)
        c.polygon([(cx - 330, 640), (cx + 250, 420), (cx + 330, 520), (cx - 250, 740)], rgba('e9c98f'))
        c.polygon([(cx + 250, 420), (cx + 330, 520), (cx + 360, 470), (cx + 290, 390)], rgba('6fa84a'))
        c.ellipse(cx + 300, 440, 40, 30, rgba('c2412d'))
    return c


def write_webp(canvas, path, quality=70):
    with tempfile.NamedTemporaryFile(suffix='.png', delete=False) as tmp:
        tmp.write(canvas.png())
    try:
        subprocess.run(['cwebp', '-quiet', '-q', str(quality), '-alpha_q', '80', tmp.name, '-o', path], check=True)
    finally:
        os.unlink(tmp.name)


def logo():
    c = Canvas(1254, 1254, CREAM)
    c.ellipse(627, 627, 560, 560, INK)
    c.polygon([(330, 360), (470, 360), (627, 780), (784, 360), (924, 360), (700, 920), (554, 920)], CREAM)
    return c


def main():
    images = os.path.join(PUBLIC, 'product-images')
    os.makedirs(images, exist_ok=True)
    mark = logo()
    with open(os.path.join(PUBLIC, 'logo.png'), 'wb') as f:
        f.write(mark.png(rgb=True))
    icon = base64.b64encode(mark.png()).decode()
    with open(os.path.join(PUBLIC, 'favicon.svg'), 'w') as f:
        f.write('<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" '
                'width="1254" height="1254" viewBox="0 0 1254 1254">'
                f'<image width="1254" height="1254" xlink:href="data:image/png;base64,{icon}"/></svg>\n')
    names = ['atay', 'avocat', 'Croissa', 'Hrira', 'Nes-Nes', 'normal', 'omlete', 'orange',
             'wrap', 'coke', 'espresso', 'cappuccino', 'sfenj', 'mint_tea']
    for name in names:
        write_webp(draw(name), os.path.join(images, name + '.webp'))
    write_webp(draw('Sidi-ali-Sghira', 1536, 1024), os.path.join(images, 'Sidi-ali-Sghira.webp'))


if __name__ == '__main__':
    sys.exit(main())
