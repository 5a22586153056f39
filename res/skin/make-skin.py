#!/usr/bin/env python3
"""Writes the viewer's skin pictures as SVG files (NNNNN.svg, numbered by picture
number) and the resource list res/corvid.qrc. Run it after changing a picture:
    python3 res/skin/make-skin.py
Buttons get five pictures from their base: +0 normal, +1 hover, +2 pressed,
+3 disabled, +4 on/active. The sizes here are the control sizes of the main window."""
import os

HERE = os.path.dirname(os.path.abspath(__file__))
FONT = "Noto Sans CJK JP"

# base, width, height, label or glyph
BUTTONS = [
    # menu buttons 7000..7004
    (30100, 72, 24, "ファイル"), (30110, 60, 24, "表示"), (30120, 60, 24, "再生"),
    (30130, 64, 24, "ツール"), (30140, 128, 24, "インフォメーション"),
    # open 8000, tools 8002..8006
    (30150, 48, 26, "開く"), (30170, 76, 26, "静止画変換"), (30180, 48, 26, "印刷"),
    (30190, 66, 26, "動画変換"), (30200, 80, 26, "バックアップ"), (30210, 62, 26, "ログ変換"),
    # 8008 設定変更, 8009 ホームページ
    (30230, 62, 26, "設定変更"), (30240, 88, 26, "ホームページ"),
    # 1002 minimise, 1003 close
    (30250, 24, 20, "#min"), (30260, 24, 20, "#close"),
    # list tabs 1021, 1020, 1022, 1023
    (30270, 108, 22, "イベント記録"), (30280, 108, 22, "常時録画"), (30290, 108, 22, "履歴記録"),
    (30300, 108, 22, "プレイリスト"),
    # 1110, 1111, 1024, 1070, 1071
    (30310, 92, 24, "全てを選択"), (30320, 92, 24, "選択を解除"), (30330, 92, 24, "トリガ表示"),
    (30340, 92, 24, "読み込み"), (30350, 92, 24, "閉じる"),
    # 4000 Mute
    (30360, 48, 26, "Mute"),
    # transport 4010..4016: << |< < || > >| >>
    (30370, 36, 26, "#frev"), (30380, 36, 26, "#prev"), (30390, 36, 26, "#rev"),
    (30400, 36, 26, "#stop"), (30410, 36, 26, "#play"), (30420, 36, 26, "#next"),
    (30430, 36, 26, "#ffwd"),
    # 3000 NIGHT
    (30440, 60, 26, "NIGHT"),
    # graph buttons 5020 +, 5021 =, 5022 -
    (30450, 26, 24, "+"), (30460, 26, 24, "="), (30470, 26, 24, "-"),
    # 6020 検索
    (30480, 72, 24, "検索"),
]

STATES = {
    # fill top, fill bottom, border, text
    0: ("#555555", "#3c3c3c", "#6e6e6e", "#e6e6e6"),  # normal
    1: ("#6a6a6a", "#4a4a4a", "#d8c040", "#ffffff"),  # hover
    2: ("#2c2c2c", "#383838", "#d8c040", "#ffff00"),  # pressed
    3: ("#404040", "#3a3a3a", "#4c4c4c", "#7a7a7a"),  # disabled
    4: ("#3a3aa8", "#323296", "#8c8cf0", "#ffff00"),  # on / active
}


def glyph(name, w, h, color):
    cx, cy = w / 2, h / 2
    s = min(w, h) * 0.22
    tri = lambda x, d: f'<path d="M{x:.1f},{cy - s:.1f} L{x + d * 1.6 * s:.1f},{cy:.1f} L{x:.1f},{cy + s:.1f} Z" fill="{color}"/>'
    bar = lambda x: f'<rect x="{x:.1f}" y="{cy - s:.1f}" width="{s * 0.55:.1f}" height="{2 * s:.1f}" fill="{color}"/>'
    if name == "#play":
        return tri(cx - 0.8 * s, 1)
    if name == "#rev":
        return tri(cx + 0.8 * s, -1)
    if name == "#stop":
        return bar(cx - 0.9 * s) + bar(cx + 0.35 * s)
    if name == "#next":
        return tri(cx - 1.2 * s, 1) + bar(cx + 0.5 * s)
    if name == "#prev":
        return bar(cx - 1.05 * s) + tri(cx + 1.2 * s, -1)
    if name == "#ffwd":
        return tri(cx - 1.6 * s, 1) + tri(cx, 1)
    if name == "#frev":
        return tri(cx, -1) + tri(cx + 1.6 * s, -1)
    if name == "#min":
        return f'<rect x="{cx - 5}" y="{cy + 2}" width="10" height="2" fill="{color}"/>'
    if name == "#close":
        return (f'<path d="M{cx - 4},{cy - 4} L{cx + 4},{cy + 4} M{cx + 4},{cy - 4} L{cx - 4},{cy + 4}" '
                f'stroke="{color}" stroke-width="2" stroke-linecap="round"/>')
    raise ValueError(name)


