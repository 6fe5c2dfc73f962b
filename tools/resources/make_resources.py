#!/usr/bin/python3
"""Draws the app's image resources into resources/.

Vector pictures are written as SVG with their text already turned into
outlines, so nothing depends on fonts when the app runs. The raster ones
(the PNGs and the animated GIFs) are drawn as SVG and rendered with
rsvg-convert; resources/README.md gives each one's scale.

Needs (only to regenerate): python3-fonttools, fonts-noto-cjk, librsvg2-bin,
imagemagick, gifsicle.  Run from anywhere:  tools/resources/make_resources.py
"""

import math
import os
import shutil
import subprocess
import sys
import tempfile

from fontTools.pens.boundsPen import BoundsPen
from fontTools.pens.svgPathPen import SVGPathPen
from fontTools.pens.transformPen import TransformPen
from fontTools.ttLib import TTCollection

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
OUT = os.path.join(ROOT, "resources")
NOTO = "/usr/share/fonts/opentype/noto/"
SC_INDEX = 2  # Simplified Chinese face inside the Noto CJK collections
CONVERT = "/usr/bin/convert-im6.q16"

BLUE = "#01afea"      # the title bars' rgb(1,175,234)
GREY = "#7b7b7b"      # bottom-bar glyphs
DARK = "#444444"


def num(v):
    s = f"{v:.2f}".rstrip("0").rstrip(".")
    return "0" if s in ("-0", "") else s


class Font:
    def __init__(self, file):
        self.tt = TTCollection(os.path.join(NOTO, file)).fonts[SC_INDEX]
        self.cmap = self.tt.getBestCmap()
        self.glyphs = self.tt.getGlyphSet()
        self.upm = self.tt["head"].unitsPerEm

    def outline(self, text, size, x, y, align="center", tracking=0.0):
        """Path data for `text`, its ink box centred vertically on y and
        placed horizontally by align: the ink's left edge, centre or right
        edge at x. tracking is extra advance per glyph in ems."""
        names = [self.cmap[ord(c)] for c in text]
        placed, pen_x = [], 0.0
        for n in names:
            placed.append((n, pen_x))
            pen_x += self.glyphs[n].width + tracking * self.upm
        bounds = BoundsPen(self.glyphs)
        for n, off in placed:
            self.glyphs[n].draw(TransformPen(bounds, (1, 0, 0, 1, off, 0)))
        x0, y0, x1, y1 = bounds.bounds
        s = size / self.upm
        ox = {"left": x - x0 * s, "center": x - (x0 + x1) / 2 * s, "right": x - x1 * s}[align]
        baseline = y + (y0 + y1) / 2 * s
        pen = SVGPathPen(self.glyphs, ntos=num)
        for n, off in placed:
            self.glyphs[n].draw(TransformPen(pen, (s, 0, 0, -s, ox + off * s, baseline)))
        return pen.getCommands()

    def width(self, text, size, tracking=0.0):
        bounds = BoundsPen(self.glyphs)
        pen_x = 0.0
        for c in text:
            n = self.cmap[ord(c)]
            self.glyphs[n].draw(TransformPen(bounds, (1, 0, 0, 1, pen_x, 0)))
            pen_x += self.glyphs[n].width + tracking * self.upm
        return (bounds.bounds[2] - bounds.bounds[0]) * size / self.upm


BOLD = Font("NotoSansCJK-Bold.ttc")
REGULAR = Font("NotoSansCJK-Regular.ttc")


def svg(w, h, body):
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{num(w)}" height="{num(h)}" '
            f'viewBox="0 0 {num(w)} {num(h)}">{body}</svg>\n')


def text(font, s, size, x, y, fill, align="center", tracking=0.0):
    return f'<path fill="{fill}" d="{font.outline(s, size, x, y, align, tracking)}"/>'


def star_points(cx, cy, r_out, r_in):
    pts = []
    for i in range(10):
        r = r_out if i % 2 == 0 else r_in
        a = -math.pi / 2 + i * math.pi / 5
        pts.append(f"{num(cx + r * math.cos(a))},{num(cy + r * math.sin(a))}")
    return " ".join(pts)


def rect_path(x, y, w, h):
    return f"M{num(x)} {num(y)}h{num(w)}v{num(h)}h{num(-w)}z"


