#!/usr/bin/env python3
"""Side-by-side runs of the whole program against its peers, on a bare
80 x 25 pty, on the texts that bench_gen.py writes. Prints each figure as it
comes and writes them all as JSON for bench_table.py.

Usage: bench_run.py --murvane BIN --data DIR --out FILE [--runs N] [--keys N]
                    [--sessions N]
"""

import argparse
import json
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bench_pty  # noqa: E402

ENV = {"TERM": "xterm-256color", "LANG": "C.UTF-8", "LC_ALL": "C.UTF-8", "ESCDELAY": "25"}
KEY_QUIET = 0.05  # a key's output is over once the program is this long silent
F2 = b"\x1b[12~"
F6 = b"\x1b[17~"
F7 = b"\x1b[18~"
ESC = b"\x1b"
BACKSPACE = b"\x7f"
ENTER = b"\r"
PASTE_ON, PASTE_OFF = b"\x1b[200~", b"\x1b[201~"
VIM = ["vim", "-u", "NONE", "-N", "-i", "NONE", "-n"]
NANO = ["nano", "--ignorercfiles"]


def say(text):
    print(text, flush=True)


def words_env(data):
    words = {}
    with open(os.path.join(data, "words.env")) as env:
        for line in env:
            name, _, value = line.strip().partition("=")
            words[name] = value.encode()
    return words


class Peer:
    """How to start a program on a file, get it ready to type, and end it."""

    def __init__(self, name, argv, ready=b"", quit_keys=b"", answer=b"", env=None):
        self.name, self.argv, self.ready = name, argv, ready
        self.quit_keys, self.answer = quit_keys, answer
        self.own_env = env or {}

    @property
    def env(self):
        # Read at each start: the bench sets the state folder in ENV once the
        # peers are made.
        return dict(ENV, **self.own_env)

    def start(self, path, memory_file=None):
        argv = self.argv + ([path] if path else [])
        if memory_file:
            argv = ["/usr/bin/time", "-f", "%M", "-o", memory_file] + argv
        return bench_pty.Session(argv, self.env)

    def end(self, session, modified=False):
        session.wait_quiet(0.1)
        return session.finish(self.quit_keys + (self.answer if modified else b""))


def peers(murvane):
    return {
        "murvane": Peer("murvane", [murvane], quit_keys=ESC, answer=b"y"),
        "vim": Peer("vim", VIM + ["-c", "set tw=79 fo+=aw nojs"], ready=b"i",
                    quit_keys=ESC + b":q!\r"),
        "nano": Peer("nano", NANO, quit_keys=b"\x18", answer=b"n"),
    }


def peak_kb(memory_file):
    with open(memory_file) as report:
        lines = report.read().split()
    return int(lines[-1])


def load_once(peer, path, marker, memory_file):
    session = peer.start(path, memory_file=memory_file)
    shown = session.wait_for(marker, 120)
    session.wait_quiet(0.2)
    peer.end(session)
    if shown is None:
        raise RuntimeError(f"{peer.name} never showed the first line of {path}")
    return shown - session.started, peak_kb(memory_file)


def load_turns(cases, marker, runs, scratch):
    """Time from start to the first line on screen, and peak memory, for each
    case, a peer and the file it opens; the cases take turns, so drift in the
    machine's speed hits all alike."""
    times = {name: [] for name in cases}
    memory = {name: [] for name in cases}
    memory_file = os.path.join(scratch, "peak")
    for run in range(runs):
        for name, (peer, path) in cases.items():
            seconds, kb = load_once(peer, path, marker, memory_file)
            times[name].append(seconds)
            memory[name].append(kb)
    result = {}
    for name, (peer, path) in cases.items():
        result[name] = {"seconds": statistics.median(times[name]),
                        "peak_kb": statistics.median(memory[name]),
                        "all_seconds": times[name], "all_peak_kb": memory[name]}
        say(f"  load {os.path.basename(path)} {peer.name}: {result[name]['seconds']:.3f} s, "
            f"peak {result[name]['peak_kb'] / 1024:.1f} MiB")
    return result


def measure_load(all_peers, path, marker, runs, scratch):
    return load_turns({name: (peer, path) for name, peer in all_peers.items()}, marker, runs,
                      scratch)