def button_svg(w, h, label, state):
    top, bottom, border, text = STATES[state]
    dy = 1 if state == 2 else 0
    if label.startswith("#"):
        body = f'<g transform="translate(0,{dy})">{glyph(label, w, h, text)}</g>'
    else:
        size = 12 if h >= 22 else 11
        body = (f'<text x="{w / 2}" y="{h / 2 + size * 0.36 + dy:.1f}" text-anchor="middle" '
                f'font-family="{FONT}" font-size="{size}" font-weight="bold" fill="{text}">{label}</text>')
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{w}" height="{h}" viewBox="0 0 {w} {h}">'
            f'<defs><linearGradient id="g" x1="0" y1="0" x2="0" y2="1">'
            f'<stop offset="0" stop-color="{top}"/><stop offset="1" stop-color="{bottom}"/></linearGradient></defs>'
            f'<rect x="0.5" y="0.5" width="{w - 1}" height="{h - 1}" rx="4" ry="4" fill="url(#g)" stroke="{border}"/>'
            f'{body}</svg>\n')


def background():
    # 1024 x 768: title row, menu row, panels in RGB 61,61,61.
    return ('<svg xmlns="http://www.w3.org/2000/svg" width="1024" height="768" viewBox="0 0 1024 768">'
            '<defs><linearGradient id="t" x1="0" y1="0" x2="0" y2="1">'
            '<stop offset="0" stop-color="#2a2a2a"/><stop offset="1" stop-color="#1c1c1c"/></linearGradient></defs>'
            '<rect width="1024" height="768" fill="rgb(61,61,61)"/>'
            '<rect width="1024" height="32" fill="url(#t)"/>'
            '<rect y="32" width="1024" height="1" fill="#d8c040"/>'
            '<rect y="33" width="1024" height="32" fill="#333333"/>'
            '<rect y="65" width="1024" height="1" fill="#242424"/>'
            '<rect x="11" y="66" width="1008" height="488" rx="3" fill="#2e2e2e"/>'
            '<rect x="11" y="606" width="1008" height="158" rx="3" fill="#353535"/>'
            '<rect x="0.5" y="0.5" width="1023" height="767" fill="none" stroke="#1a1a1a"/></svg>\n')


def picture_background(w, h, title):
    # The large one keeps its mark left of the map placeholder that sits over its right part.
    cx, cy, r = (w * 0.32 if w > 700 else w / 2), h / 2 - 10, min(w, h) * 0.28
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{w}" height="{h}" viewBox="0 0 {w} {h}">'
            f'<defs><radialGradient id="r" cx="0.5" cy="0.45" r="0.7">'
            f'<stop offset="0" stop-color="#2c2c30"/><stop offset="1" stop-color="#161618"/></radialGradient></defs>'
            f'<rect width="{w}" height="{h}" fill="url(#r)"/>'
            f'<circle cx="{cx - r * 0.55:.1f}" cy="{cy:.1f}" r="{r * 0.5:.1f}" fill="none" stroke="#4a4a52" stroke-width="3"/>'
            f'<circle cx="{cx + r * 0.55:.1f}" cy="{cy:.1f}" r="{r * 0.5:.1f}" fill="none" stroke="#4a4a52" stroke-width="3"/>'
            f'<circle cx="{cx - r * 0.55:.1f}" cy="{cy:.1f}" r="{r * 0.16:.1f}" fill="#4a4a52"/>'
            f'<circle cx="{cx + r * 0.55:.1f}" cy="{cy:.1f}" r="{r * 0.16:.1f}" fill="#4a4a52"/>'
            f'<text x="{cx}" y="{cy + r * 0.5 + 34:.1f}" text-anchor="middle" font-family="{FONT}" '
            f'font-size="{22 if w > 700 else 16}" font-weight="bold" fill="#5c5c64">{title}</text></svg>\n')


def icon():
    return ('<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16" viewBox="0 0 16 16">'
            '<circle cx="8" cy="8" r="7" fill="#d8c040"/><circle cx="5.2" cy="8" r="2.4" fill="#262626"/>'
            '<circle cx="10.8" cy="8" r="2.4" fill="#262626"/></svg>\n')


