#!/usr/bin/env python3
"""Builds the login animation, "assets/lotie animation/login.lottie".

A letter flies in from the top left, drops into the office register book,
the book nods and a green tick confirms the entry; it loops every 4 seconds.
The .lottie container is a ZIP holding manifest.json and
animations/<id>.json. Re-run after changing the drawing:

    python3 scripts/make_login_lottie.py
"""
import json
import os
import zipfile

FPS, FRAMES, W, H = 30, 120, 400, 300
ANIM_ID = "login"


def rgb(hexstr, a=1.0):
    h = hexstr.lstrip("#")
    return [round(int(h[i:i + 2], 16) / 255, 4) for i in (0, 2, 4)] + [a]


def static(v):
    return {"a": 0, "k": v}


def animated(keys, spatial=False):
    """keys: list of (frame, value). Each segment carries start and end values
    (the older keyframe form, which every player reads)."""
    out = []
    for (t, v), (_, nv) in zip(keys, keys[1:]):
        vv = v if isinstance(v, list) else [v]
        nn = nv if isinstance(nv, list) else [nv]
        if spatial:
            ease = {"i": {"x": 0.4, "y": 1}, "o": {"x": 0.6, "y": 0}}
        else:
            n = len(vv)
            ease = {"i": {"x": [0.4] * n, "y": [1] * n}, "o": {"x": [0.6] * n, "y": [0] * n}}
        k = {"t": t, "s": vv, "e": nn, **ease}
        if spatial:
            k["to"] = [0, 0, 0]
            k["ti"] = [0, 0, 0]
        out.append(k)
    out.append({"t": keys[-1][0]})
    return {"a": 1, "k": out}


def transform(p=(0, 0), a=(0, 0), s=None, r=None, o=None):
    return {
        "p": p if isinstance(p, dict) else static([p[0], p[1], 0]),
        "a": static([a[0], a[1], 0]),
        "s": s if s is not None else static([100, 100, 100]),
        "r": r if r is not None else static(0),
        "o": o if o is not None else static(100),
    }


def group_tr():
    return {"ty": "tr", "p": static([0, 0]), "a": static([0, 0]), "s": static([100, 100]),
            "r": static(0), "o": static(100), "sk": static(0), "sa": static(0), "nm": "tr"}


def rect(w, h, x, y, radius=0):
    return {"ty": "rc", "d": 1, "s": static([w, h]), "p": static([x, y]), "r": static(radius),
            "nm": "rect"}


def ellipse(w, h, x, y):
    return {"ty": "el", "d": 1, "s": static([w, h]), "p": static([x, y]), "nm": "ellipse"}


def path(points, closed=False):
    zeros = [[0, 0] for _ in points]
    return {"ty": "sh", "d": 1, "nm": "path",
            "ks": static({"i": zeros, "o": zeros, "v": points, "c": closed})}


def fill(colour):
    return {"ty": "fl", "c": static(colour), "o": static(100), "r": 1, "nm": "fill"}


def stroke(colour, width):
    return {"ty": "st", "c": static(colour), "o": static(100), "w": static(width), "lc": 2,
            "lj": 2, "nm": "stroke"}


def group(name, *items):
    return {"ty": "gr", "nm": name, "it": list(items) + [group_tr()]}


def layer(ind, name, ks, shapes):
    return {"ddd": 0, "ind": ind, "ty": 4, "nm": name, "sr": 1, "ks": ks, "ao": 0,
            "shapes": shapes, "ip": 0, "op": FRAMES, "st": 0, "bm": 0}


ORANGE = rgb("#EA3A00")
DARK_RED = rgb("#7F1D1D")
DEEP = rgb("#4A1010")
CREAM = rgb("#FFF8F7")
PAGE = rgb("#FFE4DC")
WHITE = rgb("#FFFFFF")
GREEN = rgb("#43A047")

BOOK_X, BOOK_Y = 200, 215

# Book: pages peeking out of the top (behind the letter), then the cover (in front).
pages = layer(5, "register pages", transform(p=(BOOK_X, BOOK_Y), s=animated(
    [(0, [100, 100, 100]), (62, [100, 100, 100]), (68, [104, 96, 100]), (76, [100, 100, 100]),
     (FRAMES, [100, 100, 100])])), [
    group("pages", rect(168, 26, 0, -58, 4), fill(PAGE), stroke(DARK_RED, 2)),
    group("page line", rect(150, 3, 0, -64, 1), fill(WHITE)),
])

