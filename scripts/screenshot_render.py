#!/usr/bin/python3
"""Draws the 80 x 25 screen that vterm_cells read from the editor's bytes as a PNG.

Usage: screenshot_render.py CELLS.json OUT.png [--same-as TEXT]

CELLS.json is what vterm_cells prints: the cursor and, row by row, each
cell's character ("\0" for the right half of a wide one), its colours as the terminal numbers them (0 black, 1 red,
2 green, 3 yellow, 4 blue, 5 magenta, 6 cyan, 7 white, 8..15 the bright
forms, -1 the default), whether it is bold, and the attributes the editor
never uses (underline, italic, reverse, strike, an alternative font). Those
stop the drawing: they would show a fault, not the editor's screen. Each
cell becomes a box of the font's cell size in the colours of the PC text
screen, so that 07h shows light grey on black and 70h black on light grey
as on the real display. The cursor, unless hidden, is drawn in the shape the
terminal was given.

With --same-as, TEXT is the screen as another terminal showed it (tmux's
capture-pane -p), and the picture is only drawn when the two agree.

Needs python3-pil and a monospace font (fonts-dejavu-core).
"""

import json
import sys

from PIL import Image, ImageDraw, ImageFont

COLUMNS, ROWS = 80, 25
FONT_PATHS = [
    "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf",
    "/usr/share/fonts/TTF/DejaVuSansMono.ttf",
]
FONT_SIZE = 16

# The PC text screen's sixteen colours, in the terminal's order (0 black,
# 1 red, 2 green, 3 yellow shown as brown, 4 blue, 5 magenta, 6 cyan, 7 white
# shown as light grey), then their bright forms.
PALETTE = [
    (0x00, 0x00, 0x00), (0xAA, 0x00, 0x00), (0x00, 0xAA, 0x00), (0xAA, 0x55, 0x00),
    (0x00, 0x00, 0xAA), (0xAA, 0x00, 0xAA), (0x00, 0xAA, 0xAA), (0xAA, 0xAA, 0xAA),
    (0x55, 0x55, 0x55), (0xFF, 0x55, 0x55), (0x55, 0xFF, 0x55), (0xFF, 0xFF, 0x55),
    (0x55, 0x55, 0xFF), (0xFF, 0x55, 0xFF), (0x55, 0xFF, 0xFF), (0xFF, 0xFF, 0xFF),
]
DEFAULT_FG, DEFAULT_BG = 7, 0


def colours(cell):
    """The cell's foreground and background as RGB."""
    fg = DEFAULT_FG if cell["fg"] == -1 else cell["fg"]
    bg = DEFAULT_BG if cell["bg"] == -1 else cell["bg"]
    if fg < 0 or bg < 0:
        sys.exit("screenshot_render: a cell has a colour outside the sixteen")
    # A terminal with eight colours shows a bright foreground as bold.
    if cell["bold"] and fg < 8:
        fg += 8
    return PALETTE[fg], PALETTE[bg]


def unused_attributes(screen):
    """The cells that carry an attribute the editor never sends."""
    found = []
    for r, cells in enumerate(screen["rows"]):
        for c, cell in enumerate(cells):
            names = [name for name in ("underline", "italic", "reverse", "strike") if cell[name]]
            if cell["font"]:
                names.append(f"font {cell['font']}")
            if names:
                found.append(f"cell {c + 1},{r + 1}: {' '.join(names)}")
    return found


def load_font():
    for path in FONT_PATHS:
        try:
            return ImageFont.truetype(path, FONT_SIZE)
        except OSError:
            pass
    sys.exit("screenshot_render: no DejaVu Sans Mono font; apt-get install fonts-dejavu-core")


def render(screen, out_path):
    font = load_font()
    cell_w = round(font.getlength("M"))
    ascent, descent = font.getmetrics()
    cell_h = ascent + descent + 2
    image = Image.new("RGB", (COLUMNS * cell_w, ROWS * cell_h), PALETTE[DEFAULT_BG])
    draw = ImageDraw.Draw(image)
    for r, cells in enumerate(screen["rows"]):
        for c, cell in enumerate(cells):
            fg, bg = colours(cell)
            x, y = c * cell_w, r * cell_h
            draw.rectangle([x, y, x + cell_w - 1, y + cell_h - 1], fill=bg)
            # "\0" is the right half of a wide character, drawn with its left.
            if cell["ch"] not in (" ", "\0"):
                draw.text((x, y + 1), cell["ch"], font=font, fill=fg)
    cursor = screen["cursor"]
    c, r = cursor["column"] - 1, cursor["row"] - 1
    if cursor["visible"] and 0 <= c < COLUMNS and 0 <= r < ROWS:
        fg = colours(screen["rows"][r][c])[0]
        x, y = c * cell_w, r * cell_h
        if cursor["shape"] == "underline":
            draw.rectangle([x, y + cell_h - 3, x + cell_w - 1, y + cell_h - 2], fill=fg)
        elif cursor["shape"] == "bar":
            draw.rectangle([x, y, x + 1, y + cell_h - 1], fill=fg)
        else:
            draw.rectangle([x, y, x + cell_w - 1, y + cell_h - 1], outline=fg)
    image.save(out_path, optimize=True)


def differences(screen, text):
    """The rows whose characters differ from the other terminal's text."""
    other = text.split("\n")
    found = []
    for r, cells in enumerate(screen["rows"]):
        ours = "".join(cell["ch"] for cell in cells if cell["ch"] != "\0").rstrip()
        theirs = other[r].rstrip() if r < len(other) else ""
        if ours != theirs:
            found.append(f"row {r + 1}: libvterm shows {ours!r}, the other {theirs!r}")
    return found


def main(argv):
    if len(argv) not in (3, 5) or (len(argv) == 5 and argv[3] != "--same-as"):
        sys.exit(__doc__)
    with open(argv[1], encoding="utf-8") as f:
        screen = json.load(f)
    found = unused_attributes(screen)
    if found:
        sys.exit("screenshot_render: attributes the editor never sends:\n" + "\n".join(found[:10]))
    if len(argv) == 5:
        with open(argv[4], encoding="utf-8", errors="replace") as f:
            found = differences(screen, f.read())
        if found:
            sys.exit("screenshot_render: the two terminals disagree:\n" + "\n".join(found))
    render(screen, argv[2])


if __name__ == "__main__":
    main(sys.argv)
