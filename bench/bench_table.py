#!/usr/bin/env python3
"""Prints the bench's one table: each figure, the peer's figure, their ratio
(MURVANE's figure over the peer's) and whether the goal holds.

Usage: bench_table.py ENGINE_JSON SIDES_JSON
"""

import json
import re
import sys

MB = 1e6


def plain_name(name):
    """A case's name without the suffixes that fixed iteration counts,
    repetitions and timing by hand add to it."""
    return re.sub(r"/(iterations|min_time|repeats):[^/]*|/manual_time", "", name)


def engine_cases(path):
    """The engine's cases by name."""
    with open(path) as report:
        return {plain_name(case["name"]): case for case in json.load(report)["benchmarks"]
                if case.get("run_type", "iteration") == "iteration"}


def engine_medians(path):
    """The medians of the engine's cases that ran several times, by name."""
    with open(path) as report:
        return {plain_name(case["run_name"]): case for case in json.load(report)["benchmarks"]
                if case.get("aggregate_name") == "median"}


def rate(case):
    return case["bytes_per_second"] / MB


def time_us(case):
    scale = {"ns": 1e-3, "us": 1.0, "ms": 1e3, "s": 1e6}[case["time_unit"]]
    return case["real_time"] * scale


class Table:
    def __init__(self):
        self.rows = []

    def goal(self, figure, mine, unit, peer, theirs, ratio, goal, holds):
        self.rows.append((figure, f"{mine:.4g} {unit}", peer,
                          f"{theirs:.4g} {unit}" if theirs is not None else "",
                          f"{ratio:.3f}" if ratio is not None else "", goal,
                          "" if holds is None else "yes" if holds else "NO"))

    def info(self, figure, mine, unit):
        self.rows.append((figure, f"{mine:.4g} {unit}", "", "", "", "", ""))

    def print(self):
        head = ("figure", "MURVANE", "peer", "peer's figure", "ratio", "goal", "holds")
        widths = [max(len(row[i]) for row in self.rows + [head]) for i in range(len(head))]
        line = "  ".join("-" * w for w in widths)
        print(line)
        for row in [head, None] + self.rows:
            print(line if row is None else "  ".join(c.ljust(w) for c, w in zip(row, widths)))
        print(line)
        failed = sum(1 for row in self.rows if row[6] == "NO")
        total = sum(1 for row in self.rows if row[6])
        print(f"{total - failed} of {total} goals hold")


def slowest(figures):
    return max(figures["all_seconds"])


def load_rows(table, sides):
    load = sides["load"]["text-100m"]
    size = sides["sizes"]["text-100m"]
    mine, vim = load["murvane"]["seconds"], load["vim"]["seconds"]
    table.goal("load + first screen, 100 MB", mine, "s", "vim", vim, mine / vim, "<= 0.3",
               mine <= 0.3 * vim)
    worst = slowest(load["murvane"])
    table.goal(f"  slowest of {len(load['murvane']['all_seconds'])} runs", worst, "s",
               "vim, median", vim, worst / vim, "<= 0.3", worst <= 0.3 * vim)
    for peer in ("vim", "nano"):
        table.info(f"  ({peer}: median, slowest {slowest(load[peer]):.3g} s)",
                   load[peer]["seconds"], "s")
    peak = load["murvane"]["peak_kb"] * 1024
    table.goal("peak memory, 100 MB", peak / MB, "MB", "file size", size / MB, peak / size,
               "<= 1.3", peak <= 1.3 * size)
    for peer in ("vim", "nano"):
        table.info(f"  ({peer} peak memory)", load[peer]["peak_kb"] * 1024 / MB, "MB")
    long = sides["load"]["long-10m"]
    mine, vim = long["murvane"]["seconds"], long["vim"]["seconds"]
    table.goal("load + first screen, 10 MB long lines", mine, "s", "vim", vim, mine / vim, "",
               None)
    table.info("  (slowest run)", slowest(long["murvane"]), "s")


def quit_rows(table, sides):
    """From the quit key to the program gone, after the 100 MB load: without
    the escape delay, which only tells a lone ESC from a key's sequence, and
    with it."""
    if "quit" not in sides:
        return
    quit = sides["quit"]
    nano = quit["nano"]["seconds"] * 1e3
    mine = quit["murvane_no_delay"]["seconds"] * 1e3
    table.goal("quit, 100 MB, ESC to prompt, ESCDELAY=0", mine, "ms", "nano ^X", nano,
               mine / nano, "<= 1", mine <= nano)
    worst = slowest(quit["murvane_no_delay"]) * 1e3
    table.goal(f"  slowest of {len(quit['murvane']['all_seconds'])} runs", worst, "ms",
               "nano ^X, median", nano, worst / nano, "<= 1", worst <= nano)
    table.info(f"  (ESCDELAY=25 as elsewhere; slowest {slowest(quit['murvane']) * 1e3:.3g} ms)",
               quit["murvane"]["seconds"] * 1e3, "ms")
    table.info(f"  (vim: median, slowest {slowest(quit['vim']) * 1e3:.3g} ms)",
               quit["vim"]["seconds"] * 1e3, "ms")