def measure_unix_load(murvane, utf8, dozen, cp437, marker, runs, scratch):
    """The UTF-8 texts as Unix text (-u), with the wide blocks and without
    them (MURVANE_NO_WIDE=1, as a processor without 512-bit byte
    instructions reads), beside the same text as a native file and the same
    bytes read natively (one long paragraph). The figures lie close
    together, so their ratio takes more turns than the others."""
    unix = Peer("murvane -u", murvane.argv + ["-u"], quit_keys=murvane.quit_keys,
                answer=murvane.answer)
    narrow = Peer("murvane -u, MURVANE_NO_WIDE=1", unix.argv, quit_keys=murvane.quit_keys,
                  answer=murvane.answer, env={"MURVANE_NO_WIDE": "1"})
    return load_turns({"unix": (unix, utf8), "narrow": (narrow, utf8), "dozen": (unix, dozen),
                       "dozen_narrow": (narrow, dozen), "same_text": (murvane, cp437),
                       "same_bytes": (murvane, utf8)}, marker, runs, scratch)


def measure_quit(all_peers, path, marker, runs):
    """From the key that quits an unchanged text (ESC; nano ^X; vim :q!) to
    the moment the shell could print its prompt, the program gone; the
    programs take turns. A lone ESC is told from the start of a key's
    sequence only by the escape delay, so MURVANE runs twice: with the
    ESCDELAY of every other row, and with none, which leaves what the program
    itself takes to end."""
    murvane = all_peers["murvane"]
    cases = dict(all_peers)
    cases["murvane_no_delay"] = Peer("murvane, ESCDELAY=0", murvane.argv,
                                     quit_keys=murvane.quit_keys, env={"ESCDELAY": "0"})
    times = {name: [] for name in cases}
    for run in range(runs):
        for name, peer in cases.items():
            session = open_ready(peer, path, marker)
            seconds = session.ended_after(peer.quit_keys)
            if seconds is None:
                raise RuntimeError(f"{peer.name} did not end after its quit keys")
            times[name].append(seconds)
    result = {name: {"seconds": statistics.median(all), "all_seconds": all}
              for name, all in times.items()}
    for name, figures in result.items():
        say(f"  quit {os.path.basename(path)} {cases[name].name}: "
            f"{figures['seconds'] * 1e3:.1f} ms, slowest {max(figures['all_seconds']) * 1e3:.1f} ms")
    return result


def typed_keys(count):
    """Ordinary typing: words and blanks, one byte per key."""
    phrase = b"the quick brown fox jumps over the lazy dog and "
    return [phrase[i % len(phrase):i % len(phrase) + 1] for i in range(count)]


def open_ready(peer, path, marker):
    session = peer.start(path)
    if session.wait_for(marker, 120) is None:
        raise RuntimeError(f"{peer.name} never showed {path}")
    session.wait_quiet(0.3)
    if peer.ready:
        session.key(peer.ready, KEY_QUIET)
    return session


def measure_bytes(all_peers, path, marker, count):
    """Bytes written back for each key typed at the start of the text's first
    paragraph, a long one."""
    result = {}
    for name, peer in all_peers.items():
        session = open_ready(peer, path, marker)
        counts = [session.key(key, KEY_QUIET)[0] for key in typed_keys(count)]
        peer.end(session, modified=True)
        result[name] = {"median": statistics.median(counts), "mean": statistics.mean(counts),
                        "counts": counts}
        say(f"  bytes per key {name}: median {result[name]['median']}, "
            f"mean {result[name]['mean']:.1f}")
    return result


def echo_floor():
    """A program that does nothing but echo each byte in raw mode."""
    session = bench_pty.Session(["sh", "-c", "stty raw -echo && echo ready && exec cat"], ENV)
    session.wait_for(b"ready", 10)
    session.wait_quiet(0.1)
    return session


def summary(seconds):
    return {"median_us": statistics.median(seconds) * 1e6,
            "mean_us": statistics.mean(seconds) * 1e6, "all_us": [s * 1e6 for s in seconds]}


