#!/usr/bin/env python3
"""Writes src/buffer/char_classes.cc: the characters beyond U+009F that do
not take exactly one column of a terminal, as ranges of one kind each, from
the Unicode data of this Python (unicodedata).

    python3 scripts/char_classes.py > src/buffer/char_classes.cc
    clang-format -i src/buffer/char_classes.cc

The kinds follow what terminals do with them: a character of East Asian
width W or F takes two columns; a nonspacing or enclosing mark, and the
medial and final jamo of Hangul, join the character before them; a format
character takes no column (the soft hyphen and the signs that stand in front
of Arabic numbers do); a code point without a character (unassigned, a
surrogate, a noncharacter) and the line and paragraph separators are none
to edit. Everything else beyond U+009F takes one column.
"""
import sys
import unicodedata

# Format characters that terminals show in a column of their own.
SPACING_FORMAT = {0x00AD, 0x0600, 0x0601, 0x0602, 0x0603, 0x0604, 0x0605, 0x06DD, 0x070F,
                  0x0890, 0x0891, 0x08E2, 0x110BD, 0x110CD}
HANGUL_JOINING = [(0x1160, 0x11FF), (0xD7B0, 0xD7FF)]


def kind(cp):
    ch = chr(cp)
    category = unicodedata.category(ch)
    if category in ("Cn", "Cs", "Zl", "Zp"):
        return "notCharacter"
    if category in ("Mn", "Me") or any(lo <= cp <= hi for lo, hi in HANGUL_JOINING):
        return "combining"
    if category == "Cf" and cp not in SPACING_FORMAT:
        return "noColumn"
    if unicodedata.east_asian_width(ch) in ("W", "F"):
        return "twoColumns"
    return None


def ranges():
    start, current = None, None
    for cp in range(0xA0, 0x110000):
        k = kind(cp)
        if k != current:
            if current is not None:
                yield start, cp - 1, current
            start, current = cp, k
    if current is not None:
        yield start, 0x10FFFF, current


def main():
    out = sys.stdout
    out.write("// Written by scripts/char_classes.py from the Unicode data of Python's\n")
    out.write(f"// unicodedata, Unicode {unicodedata.unidata_version}; do not edit.\n")
    out.write('#include "buffer/char_classes.h"\n\n#include <algorithm>\n#include <iterator>\n\n')
    out.write("namespace {\n\nstruct Range {\n  char32_t first, last;\n  CharClass kind;\n};\n\n")
    out.write("constexpr Range Ranges[] = {\n")
    for first, last, k in ranges():
        out.write(f"    {{0x{first:04X}, 0x{last:04X}, CharClass::{k}}},\n")
    out.write("};\n\n}  // namespace\n\n")
    out.write("CharClass charClass(char32_t ch) {\n"
              "  if (ch < 0xA0) return ch < 0x20 || ch >= 0x7F ? CharClass::control : "
              "CharClass::oneColumn;\n"
              "  if (ch > 0x10FFFF) return CharClass::notCharacter;\n"
              "  auto after = std::upper_bound(std::begin(Ranges), std::end(Ranges), ch,\n"
              "                                [](char32_t c, const Range& r) { return c < r.first; });\n"
              "  if (after == std::begin(Ranges)) return CharClass::oneColumn;\n"
              "  const Range& range = *std::prev(after);\n"
              "  return ch <= range.last ? range.kind : CharClass::oneColumn;\n"
              "}\n")


if __name__ == "__main__":
    main()