def meter_background():
    return ('<svg xmlns="http://www.w3.org/2000/svg" width="140" height="124" viewBox="0 0 140 124">'
            '<rect x="0.5" y="0.5" width="139" height="123" rx="5" fill="#262626" stroke="#5a5a5a"/>'
            '<path d="M20,78 A50,50 0 0 1 120,78" fill="none" stroke="#4a4a4a" stroke-width="8"/>'
            '<path d="M20,78 A50,50 0 0 1 70,28" fill="none" stroke="#d8c040" stroke-width="8"/>'
            '<circle cx="70" cy="78" r="4" fill="#8a8a8a"/></svg>\n')


def map_placeholder():
    roads = ''.join(f'<path d="{d}" stroke="#5e6470" stroke-width="{sw}" fill="none"/>' for d, sw in [
        ("M0,90 C90,110 200,60 351,120", 6), ("M60,0 C80,120 140,210 120,330", 5),
        ("M0,240 C120,220 240,260 351,230", 4), ("M230,0 L260,330", 3)])
    return ('<svg xmlns="http://www.w3.org/2000/svg" width="351" height="330" viewBox="0 0 351 330">'
            '<rect width="351" height="330" fill="#2b2f36"/>' + roads +
            '<path d="M175,150 C160,128 160,112 175,104 C190,112 190,128 175,150 Z" fill="#d8c040"/>'
            '<circle cx="175" cy="118" r="5" fill="#2b2f36"/>'
            f'<text x="175.5" y="300" text-anchor="middle" font-family="{FONT}" font-size="14" fill="#9aa0aa">'
            '地図</text>'
            '<rect x="0.5" y="0.5" width="350" height="329" fill="none" stroke="#5a5a5a"/></svg>\n')


def position_bar_background():
    # 653 x 15: a frame whose inner window (RGB 9,4,4) lets the bar through.
    return ('<svg xmlns="http://www.w3.org/2000/svg" width="653" height="15" viewBox="0 0 653 15" shape-rendering="crispEdges">'
            '<rect width="653" height="15" fill="#3d3d3d"/>'
            '<rect x="1" y="3" width="651" height="9" fill="#202020"/>'
            '<rect x="2" y="4" width="646" height="7" fill="rgb(9,4,4)"/></svg>\n')


def position_bar_thumb():
    return ('<svg xmlns="http://www.w3.org/2000/svg" width="16" height="15" viewBox="0 0 16 15">'
            '<rect x="3.5" y="0.5" width="9" height="14" rx="2" fill="#e6e6e6" stroke="#202020"/>'
            '<rect x="7" y="3" width="2" height="9" fill="#808080"/></svg>\n')


def volume_background():
    return ('<svg xmlns="http://www.w3.org/2000/svg" width="66" height="15" viewBox="0 0 66 15">'
            '<rect width="66" height="15" fill="rgb(61,61,61)"/>'
            '<path d="M4,11 L62,3 L62,11 Z" fill="#555555" stroke="#777777" stroke-width="0.8"/></svg>\n')


def volume_thumb():
    return ('<svg xmlns="http://www.w3.org/2000/svg" width="16" height="15" viewBox="0 0 16 15">'
            '<rect x="4.5" y="0.5" width="7" height="14" rx="2" fill="#d8c040" stroke="#202020"/></svg>\n')


def main():
    files = {}
    for base, w, h, label in BUTTONS:
        for state in range(5):
            files[base + state] = button_svg(w, h, label, state)
    files[30000] = background()
    files[30001] = icon()
    files[30007] = picture_background(1000, 480, "Corvid Mono")
    files[30008] = picture_background(640, 270, "Corvid Mono")
    files[30011] = meter_background()
    files[30021] = map_placeholder()
    files[30490] = position_bar_background()
    files[30491] = position_bar_thumb()
    files[30500] = volume_background()
    files[30501] = volume_thumb()
    for old in os.listdir(HERE):
        if old.endswith(".svg"):
            os.remove(os.path.join(HERE, old))
    for number, text in sorted(files.items()):
        with open(os.path.join(HERE, f"{number}.svg"), "w", encoding="utf-8") as f:
            f.write(text)
    with open(os.path.join(HERE, "..", "corvid.qrc"), "w", encoding="utf-8") as f:
        f.write('<!DOCTYPE RCC>\n<RCC version="1.0">\n<qresource prefix="/">\n')
        for number in sorted(files):
            f.write(f'  <file>skin/{number}.svg</file>\n')
        f.write('</qresource>\n</RCC>\n')


if __name__ == "__main__":
    main()