class CopyWatch:
    """The recovery copies that MURVANE writes in its state folder while a
    text has unsaved changes: each copy is renamed into place, so a new inode
    under a copy's name is a new copy."""

    def __init__(self):
        self.folder = os.path.join(ENV["XDG_STATE_HOME"], "murvane")
        self.seen = set()

    def copies(self):
        """(name, stat) of each copy in place now."""
        found = []
        try:
            names = os.listdir(self.folder)
        except OSError:
            return found
        for name in names:
            if name.endswith(".text"):
                try:
                    found.append((name, os.stat(os.path.join(self.folder, name))))
                except FileNotFoundError:
                    pass
        return found

    def look(self):
        for name, facts in self.copies():
            self.seen.add((name, facts.st_ino, facts.st_ctime_ns))
        return len(self.seen)


def paired_keys(session, echo, keys, measured, watch=None):
    """Sends each key to the program and then to the echo floor; returns the
    response times of the keys that measured() picks, for both. A watch looks
    at the recovery copies after each key."""
    mine, floor = [], []
    for index, key in enumerate(keys):
        count, seconds = session.key(key, KEY_QUIET)
        if watch:
            watch.look()
        if not measured(index):
            continue
        if count == 0:
            raise RuntimeError(f"no output for key {key!r}")
        mine.append(seconds)
        floor.append(echo.key(key, KEY_QUIET)[1])
    return mine, floor


def in_sessions(what, peer, path, marker, count, sessions, keys_for, measured, prepare=None):
    """Spreads count measured keys over fresh pairs of sessions, the program
    and the echo floor side by side: where the scheduler happens to put a
    pair moves both figures by more than the keys do, so several pairs give
    a steadier median than one long pair."""
    mine, floor, ratios, copies = [], [], [], 0
    for turn in range(sessions):
        session = open_ready(peer, path, marker)
        if prepare:
            prepare(session)
        echo = echo_floor()
        watch = CopyWatch()
        share = count // sessions + (1 if turn < count % sessions else 0)
        session_mine, session_floor = paired_keys(session, echo, keys_for(share), measured, watch)
        peer.end(session, modified=True)
        echo.finish(b"\x03")
        mine += session_mine
        floor += session_floor
        copies += watch.look()
        ratios.append(statistics.median(session_mine) / statistics.median(session_floor))
    result = {"murvane": summary(mine), "echo": summary(floor), "session_ratios": ratios,
              "copies_written": copies}
    say(f"  response {what} {os.path.basename(path)}: median "
        f"{result['murvane']['median_us']:.0f} us, echo floor {result['echo']['median_us']:.0f} us"
        "; by session " + " ".join(f"{ratio:.3f}" for ratio in ratios)
        + f"; {copies} recovery copies written meanwhile")
    return result


def measure_typing_response(peer, path, marker, count, sessions):
    return in_sessions("typing", peer, path, marker, count, sessions, typed_keys,
                       lambda index: True)


def measure_first_copy(peer, path, marker, limit=300):
    """The first change to the text starts its recovery copy at once, in a
    process of its own: the time from that key to the copy in place (renamed
    into the state folder, which sets its change time), and the keys typed
    meanwhile, briskly (10 ms of quiet after each), then as many at the echo
    floor."""
    brisk = 0.01
    session = open_ready(peer, path, marker)
    watch = CopyWatch()
    keys = typed_keys(100000)
    first_at = time.time()
    session.key(keys[0], brisk)
    mine = []
    for key in keys[1:]:
        if watch.copies() or time.time() - first_at > limit:
            break
        count, seconds = session.key(key, brisk)
        if count == 0:
            raise RuntimeError(f"no output for key {key!r} while the copy was written")
        mine.append(seconds)
    copies = watch.copies()
    peer.end(session, modified=True)
    echo = echo_floor()
    floor = [echo.key(key, brisk)[1] for key in keys[1:len(mine) + 1]]
    echo.finish(b"\x03")
    if not copies or not mine:
        raise RuntimeError("the recovery copy never appeared, or came before a second key")
    _, facts = copies[0]
    result = {"seconds": facts.st_ctime_ns / 1e9 - first_at, "size": facts.st_size,
              "keys_meanwhile": len(mine), "murvane": summary(mine), "echo": summary(floor)}
    say(f"  first recovery copy of {os.path.basename(path)} ({facts.st_size} bytes): "
        f"{result['seconds']:.3f} s; {len(mine)} keys typed meanwhile, median "
        f"{result['murvane']['median_us']:.0f} us, slowest {max(mine) * 1e6:.0f} us, "
        f"echo floor {result['echo']['median_us']:.0f} us")
    return result