def round_rect_path(x, y, w, h, r):
    return (f"M{num(x + r)} {num(y)}h{num(w - 2 * r)}a{num(r)} {num(r)} 0 0 1 {num(r)} {num(r)}"
            f"v{num(h - 2 * r)}a{num(r)} {num(r)} 0 0 1 {num(-r)} {num(r)}h{num(-(w - 2 * r))}"
            f"a{num(r)} {num(r)} 0 0 1 {num(-r)} {num(-r)}v{num(-(h - 2 * r))}"
            f"a{num(r)} {num(r)} 0 0 1 {num(r)} {num(-r)}z")


def paper_emblem(x, y, size, fill):
    """A folded newspaper: a rounded square with the page's picture and
    lines cut out of it, so the bar's colour shows through."""
    k = size / 18
    holes = [(3.5, 3.5, 6, 5), (11, 3.5, 3.5, 1.7), (11, 6.8, 3.5, 1.7),
             (3.5, 10.6, 11, 1.7), (3.5, 13.6, 8, 1.7)]
    d = round_rect_path(x, y, size, size, 3.5 * k)
    d += "".join(rect_path(x + a * k, y + b * k, w * k, h * k) for a, b, w, h in holes)
    return f'<path fill="{fill}" fill-rule="evenodd" d="{d}"/>'


def wordmark(w, h, emblem, main, latin):
    """Emblem, then 新闻, then a small NEWS: the app's name-free wordmark."""
    body = paper_emblem(0, 0, h, emblem)
    size = h * 0.86
    x = h + h * 0.25
    body += text(BOLD, "新闻", size, x, h / 2, main, "left", tracking=0.04)
    x += BOLD.width("新闻", size, 0.04) + h * 0.22
    body += text(BOLD, "NEWS", h * 0.36, x, h * 0.62, latin, "left", tracking=0.06)
    return svg(w, h, body)


def chevron(w, h, colour):
    return svg(w, h, f'<polyline fill="none" stroke="{colour}" stroke-width="2.2" '
                     f'stroke-linecap="round" stroke-linejoin="round" '
                     f'points="{num(w - 1.6)},1.6 1.6,{num(h / 2)} {num(w - 1.6)},{num(h - 1.6)}"/>')


def badge(label, colour, fold):
    # The row places it 2 points out past the cover's left edge: the fold
    # under that overhang makes it read as a ribbon wrapped round the cover.
    body = f'<path fill="{fold}" d="M0 13h2v2z"/>'
    body += f'<path fill="{colour}" d="M0 0h24a2 2 0 0 1 2 2v9a2 2 0 0 1-2 2H0z"/>'
    body += text(BOLD, label, 9.6, 13, 6.5, "#fff")
    return svg(26, 15, body)


def round_button(size, colour, label, label_size, sub=None):
    r = size / 2
    body = f'<circle cx="{num(r)}" cy="{num(r)}" r="{num(r - 0.5)}" fill="{colour}"/>'
    if sub:
        body += text(BOLD, label, label_size, r, r * 0.86, "#fff")
        body += text(REGULAR, sub, size * 0.15, r, r * 1.46, "#fff")
    else:
        body += text(BOLD, label, label_size, r, r, "#fff")
    return svg(size, size, body)


def cloud(cx, cy, k):
    """A filled cloud, three lobes on a flat base, k points per unit."""
    def c(x, y, r):
        return f'<circle cx="{num(cx + x * k)}" cy="{num(cy + y * k)}" r="{num(r * k)}"/>'
    return (c(-16, 2, 14) + c(2, -6, 19) + c(18, 4, 12) +
            f'<rect x="{num(cx - 16 * k)}" y="{num(cy + 2 * k)}" width="{num(34 * k)}" height="{num(14 * k)}"/>')


RESOURCES = {}


def vector(name, content):
    RESOURCES[name + ".svg"] = content