envelope = layer(4, "letter", transform(
    p=animated([(0, [70, 40, 0]), (30, [150, 95, 0]), (48, [200, 135, 0]), (64, [200, 200, 0]),
                (FRAMES, [200, 200, 0])], spatial=True),
    s=animated([(0, [90, 90, 100]), (40, [100, 100, 100]), (64, [70, 70, 100]),
                (FRAMES, [70, 70, 100])]),
    r=animated([(0, -18), (44, 0), (FRAMES, 0)]),
    o=animated([(0, 0), (8, 100), (58, 100), (64, 0), (FRAMES, 0)])), [
    group("flap", path([[-55, -36], [0, 6], [55, -36]]), stroke(ORANGE, 4)),
    group("seal", ellipse(14, 14, 0, 4), fill(ORANGE)),
    group("body", rect(110, 72, 0, 0, 8), fill(WHITE), stroke(ORANGE, 4)),
])

cover = layer(3, "register cover", transform(p=(BOOK_X, BOOK_Y), s=animated(
    [(0, [100, 100, 100]), (62, [100, 100, 100]), (68, [104, 96, 100]), (76, [100, 100, 100]),
     (FRAMES, [100, 100, 100])])), [
    group("label lines", rect(70, 4, 10, -6, 2), rect(50, 4, 0, 4, 2), fill(DARK_RED)),
    group("label", rect(96, 34, 6, -1, 6), fill(CREAM)),
    group("band", rect(190, 10, 0, 36, 0), fill(ORANGE)),
    group("spine", rect(22, 104, -86, 0, 6), fill(DEEP)),
    group("cover", rect(194, 104, 0, 0, 12), fill(DARK_RED)),
])

tick_scale = animated([(0, [0, 0, 100]), (66, [0, 0, 100]), (76, [115, 115, 100]),
                       (82, [100, 100, 100]), (104, [100, 100, 100]), (114, [0, 0, 100]),
                       (FRAMES, [0, 0, 100])])
tick = layer(2, "tick", transform(p=(290, 160), s=tick_scale), [
    group("mark", path([[-11, 1], [-3, 9], [12, -8]]), stroke(WHITE, 5)),
    group("disc", ellipse(44, 44, 0, 0), fill(GREEN), stroke(WHITE, 3)),
])

sparkles = []
for i, (x, y, start) in enumerate([(110, 150, 66), (300, 230, 72), (120, 270, 78)]):
    sparkles.append(layer(10 + i, "sparkle %d" % i, transform(
        p=(x, y), o=animated([(0, 0), (start, 0), (start + 8, 100), (start + 22, 0), (FRAMES, 0)]),
        s=animated([(0, [40, 40, 100]), (start, [40, 40, 100]), (start + 12, [100, 100, 100]),
                    (FRAMES, [100, 100, 100])])), [
        group("dot", ellipse(10, 10, 0, 0), fill(ORANGE)),
    ]))

# The drawing is sketched on the 400 x 300 canvas and then enlarged about its
# centre so that it fills the space the login screen gives it.
ZOOM, CX, CY = 1.35, W / 2, H / 2


def enlarge(layer):
    ks = layer["ks"]
    p = ks["p"]
    move = lambda v: [round(CX + (v[0] - CX) * ZOOM, 2), round(CY + (v[1] - CY) * ZOOM, 2), 0]
    grow = lambda v: [round(v[0] * ZOOM, 2), round(v[1] * ZOOM, 2), v[2]]
    if p["a"]:
        for k in p["k"]:
            for key in ("s", "e"):
                if key in k:
                    k[key] = move(k[key])
    else:
        p["k"] = move(p["k"])
    sc = ks["s"]
    if sc["a"]:
        for k in sc["k"]:
            for key in ("s", "e"):
                if key in k:
                    k[key] = grow(k[key])
    else:
        sc["k"] = grow(sc["k"])
    return layer


for l in [tick, cover, envelope, pages] + sparkles:
    enlarge(l)

animation = {
    "v": "5.7.4", "fr": FPS, "ip": 0, "op": FRAMES, "w": W, "h": H, "nm": "login", "ddd": 0,
    "assets": [],
    "layers": [tick, cover, envelope, pages] + sparkles,
}

manifest = {
    "version": "1.0",
    "generator": "scripts/make_login_lottie.py",
    "author": "Darta Chalani",
    "animations": [{"id": ANIM_ID, "speed": 1.0, "loop": True, "autoplay": True}],
}

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
out = os.path.join(root, "assets", "lotie animation", "login.lottie")
os.makedirs(os.path.dirname(out), exist_ok=True)
# Fixed timestamps keep the file byte-identical between runs.
with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
    for name, data in (("manifest.json", manifest), ("animations/%s.json" % ANIM_ID, animation)):
        info = zipfile.ZipInfo(name, date_time=(2024, 1, 1, 0, 0, 0))
        info.compress_type = zipfile.ZIP_DEFLATED
        z.writestr(info, json.dumps(data, separators=(",", ":"), ensure_ascii=False))
print(out)