def search_to(session, word, timeout=120):
    session.key(F7, KEY_QUIET)
    for byte in word:
        session.key(bytes([byte]), KEY_QUIET)
    sent = session.send(ENTER)
    session.wait_quiet(0.5, limit=timeout, since=sent)
    return sent


def measure_join_response(peer, path, marker, tail_word, count, sessions):
    """Backspace at the start of a paragraph near the end of the text joins
    it with the one above; Enter splits them again for the next turn."""
    return in_sessions("join", peer, path, marker, count, sessions,
                       lambda joins: [BACKSPACE, ENTER] * joins, lambda index: index % 2 == 0,
                       prepare=lambda session: search_to(session, tail_word))


def relayout_once(peer, path, marker):
    """F6 60 Enter: from the Enter to the last byte of the new screen."""
    session = open_ready(peer, path, marker)
    session.key(F6, KEY_QUIET)
    session.key(b"6", KEY_QUIET)
    session.key(b"0", KEY_QUIET)
    sent = session.send(ENTER)
    session.wait_quiet(1.0, limit=300, since=sent)
    seconds = session.last_byte_at - sent
    peer.end(session)
    return seconds


def search_once(peer, path, marker, missing_word):
    """F7 with the missing word, from the first line: from the Enter to the
    message that it is not found."""
    session = open_ready(peer, path, marker)
    session.key(F7, KEY_QUIET)
    for byte in missing_word:
        session.key(bytes([byte]), KEY_QUIET)
    mark = len(session.output)
    sent = session.send(ENTER)
    found = session.wait_for(b"not found", 300, since=mark)
    # The message stands for four seconds and keys meanwhile are dropped;
    # the program has nothing to save, so it is simply stopped.
    session.finish(timeout=0)
    if found is None:
        raise RuntimeError("the search never reported that the word is missing")
    return found - sent


def beside_tool(what, path, runs, once, tool, command, scratch):
    """The program's runs and the tool's, one of each in turn, so that a
    spell of load on the host slows both sides alike; medians of each."""
    mine, theirs = [], []
    for turn in range(runs):
        mine.append(once())
        theirs.append(hyperfine(command, 1, scratch, warmup=1 if turn == 0 else 0))
    say(f"  {what} {os.path.basename(path)}: {statistics.median(mine):.3f} s; "
        f"{tool}: {statistics.median(theirs):.3f} s")
    return ({"seconds": statistics.median(mine), "all_seconds": mine},
            {"seconds": statistics.median(theirs), "all_seconds": theirs})


def paste_text(length):
    rng = random.Random(7)
    words = []
    while sum(len(w) + 1 for w in words) < length:
        words.append("".join(rng.choice("abcdefghijklmnopqrstuvwxyz")
                             for _ in range(rng.randint(1, 12))))
    return " ".join(words)[:length].rstrip().ljust(length, "x").encode()


def measure_paste(peer, length, scratch):
    """A bracketed paste of one paragraph into a new text: from the paste to
    the last byte shown; then saved, to see that every character went in."""
    text = paste_text(length)
    session = peer.start(None)
    session.wait_for(b"F7", 30)
    session.wait_quiet(0.3)
    sent = session.send(PASTE_ON + text + PASTE_OFF)
    session.wait_quiet(0.5, limit=60, since=sent)
    seconds = session.last_byte_at - sent
    saved = os.path.join(scratch, "pasted.txt")
    session.key(F2, KEY_QUIET)
    for byte in saved.encode():
        session.key(bytes([byte]), 0.01)
    session.key(ENTER, 0.3)
    peer.end(session)
    with open(saved, "rb") as back:
        whole = back.read() == text + b"\r\n"
    say(f"  paste of {length} characters: {seconds:.3f} s, text whole: {whole}")
    return {"seconds": seconds, "length": length, "whole": whole}


