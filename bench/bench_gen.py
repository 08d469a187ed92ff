#!/usr/bin/env python3
"""Writes the bench's test texts: deterministic (seeded) CR LF files of
English-like words, the same bytes on every run and every machine.

  text-1m.txt, text-10m.txt, text-100m.txt  paragraphs of 20-400 words,
                                            about 8% empty lines
  long-10m.txt                              lines of 5,000-50,000 characters
  utf8-100m.txt                             UTF-8 with LF line ends, paragraphs
                                            as above, an accented letter every
                                            few words (all in code page 437)
  cp437-100m.txt                            the same text in the native format:
                                            code page 437, CR LF line ends
  dozen-100m.txt                            utf8-100m.txt with twelve of its
                                            accented letters made ones outside
                                            code page 437 (à â ... become ą ă ...),
                                            of two bytes as well, so the same
                                            size and lines
  words.env                                 the marker words (shell syntax)

Every file begins with a paragraph of at least 2,000 characters whose first
word is PRESENT_WORD, so a program opened on the file shows that word first
and the cursor stands at the start of a long paragraph. The word recurs all
through the text. MISSING_WORD never occurs: it is longer than any word made
here. TAIL_WORD occurs once, at the start of the text's second last
paragraph, so a search for it leads close to the end of the text, to a line
that Backspace joins with the short paragraph above it.

Usage: bench_gen.py OUTDIR   (files made by this same script are kept)
"""

import hashlib
import os
import random
import sys

SEED = 20261222
PRESENT_WORD = "lantern"
MISSING_WORD = "quoxilbrandest"  # 14 letters; no generated word has more than 12
TAIL_WORD = "marmalade"
MB = 1_000_000

ONSETS = ["", "b", "c", "d", "f", "g", "h", "l", "m", "n", "p", "r", "s", "t", "w",
          "br", "ch", "cl", "cr", "dr", "fl", "gr", "pl", "pr", "sh", "st", "th", "tr", "wh"]
VOWELS = ["a", "e", "i", "o", "u", "ea", "ee", "ai", "ou", "oo", "y"]
CODAS = ["", "", "", "n", "r", "s", "t", "l", "d", "m", "ng", "st", "nd", "ck", "th"]
COMMON = ["the", "of", "and", "a", "to", "in", "is", "it", "that", "was", "for", "on", "as",
          "with", "he", "be", "at", "by", "this", "had", "not", "are", "but", "from", "or",
          "have", "an", "they", "which", "one", "you", "were", "her", "all", "she", "there"]


def make_word(rng):
    while True:
        syllables = rng.choice((1, 1, 2, 2, 2, 3, 3, 4))
        word = "".join(rng.choice(ONSETS) + rng.choice(VOWELS) + rng.choice(CODAS)
                       for _ in range(syllables))
        if 1 <= len(word) <= 12 and not any(m in word for m in (MISSING_WORD, TAIL_WORD)):
            return word