def make_vectors():
    # Title bars (blue) and the article's white top bar.
    vector("setting2", svg(30, 26, "".join(
        f'<line x1="5" x2="25" y1="{y}" y2="{y}" stroke="#fff" stroke-width="2.4" stroke-linecap="round"/>'
        for y in (6.5, 13, 19.5))))
    vector("back_b", chevron(10, 20, "#fff"))
    vector("back_a", chevron(12, 20, DARK))
    vector("logo", wordmark(80, 18, "#fff", "#fff", "#fff"))
    vector("brenlo", wordmark(100, 20, BLUE, "#222", BLUE))
    star = f'<polygon fill="#fff" stroke="#fff" stroke-width="1.2" stroke-linejoin="round" points="{star_points(9, 9.8, 8.6, 3.9)}"/>'
    vector("tit_b", svg(80, 18, star + text(BOLD, "我的收藏", 13.6, 22, 9, "#fff", "left", 0.02)))

    # Article rows.
    vector("shipin", badge("视频", "#ff7a00", "#b35600"))
    vector("dujia", badge("独家", "#ee4036", "#a72c26"))
    vector("rollpic_default", svg(100, 72,
        '<rect width="100" height="72" fill="#e9ecef"/>'
        '<g fill="none" stroke="#c5cbd1" stroke-width="2" stroke-linejoin="round">'
        f'<path d="{round_rect_path(34, 24, 32, 24, 3)}"/></g>'
        '<circle cx="58.5" cy="31" r="2.6" fill="#c5cbd1"/>'
        '<path fill="#c5cbd1" d="M36 46l9-11 6 7 4-4 10 8z"/>'))

    # Channel pages: go-to-top, drawn inside the round white button.
    vector("top", svg(26, 26,
        '<g fill="none" stroke="#808080" stroke-width="2.2" stroke-linecap="round" stroke-linejoin="round">'
        '<line x1="6" x2="20" y1="4.5" y2="4.5"/><polyline points="7,15 13,9 19,15"/>'
        '<line x1="13" x2="13" y1="9.5" y2="22"/></g>'))

    # The article screen's bottom bar and share row.
    vector("colle", svg(25, 25,
        f'<polygon fill="none" stroke="{GREY}" stroke-width="1.7" stroke-linejoin="round" '
        f'points="{star_points(12.5, 13.2, 11, 4.8)}"/>'))
    vector("ntb_3_hover", svg(25, 25,
        f'<polygon fill="#ffb400" stroke="#f29d00" stroke-width="1.7" stroke-linejoin="round" '
        f'points="{star_points(12.5, 13.2, 11, 4.8)}"/>'))
    vector("share", svg(25, 25,
        f'<g fill="none" stroke="{GREY}" stroke-width="1.7" stroke-linecap="round">'
        '<line x1="7.6" y1="11" x2="16.4" y2="6.2"/><line x1="7.6" y1="14" x2="16.4" y2="18.8"/>'
        '<circle cx="19" cy="5" r="3.1"/><circle cx="5.2" cy="12.5" r="3.1"/><circle cx="19" cy="20" r="3.1"/></g>'))
    vector("comtCount", svg(35, 21,
        f'<path fill="{BLUE}" d="M6 0h25a4 4 0 0 1 4 4v10a4 4 0 0 1-4 4H11l-6 3 1-3a4 4 0 0 1-4-4V4a4 4 0 0 1 4-4z"/>'))
    vector("qq_share", round_button(60, "#12b7f5", "QQ", 21))
    vector("weixin_share", round_button(60, "#07c160", "微信", 18))
    vector("sina_share", round_button(60, "#e6162d", "微博", 18))

    # Drawer, login and favourites screens.
    vector("malvet", svg(80, 80,
        '<defs><clipPath id="c"><circle cx="40" cy="40" r="40"/></clipPath></defs>'
        '<g clip-path="url(#c)"><rect width="80" height="80" fill="#e1e7ec"/>'
        '<circle cx="40" cy="31" r="13.5" fill="#fff"/>'
        '<path fill="#fff" d="M12 82c0-18 12.5-29 28-29s28 11 28 29z"/></g>'))
    vector("qq", round_button(80, "#12b7f5", "QQ", 25, "登录"))
    vector("sina", round_button(80, "#e6162d", "微博", 22, "登录"))
    # Empty favourites: a star rising out of an open box. The lowest 20
    # points stay blank because the screen's caption lies over them.
    vector("collect", svg(183, 164,
        '<ellipse cx="91.5" cy="137" rx="62" ry="5" fill="#eef1f4"/>'
        '<path fill="#f3f6f8" stroke="#c9d1d8" stroke-width="2" stroke-linejoin="round" d="M44 86h95l-7 48H51z"/>'
        '<path fill="#e3e8ec" stroke="#c9d1d8" stroke-width="2" stroke-linejoin="round" d="M44 86L26 101h40l12-15zM139 86l18 15h-40l-12-15z"/>'
        f'<polygon fill="#e4f5fc" stroke="#8fd3f0" stroke-width="2.4" stroke-linejoin="round" '
        f'points="{star_points(91.5, 50, 33, 14.5)}"/>'
        '<g stroke="#8fd3f0" stroke-width="2" stroke-linecap="round">'
        '<line x1="36" y1="30" x2="36" y2="40"/><line x1="31" y1="35" x2="41" y2="35"/>'
        '<line x1="147" y1="22" x2="147" y2="30"/><line x1="143" y1="26" x2="151" y2="26"/></g>'
        '<circle cx="140" cy="58" r="2.5" fill="#c9d1d8"/><circle cx="44" cy="66" r="2" fill="#c9d1d8"/>'))

    # The error view: a broken cloud over a struck-out signal, white on the
    # view's dimmed background.
    crack = "l-5 18 8 10-7 13 5 40"
    shape = cloud(55, 44, 1.4)
    vector("noNet", svg(110, 150,
        f'<defs><clipPath id="l"><path d="M0 0h56{crack}H0z"/></clipPath>'
        f'<clipPath id="r"><path d="M110 0H56{crack}h54z"/></clipPath></defs>'
        f'<g fill="#fff" clip-path="url(#l)" transform="rotate(-5 20 60) translate(-3 0)">{shape}</g>'
        f'<g fill="#fff" clip-path="url(#r)" transform="rotate(5 90 60) translate(3 0)">{shape}</g>'
        '<g fill="none" stroke="#fff" stroke-opacity="0.55" stroke-width="3.2" stroke-linecap="round">'
        '<path d="M31 103a34 34 0 0 1 48 0"/><path d="M39 112a22 22 0 0 1 32 0"/>'
        '<path d="M47 121a10 10 0 0 1 16 0"/></g>'
        '<circle cx="55" cy="129" r="3.2" fill="#fff" fill-opacity="0.55"/>'
        '<line x1="33" y1="90" x2="77" y2="138" stroke="#fff" stroke-width="3.2" stroke-linecap="round"/>'))