def hyperfine(command, runs, scratch, warmup=1):
    out = os.path.join(scratch, "hyperfine.json")
    subprocess.run(["hyperfine", "--style", "none", "--warmup", str(warmup), "--runs", str(runs),
                    "--export-json", out, command], check=True, stdout=subprocess.DEVNULL)
    with open(out) as report:
        return report_median(json.load(report))


def report_median(report):
    return statistics.median(report["results"][0]["times"])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--murvane", required=True)
    parser.add_argument("--data", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--keys", type=int, default=200)
    parser.add_argument("--sessions", type=int, default=5)
    parser.add_argument("--only", default="",
                        help="comma-separated sections to run (load, quit, unix_load); "
                             "the table needs them all")
    args = parser.parse_args()
    only = set(filter(None, args.only.split(",")))
    for tool in ("vim", "nano", "hyperfine", "/usr/bin/time", "fold", "grep"):
        if not shutil.which(tool):
            sys.exit(f"bench_run: {tool} is missing (scripts/ensure-deps.sh bench installs it)")

    words = words_env(args.data)
    marker = words["PRESENT_WORD"]
    data = {name: os.path.join(args.data, f"{name}.txt")
            for name in ("text-1m", "text-10m", "text-100m", "long-10m", "utf8-100m",
                         "cp437-100m", "dozen-100m")}
    all_peers = peers(os.path.abspath(args.murvane))
    murvane = all_peers["murvane"]
    unix_runs = 3 * args.runs
    results = {"sizes": {name: os.path.getsize(path) for name, path in data.items()},
               "cores": os.cpu_count(), "runs": args.runs, "keys": args.keys,
               "sessions": args.sessions, "unix_runs": unix_runs}
    with tempfile.TemporaryDirectory(prefix="murvane-bench-") as scratch:
        # MURVANE keeps its recovery copies here, all through the bench.
        ENV["XDG_STATE_HOME"] = os.path.join(scratch, "state")
        if not only or "load" in only:
            say("== start-up and first screen, peak memory")
            results["load"] = {name: measure_load(all_peers, data[name], marker, args.runs,
                                                  scratch)
                               for name in ("text-100m", "long-10m")}
        if not only or "quit" in only:
            say("== quit")
            results["quit"] = measure_quit(all_peers, data["text-100m"], marker, args.runs)
        if not only or "unix_load" in only:
            say("== Unix text: start-up and first screen")
            results["unix_load"] = measure_unix_load(murvane, data["utf8-100m"],
                                                     data["dozen-100m"], data["cp437-100m"],
                                                     marker, unix_runs, scratch)
        if only:
            with open(args.out, "w") as out:
                json.dump(results, out, indent=1)
            return
        say("== whole program: re-layout and search beside fold and grep")
        big = data["text-100m"]
        results["relayout"], fold = beside_tool(
            "re-layout at 60", big, args.runs, lambda: relayout_once(murvane, big, marker),
            "fold -s -w 60", f"fold -s -w 60 {big} > /dev/null", scratch)
        missing = words["MISSING_WORD"]
        results["search"], grep = beside_tool(
            "search", big, args.runs, lambda: search_once(murvane, big, marker, missing),
            "grep -F", f"grep -F -c {missing.decode()} {big}; true", scratch)
        results["tools"] = {"fold_seconds": fold["seconds"], "grep_seconds": grep["seconds"],
                            "fold_all_seconds": fold["all_seconds"],
                            "grep_all_seconds": grep["all_seconds"]}
        say("== bytes to the terminal per typed character")
        results["bytes"] = measure_bytes(all_peers, data["text-1m"], marker, args.keys)
        say("== response per key")
        results["typing"] = measure_typing_response(murvane, data["text-10m"], marker, args.keys,
                                                    args.sessions)
        results["join"] = measure_join_response(murvane, data["text-100m"], marker,
                                                words["TAIL_WORD"], args.keys, args.sessions)
        say("== recovery copy of the 100 MB text, typing meanwhile")
        results["first_copy"] = measure_first_copy(murvane, data["text-100m"], marker)
        say("== paste")
        results["paste"] = measure_paste(murvane, 10000, scratch)
    with open(args.out, "w") as out:
        json.dump(results, out, indent=1)


if __name__ == "__main__":
    main()