def word_pool(rng):
    """A pool to draw from uniformly: common words repeated often, a long
    tail of rarer ones, so frequencies fall off roughly as in English."""
    vocab = sorted({make_word(rng) for _ in range(6000)})
    rng.shuffle(vocab)
    pool = []
    for rank, word in enumerate(COMMON + vocab):
        pool.extend([word] * max(1, 4000 // (rank + 8)))
    pool.extend([PRESENT_WORD] * 40)
    return pool


def paragraph(rng, pool, words):
    return " ".join(rng.choices(pool, k=words))


def opening(rng, pool):
    text = PRESENT_WORD
    while len(text) < 2000:
        text += " " + paragraph(rng, pool, 20)
    return text


def body_lines(rng, pool):
    while True:
        if rng.random() < 0.08:
            yield ""
        else:
            yield paragraph(rng, pool, rng.randint(20, 400))


def long_lines(rng, pool):
    while True:
        target = rng.randint(5000, 50000)
        text = paragraph(rng, pool, target // 5)
        while len(text) < target:
            text += " " + paragraph(rng, pool, 50)
        cut = text.rfind(" ", 0, target)
        yield text[:cut] if cut > 5000 else text[:target]


def write_text(path, size, lines, closing, end="\r\n", encoding="ascii"):
    """Writes lines until the file reaches size bytes, then the closing ones."""
    tmp = path + ".tmp"
    written = 0
    with open(tmp, "wb") as out:
        chunk = []
        for line in lines:
            data = (line + end).encode(encoding)
            chunk.append(data)
            written += len(data)
            if len(chunk) >= 2000:
                out.write(b"".join(chunk))
                chunk = []
            if written >= size:
                break
        chunk.extend((line + end).encode(encoding) for line in closing)
        out.write(b"".join(chunk))
    os.replace(tmp, path)


def wrapped(text, width=80):
    """The lines of a paragraph as the editor wraps it: a soft line fills
    the width only when it ends in a blank, the last line keeps one column
    free for the paragraph sign, a break falls after the last blank that
    fits, and a word longer than the line is cut."""
    lines, buf = [], text + "\r\n"
    while True:
        marked = buf.endswith("\r\n")
        length = len(buf) - 2 if marked else len(buf)
        if length < width or (not marked and length == width and buf[-1] == " "):
            return lines + [buf]
        p = min(width, len(buf))
        if buf[p - 1] == " ":
            p -= 1
        else:
            while p > 0 and buf[p - 1] != " ":
                p -= 1
        cut = p + 1 if " " in buf and p > 0 else width + 1
        lines.append(buf[:cut - 1])
        buf = buf[cut - 1:]


def closing_lines(rng, pool):
    """The paragraph that TAIL_WORD begins ends in a short line and follows a
    short one-line paragraph: Backspace at its start then pulls every line up
    and empties its last line, whatever the exact wrap rule."""
    short = [word for word in pool if len(word) <= 2]
    above = paragraph(rng, short, 20)
    tail = TAIL_WORD
    while len(tail) < 300 or len(wrapped(tail)[-1]) > 10:
        tail += " " + rng.choice(pool)
    return [paragraph(rng, pool, 60), above, tail, paragraph(rng, pool, 30)]


def make_text(path, size, seed):
    rng = random.Random(seed)
    pool = word_pool(rng)

    def lines():
        yield opening(rng, pool)
        yield from body_lines(rng, pool)

    write_text(path, size, lines(), closing_lines(rng, pool))


def make_long(path, size, seed):
    rng = random.Random(seed)
    pool = word_pool(rng)

    def lines():
        first = next(long_lines(rng, pool))
        yield PRESENT_WORD + " " + first
        yield from long_lines(rng, pool)

    write_text(path, size, lines(), [])


ACCENTED = {"a": "àâä", "c": "ç", "e": "éèê", "i": "ïî", "n": "ñ", "o": "öô", "u": "üû"}


def accented(rng, text):
    """About every fourth word gets one of its letters accented."""
    words = text.split(" ")
    for i, word in enumerate(words):
        spots = [k for k, letter in enumerate(word) if letter in ACCENTED]
        if spots and rng.random() < 0.25:
            k = rng.choice(spots)
            words[i] = word[:k] + rng.choice(ACCENTED[word[k]]) + word[k + 1:]
    return " ".join(words)


def make_utf8(path, size, seed):
    rng = random.Random(seed)
    pool = word_pool(rng)

    def lines():
        first = opening(rng, pool)
        yield PRESENT_WORD + accented(rng, first[len(PRESENT_WORD):])
        for line in body_lines(rng, pool):
            yield accented(rng, line)

    write_text(path, size, lines(), [], end="\n", encoding="utf-8")


def make_cp437(path, size, seed):
    """The text of make_utf8 with these arguments, in the native format."""
    source = os.path.join(os.path.dirname(path), "utf8-100m.txt")
    with open(source, encoding="utf-8", newline="") as text:
        native = text.read().replace("\n", "\r\n").encode("cp437")
    with open(path + ".tmp", "wb") as out:
        out.write(native)
    os.replace(path + ".tmp", path)


# Twelve of the accented letters above become letters that code page 437 does
# not have, each of two bytes in UTF-8 as the one it replaces: a Unix text
# gives them codes of their own as they first come.
DOZEN = str.maketrans("àâçéèêïîñöôü", "ąăčęěēıīńőøű")


def make_dozen(path, size, seed):
    """The text of make_utf8 with twelve letters outside code page 437."""
    source = os.path.join(os.path.dirname(path), "utf8-100m.txt")
    with open(source, encoding="utf-8", newline="") as text:
        dozen = text.read().translate(DOZEN).encode("utf-8")
    with open(path + ".tmp", "wb") as out:
        out.write(dozen)
    os.replace(path + ".tmp", path)


def stamp():
    with open(__file__, "rb") as me:
        return hashlib.sha256(me.read()).hexdigest()[:16]


def up_to_date(outdir, names):
    try:
        with open(os.path.join(outdir, "words.env")) as env:
            made = f"GENERATOR={stamp()}\n" in env.read()
    except OSError:
        return False
    return made and all(os.path.exists(os.path.join(outdir, name)) for name in names)


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: bench_gen.py OUTDIR")
    outdir = sys.argv[1]
    os.makedirs(outdir, exist_ok=True)
    jobs = [("text-1m.txt", 1 * MB, make_text, 1), ("text-10m.txt", 10 * MB, make_text, 2),
            ("text-100m.txt", 100 * MB, make_text, 3), ("long-10m.txt", 10 * MB, make_long, 4),
            ("utf8-100m.txt", 100 * MB, make_utf8, 5), ("cp437-100m.txt", 100 * MB, make_cp437, 5),
            ("dozen-100m.txt", 100 * MB, make_dozen, 5)]
    if up_to_date(outdir, [job[0] for job in jobs]):
        return
    for name, size, make, offset in jobs:
        path = os.path.join(outdir, name)
        print(f"writing {path}", flush=True)
        make(path, size, SEED + offset)
    with open(os.path.join(outdir, "words.env"), "w") as out:
        out.write(f"PRESENT_WORD={PRESENT_WORD}\nMISSING_WORD={MISSING_WORD}\n"
                  f"TAIL_WORD={TAIL_WORD}\nGENERATOR={stamp()}\n")


if __name__ == "__main__":
    main()