def relayout_rows(table, sides, engine):
    size = sides["sizes"]["text-100m"] / MB
    fold = size / sides["tools"]["fold_seconds"]
    program = size / sides["relayout"]["seconds"]
    table.goal("re-layout at 60, whole program", program, "MB/s", "fold -s -w 60", fold,
               program / fold, ">= 1", program >= fold)
    case = engine["relayoutAt60/text-100m"]
    table.goal("re-layout at 60, engine", rate(case), "MB/s", "fold -s -w 60", fold,
               rate(case) / fold, ">= 1", rate(case) >= fold)
    left = case["old_bytes_left"]
    table.goal("  old records left after it", left, "bytes", "", None, None, "0", left == 0)


def search_rows(table, sides, engine):
    size = sides["sizes"]["text-100m"] / MB
    grep = size / sides["tools"]["grep_seconds"]
    program = size / sides["search"]["seconds"]
    table.goal("search, missing word, whole program", program, "MB/s", "grep -F", grep,
               program / grep, ">= 0.5", program >= 0.5 * grep)
    mine = rate(engine["searchMissing/text-100m"])
    table.goal("search, missing word, engine", mine, "MB/s", "grep -F", grep, mine / grep,
               ">= 0.5", mine >= 0.5 * grep)


def bytes_rows(table, sides):
    typed = sides["bytes"]
    for what, goal, factor in (("median", "<= 0.5", 0.5), ("mean", "<= 1", 1.0)):
        best = min(("nano", "vim"), key=lambda peer: typed[peer][what])
        mine, theirs = typed["murvane"][what], typed[best][what]
        table.goal(f"bytes per typed char, {what}", mine, "B", best, theirs,
                   mine / theirs if theirs else None, goal, mine <= factor * theirs)
    for peer in ("nano", "vim"):
        table.info(f"  ({peer} {typed[peer]['median']:g} median, mean)", typed[peer]["mean"], "B")


def response_rows(table, sides):
    for key, figure in (("typing", "response per key, typing, 10 MB"),
                        ("join", "response, Backspace join, 100 MB")):
        mine = sides[key]["murvane"]["median_us"]
        floor = sides[key]["echo"]["median_us"]
        table.goal(figure, mine, "us", "echo floor", floor, mine / floor, "<= 1.2",
                   mine <= 1.2 * floor)
        table.info("  (recovery copies written meanwhile)", sides[key]["copies_written"], "")


def recovery_rows(table, sides):
    copy = sides["first_copy"]
    table.info(f"recovery copy of 100 MB text written ({copy['size']} B)", copy["seconds"], "s")
    mine, floor = copy["murvane"]["median_us"], copy["echo"]["median_us"]
    table.goal(f"  response per key meanwhile ({copy['keys_meanwhile']} keys)", mine, "us",
               "echo floor", floor, mine / floor, "", None)
    table.info("  (slowest key meanwhile)", max(copy["murvane"]["all_us"]), "us")


def paste_rows(table, sides):
    paste = sides["paste"]
    table.goal(f"paste of {paste['length']} chars, shown", paste["seconds"], "s", "", None,
               None, "< 0.2 s", paste["seconds"] < 0.2 and paste["whole"])


def unix_load_rows(table, sides):
    """The whole program on the UTF-8 texts with -u, against the same text as
    a native file (the same characters and paragraphs on the same screen),
    with the wide blocks and without them (MURVANE_NO_WIDE=1, as on a
    processor without 512-bit byte instructions), and beside it the same
    bytes read natively."""
    load = sides["unix_load"]
    text = load["same_text"]["seconds"]
    for case, figure in (("unix", "load + first screen, 100 MB UTF-8, Unix text"),
                         ("narrow", "  (without 512-bit byte instructions)"),
                         ("dozen", "load + first screen, 100 MB UTF-8, a dozen letters outside"
                                   " code page 437"),
                         ("dozen_narrow", "  (without 512-bit byte instructions)")):
        mine = load[case]["seconds"]
        table.goal(figure, mine, "s", "same text natively", text, mine / text, "<= 1.2",
                   mine <= 1.2 * text)
    mine = load["unix"]["seconds"]
    worst, text_worst = slowest(load["unix"]), slowest(load["same_text"])
    table.goal(f"  slowest of {len(load['unix']['all_seconds'])} runs", worst, "s",
               "same text, slowest", text_worst, worst / text_worst, "<= 1.2",
               worst <= 1.2 * text_worst)
    same_bytes = load["same_bytes"]["seconds"]
    table.goal("  (Unix text beside the same bytes natively)", mine, "s", "same bytes natively",
               same_bytes, mine / same_bytes, "", None)
    table.info("  (peak memory, Unix text)", load["unix"]["peak_kb"] * 1024 / MB, "MB")