def render(svg_text, path, scale=2, background=None):
    src = path + ".svg"
    with open(src, "w") as f:
        f.write(svg_text)
    cmd = ["rsvg-convert", "-z", str(scale), "-o", path, src]
    if background:
        cmd[1:1] = ["-b", background]
    subprocess.run(cmd, check=True)
    os.remove(src)


def make_rasters(tmp):
    # The HUD's error icon, 37 points square, white on the HUD's dark panel.
    os.makedirs(os.path.join(OUT, "hud"), exist_ok=True)
    icon = svg(37, 37,
        '<g fill="none" stroke="#fff" stroke-width="2.6" stroke-linecap="round">'
        '<circle cx="18.5" cy="18.5" r="16.5"/><path d="M12.5 12.5l12 12M24.5 12.5l-12 12"/></g>')
    for scale, file in ((1, "error.png"), (2, "error@2x.png")):
        render(icon, os.path.join(tmp, file), scale)
        subprocess.run([CONVERT, os.path.join(tmp, file), "-strip",
                        os.path.join(OUT, "hud", file)], check=True)

    # The article screen's background until its page has loaded: a faint
    # sketch of an article (headline, byline, picture, paragraphs) between
    # the top bar (64 points) and the bottom bar (40 points). It is read by
    # path and stretched over the whole view, so it keeps its plain name and
    # is drawn at two pixels per point.
    W, H = 375, 667
    bar = "#eceef1"
    parts = [f'<rect width="{W}" height="{H}" fill="#fbfbfc"/>']

    def line(y, w, h=9):
        parts.append(f'<rect x="15" y="{y}" width="{w}" height="{h}" rx="{h / 2}" fill="{bar}"/>')
    line(84, 330, 15)
    line(107, 210, 15)
    line(136, 120, 8)
    parts.append(f'<rect x="15" y="160" width="345" height="190" rx="4" fill="{bar}"/>')
    parts.append('<g fill="none" stroke="#dde1e5" stroke-width="3" stroke-linejoin="round">'
                 f'<path d="{round_rect_path(156, 232, 63, 46, 5)}"/></g>'
                 '<path fill="#dde1e5" d="M160 274l17-20 11 12 8-7 19 15z"/>'
                 '<circle cx="205" cy="245" r="5" fill="#dde1e5"/>')
    y = 372
    for para in ((345, 345, 345, 200), (345, 345, 260), (345, 345, 345, 150)):
        for w in para:
            line(y, w)
            y += 21
        y += 12
    render(svg(W, H, "".join(parts)), os.path.join(tmp, "loading8.png"))
    subprocess.run([CONVERT, os.path.join(tmp, "loading8.png"), "-strip", "+dither", "-colors", "16",
                    "PNG8:" + os.path.join(OUT, "loading8.png")], check=True)


