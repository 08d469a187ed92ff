#!/usr/bin/python3
"""Renders a tmux capture (capture-pane -e -p) of the 80 x 25 screen as a PNG.

Usage: screenshot_render.py CAPTURE OUT.png [CURSOR_COLUMN CURSOR_ROW]

The capture holds the pane's text with SGR escape sequences for its colours.
Each cell becomes a box of the font's cell size in the colours of the PC text
screen, so that 07h shows light grey on black and 70h black on light grey as
on the real display. The cursor (0-based column and row, as tmux reports
them) is drawn as the underline the editor uses in insert mode.

Needs python3-pil and a monospace font (fonts-dejavu-core).
"""

import sys

from PIL import Image, ImageDraw, ImageFont

COLUMNS, ROWS = 80, 25
FONT_PATHS = [
    "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf",
    "/usr/share/fonts/TTF/DejaVuSansMono.ttf",
]
FONT_SIZE = 16

# The PC text screen's sixteen colours, in the terminal's ANSI order (0 black,
# 1 red, 2 green, 3 yellow shown as brown, 4 blue, 5 magenta, 6 cyan, 7 white
# shown as light grey), then their bright forms.
PALETTE = [
    (0x00, 0x00, 0x00), (0xAA, 0x00, 0x00), (0x00, 0xAA, 0x00), (0xAA, 0x55, 0x00),
    (0x00, 0x00, 0xAA), (0xAA, 0x00, 0xAA), (0x00, 0xAA, 0xAA), (0xAA, 0xAA, 0xAA),
    (0x55, 0x55, 0x55), (0xFF, 0x55, 0x55), (0x55, 0xFF, 0x55), (0xFF, 0xFF, 0x55),
    (0x55, 0x55, 0xFF), (0xFF, 0x55, 0xFF), (0x55, 0xFF, 0xFF), (0xFF, 0xFF, 0xFF),
]
DEFAULT_FG, DEFAULT_BG = 7, 0


def colour_256(n):
    if n < 16:
        return PALETTE[n]
    if n < 232:
        n -= 16
        steps = [0, 95, 135, 175, 215, 255]
        return (steps[n // 36], steps[n // 6 % 6], steps[n % 6])
    grey = 8 + (n - 232) * 10
    return (grey, grey, grey)


class Pen:
    def __init__(self):
        self.reset()

    def reset(self):
        self.fg = PALETTE[DEFAULT_FG]
        self.bg = PALETTE[DEFAULT_BG]
        self.fg_index = DEFAULT_FG
        self.bold = False
        self.reverse = False

    def colours(self):
        fg = self.fg
        # A terminal with eight colours shows a bright foreground as bold.
        if self.bold and self.fg_index is not None and self.fg_index < 8:
            fg = PALETTE[self.fg_index + 8]
        return (self.bg, fg) if self.reverse else (fg, self.bg)


def extended_colour(params, i):
    """Reads 5;n or 2;r;g;b after a 38 or 48; returns (rgb, index, next i)."""
    if i < len(params) and params[i] == 5 and i + 1 < len(params):
        n = params[i + 1]
        return colour_256(n), n if n < 16 else None, i + 2
    if i < len(params) and params[i] == 2 and i + 3 < len(params):
        return tuple(params[i + 1:i + 4]), None, i + 4
    return None, None, len(params)


def apply_sgr(pen, params):
    if not params:
        params = [0]
    i = 0
    while i < len(params):
        p = params[i]
        i += 1
        if p == 0:
            pen.reset()
        elif p == 1:
            pen.bold = True
        elif p == 22:
            pen.bold = False
        elif p == 7:
            pen.reverse = True
        elif p == 27:
            pen.reverse = False
        elif 30 <= p <= 37:
            pen.fg, pen.fg_index = PALETTE[p - 30], p - 30
        elif 90 <= p <= 97:
            pen.fg, pen.fg_index = PALETTE[p - 90 + 8], p - 90 + 8
        elif p == 39:
            pen.fg, pen.fg_index = PALETTE[DEFAULT_FG], DEFAULT_FG
        elif 40 <= p <= 47:
            pen.bg = PALETTE[p - 40]
        elif 100 <= p <= 107:
            pen.bg = PALETTE[p - 100 + 8]
        elif p == 49:
            pen.bg = PALETTE[DEFAULT_BG]
        elif p in (38, 48):
            rgb, index, i = extended_colour(params, i)
            if rgb is None:
                continue
            if p == 38:
                pen.fg, pen.fg_index = rgb, index
            else:
                pen.bg = rgb


def parse_capture(data):
    """The grid: ROWS lists of COLUMNS cells (character, fg, bg)."""
    pen = Pen()
    blank = (" ", PALETTE[DEFAULT_FG], PALETTE[DEFAULT_BG])
    grid = [[blank] * COLUMNS for _ in range(ROWS)]
    row = col = 0
    i = 0
    while i < len(data) and row < ROWS:
        ch = data[i]
        if ch == "\x1b" and i + 1 < len(data) and data[i + 1] == "[":
            j = i + 2
            while j < len(data) and not ("@" <= data[j] <= "~"):
                j += 1
            if j < len(data) and data[j] == "m":
                body = data[i + 2:j].replace(":", ";")
                apply_sgr(pen, [int(p) if p.isdigit() else 0 for p in body.split(";")]
                          if body else [])
            i = j + 1
            continue
        if ch == "\x1b":  # any other escape (charset selection and the like)
            i += 2
            continue
        if ch == "\n":
            row, col = row + 1, 0
        elif col < COLUMNS:
            fg, bg = pen.colours()
            grid[row][col] = (ch, fg, bg)
            col += 1
        i += 1
    return grid


def load_font():
    for path in FONT_PATHS:
        try:
            return ImageFont.truetype(path, FONT_SIZE)
        except OSError:
            pass
    sys.exit("screenshot_render: no DejaVu Sans Mono font; apt-get install fonts-dejavu-core")


def render(grid, cursor, out_path):
    font = load_font()
    cell_w = round(font.getlength("M"))
    ascent, descent = font.getmetrics()
    cell_h = ascent + descent + 2
    image = Image.new("RGB", (COLUMNS * cell_w, ROWS * cell_h), PALETTE[DEFAULT_BG])
    draw = ImageDraw.Draw(image)
    for r, cells in enumerate(grid):
        for c, (ch, fg, bg) in enumerate(cells):
            x, y = c * cell_w, r * cell_h
            draw.rectangle([x, y, x + cell_w - 1, y + cell_h - 1], fill=bg)
            if ch != " ":
                draw.text((x, y + 1), ch, font=font, fill=fg)
    if cursor is not None:
        c, r = cursor
        if 0 <= c < COLUMNS and 0 <= r < ROWS:
            fg = grid[r][c][1]
            x, y = c * cell_w, (r + 1) * cell_h
            draw.rectangle([x, y - 3, x + cell_w - 1, y - 2], fill=fg)
    image.save(out_path, optimize=True)


def main(argv):
    if len(argv) not in (3, 5):
        sys.exit(__doc__)
    with open(argv[1], encoding="utf-8", errors="replace") as f:
        grid = parse_capture(f.read())
    cursor = (int(argv[3]), int(argv[4])) if len(argv) == 5 else None
    render(grid, cursor, argv[2])


if __name__ == "__main__":
    main(sys.argv)