def unix_rows(table, engine, medians):
    """The readers' figures from their rotating turns, the goal against the
    same text as a native file, with the wide blocks and without them; the
    text with a dozen letters outside code page 437 beside the one without;
    then the medians of their own repeated runs."""
    def ms(name):
        return time_us(medians[name]) / 1e3
    turns = engine["readUnixInTurns/utf8-100m"]
    for case, figure in (("unix", "Unix text read + wrap, 100 MB UTF-8"),
                         ("narrow", "  (without 512-bit byte instructions)"),
                         ("dozen", "Unix text read + wrap, a dozen letters outside code page 437"),
                         ("dozen_narrow", "  (without 512-bit byte instructions)")):
        ratio = turns["to_same_text" if case == "unix" else f"{case}_to_same_text"]
        table.goal(figure, turns[f"{case}_ms"], "ms", "same text natively",
                   turns["same_text_ms"], ratio, "<= 1.2", ratio <= 1.2)
    for case, figure in (("dozen", "  (a dozen outside beside none)"),
                         ("dozen_narrow", "  (the same, without 512-bit byte instructions)")):
        ratio = turns[f"{case}_to_none"]
        none = turns["unix_ms" if case == "dozen" else "narrow_ms"]
        table.goal(figure, turns[f"{case}_ms"], "ms", "none outside", none, ratio, "<= 1.05",
                   ratio <= 1.05)
    table.goal("  (beside the same bytes natively)", turns["unix_ms"], "ms", "same bytes natively",
               turns["same_bytes_ms"], turns["to_same_bytes"], "", None)
    table.info("  (Unix text, its own runs)", ms("readUnixText/utf8-100m"), "ms")
    table.info("  (the same text as a native file, its own runs)", ms("readAndWrap/cp437-100m"),
               "ms")
    table.info("  (Unix text without 512-bit byte instructions)",
               ms("readUnixText/utf8-100m/narrow"), "ms")
    table.info("  (a dozen letters outside code page 437)", ms("readUnixText/dozen-100m"), "ms")


def engine_rows(table, engine):
    for name in ("text-1m", "text-10m", "text-100m", "long-10m"):
        table.info(f"engine: read + wrap {name}", rate(engine[f"readAndWrap/{name}"]), "MB/s")
    table.info("engine: type at start of 2,000 chars",
               time_us(engine["typeAtParagraphStart/text-1m"]), "us")
    table.info("engine: Backspace join near end",
               time_us(engine["backspaceJoinNearEnd/text-100m"]), "us")
    for case, figure in (("presentTyping/text-1m", "typed"), ("presentJoins/text-100m", "join")):
        table.info(f"engine: presenter per {figure} screen", time_us(engine[case]), "us")
    table.info("engine: join and its bytes, after 50 ms idle",
               time_us(engine["coldJoin/text-100m/0"]), "us")
    for megabytes in (1, 64):
        table.info(f"engine: join and its bytes, {megabytes} MB swept",
                   time_us(engine[f"coldJoin/text-100m/{megabytes}"]), "us")
    table.info("engine: PgDn, 100 MB", time_us(engine["pageDown/text-100m"]), "us")
    to_end = engine["pageDownToTheEnd/text-100m"]
    table.info(f"engine: PgDn to the end, {to_end['keys']:.0f} keys", to_end["ms_to_the_end"], "ms")
    table.info("engine: Ctrl-End, 100 MB", time_us(engine["textEnd/text-100m/1"]), "us")
    table.info("engine: Ctrl-Home, 100 MB", time_us(engine["textEnd/text-100m/0"]), "us")


def undo_rows(table, engine):
    """A margin change on the 100 MB text and its undo: the peak of the heap
    with the history beside the peak of the text alone, and the undo's time."""
    case = engine["marginUndo/text-100m"]
    peak, alone = case["peak_mb"], case["peak_text_mb"]
    table.goal("peak memory, margin change + undo, 100 MB", peak, "MB", "text alone", alone,
               peak / alone, "<= 1.1", peak <= 1.1 * alone)
    table.info("  (the text's own memory)", case["text_mb"], "MB")
    table.info("  (the history after the margin change)", case["history_mb"], "MB")
    table.info("undo of a margin change, 100 MB", time_us(case) / 1e3, "ms")
    table.info("  (the margin change itself)", case["margin_ms"], "ms")


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: bench_table.py ENGINE_JSON SIDES_JSON")
    engine = engine_cases(sys.argv[1])
    with open(sys.argv[2]) as report:
        sides = json.load(report)
    table = Table()
    load_rows(table, sides)
    quit_rows(table, sides)
    relayout_rows(table, sides, engine)
    undo_rows(table, engine)
    search_rows(table, sides, engine)
    bytes_rows(table, sides)
    response_rows(table, sides)
    recovery_rows(table, sides)
    paste_rows(table, sides)
    unix_load_rows(table, sides)
    unix_rows(table, engine, engine_medians(sys.argv[1]))
    engine_rows(table, engine)
    print(f"\nMURVANE bench: {sides['cores']} cores, medians of {sides['runs']} alternating runs, "
          f"{sides['keys']} keys typed one at a time and {sides['keys']} Backspace joins, "
          f"each over {sides.get('sessions', 1)} pairs of sessions; Unix text loads: medians of "
          f"{sides['unix_runs']} alternating runs")
    table.print()


if __name__ == "__main__":
    main()