def make_gif(name, frames, delay_cs, tmp, transparent):
    files = []
    for i, frame in enumerate(frames):
        png = os.path.join(tmp, f"{name}-{i:02}.png")
        render(frame, png, scale=1)
        if transparent:
            # GIF keeps one bit of transparency: blend the soft edges onto
            # white (the bars the spinner sits on) and cut the rest away.
            flat = png + ".flat.png"
            subprocess.run([CONVERT, png,
                            "(", "+clone", "-background", "white", "-alpha", "remove", "-alpha", "off", ")",
                            "(", "-clone", "0", "-alpha", "extract", "-threshold", "35%", ")",
                            "-delete", "0", "-alpha", "off", "-compose", "CopyOpacity", "-composite",
                            flat], check=True)
            png = flat
        gif = png + ".gif"
        subprocess.run([CONVERT, png, "+dither", "-colors", "63" if transparent else "64", gif], check=True)
        files.append(gif)
    out = os.path.join(OUT, name + ".gif")
    subprocess.run(["gifsicle", "-O3", "--loopcount=forever", f"--delay={delay_cs}",
                    "--disposal=background" if transparent else "--disposal=none",
                    "--colors", "64", *files, "-o", out], check=True)


def make_gifs(tmp):
    # "loading": a wave running through five dots over a caption, 250 x 80
    # points on the loading view's white background.
    n = 12
    frames = []
    caption = text(REGULAR, "正在加载…", 13, 125, 60, "#9a9a9a")
    for f in range(n):
        body = '<rect width="250" height="80" fill="#fff"/>'
        for i in range(5):
            phase = (f / n - i / 10) % 1.0
            lift = max(0.0, math.sin(phase * 2 * math.pi))
            r = 4.2 + 1.8 * lift
            shade = 0.45 + 0.55 * lift
            colour = "#%02x%02x%02x" % tuple(round(255 - (255 - c) * shade) for c in (1, 175, 234))
            body += f'<circle cx="{93 + 16 * i}" cy="{num(30 - 6 * lift)}" r="{num(r)}" fill="{colour}"/>'
        frames.append(svg(250, 80, body + caption))
    make_gif("loading", frames, 8, tmp, transparent=False)

    # "loadImg1": a twelve-spoke spinner, 35 points square, clear around it.
    frames = []
    for f in range(n):
        body = ""
        for k in range(n):
            age = (f - k) % n
            shade = 1.0 - 0.8 * age / (n - 1)
            colour = "#%02x%02x%02x" % tuple(round(255 - (255 - c) * shade) for c in (1, 175, 234))
            body += (f'<line x1="17.5" y1="4" x2="17.5" y2="11" stroke="{colour}" stroke-width="3.2" '
                     f'stroke-linecap="round" transform="rotate({k * 30} 17.5 17.5)"/>')
        frames.append(svg(35, 35, body))
    make_gif("loadImg1", frames, 8, tmp, transparent=True)


def main():
    os.makedirs(OUT, exist_ok=True)
    make_vectors()
    for name, content in RESOURCES.items():
        with open(os.path.join(OUT, name), "w") as f:
            f.write(content)
    tmp = tempfile.mkdtemp()
    try:
        make_rasters(tmp)
        make_gifs(tmp)
    finally:
        shutil.rmtree(tmp)
    return 0


if __name__ == "__main__":
    sys.exit(main())
