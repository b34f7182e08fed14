#!/usr/bin/env python3
"""Soak: the real game under Xvfb with random keys for a while (default ten minutes).

Random presses, key holds (auto-repeat) and bursts of every key the game knows and some it does
not, sent as real X key events, while the game's resident memory is sampled. It passes when the
game is still running at the end, said nothing about an error, and its resident memory after
the warm-up has not grown by more than RSS_GROWTH_LIMIT_KB.

"Salir" would end the game: Enter, keypad Enter and Space are not pressed while the last thing
said is "Salir". Should the game end with status 0 anyway (a key raced the speech), it is
started again and the count is reported; any other end is a failure.

Usage: soak_random_keys.py [SECONDS]   (BRIVELO_BIN_DIR: the built bin/ folder)
"""
import os
import random
import sys
import time

REPO = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
sys.path.insert(0, os.path.join(REPO, "src", "shell", "e2e"))
import harness  # noqa: E402
from harness import check, log  # noqa: E402

DEFAULT_SECONDS = 600
# Memory is judged from the end of the warm-up (the first rounds, reports and sounds have then
# been through their caches) to the end of the run.
WARM_UP_FRACTION = 0.25
# Resident memory moves in steps of several megabytes as the allocator takes and returns whole
# regions (a ten-minute run went between 155 and 169 MB and ended where it was when warm); a
# leak shows as growth well beyond one such step.
RSS_GROWTH_LIMIT_KB = 24 * 1024

KEYS = (["space"] * 14 + ["Return"] * 3 + ["Down"] * 4 + ["Up"] * 3 + ["Left"] * 3 +
        ["Right"] * 3 + ["Escape", "BackSpace", "0", "KP_0", "KP_Enter", "c", "c", "h", "i",
                         "m", "F1", "Shift_L", "Control_L", "a", "z", "9", "Tab"])
CONFIRM = {"Return", "KP_Enter", "space"}


def rss_kb(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def last_said(s):
    said = s.said()
    return said[-1]["text"] if said else ""


def batch(rng, s):
    """One xdotool chain of a few keys with random gaps; now and then a key held down."""
    args = []
    on_quit_row = last_said(s) == "Salir"
    for i in range(rng.randint(1, 6)):
        key = rng.choice(KEYS)
        if key in CONFIRM and (on_quit_row or i > 0):
            key = "Down" if on_quit_row else "Left"
        if key in ("Up", "Down"):
            on_quit_row = True  # unknown until heard: no confirming key after it in this chain
        if rng.random() < 0.05:
            args += ["keydown", "--window", s.window, key, "sleep", "%.2f" % rng.uniform(0.7, 1.5),
                     "keyup", "--window", s.window, key]
        else:
            args += ["key", "--delay", "0", "--window", s.window, key]
        args += ["sleep", "%.3f" % rng.uniform(0.02, 0.6)]
    return args


def run(seconds, seed):
    rng = random.Random(seed)
    samples = []
    keys = 0
    restarts = 0
    with harness.Session("soak", audio_file="/dev/null") as s:
        s.boot_to_menu()
        started = time.time()
        warm_rss = None
        while time.time() - started < seconds:
            status = s.game.poll()
            if status is not None:
                check(status == 0, "the game ended with status %s:\n%s" % (status, s.stderr_text()))
                log("the game chose Salir (a key raced its speech); starting it again")
                restarts += 1
                check(restarts <= 5, "the game keeps ending")
                samples, warm_rss = [], None
                s.boot_to_menu()
                continue
            try:
                s.xdotool(*batch(rng, s))
            except Exception:
                if s.game.poll() is None:
                    raise
                continue
            keys += 1
            elapsed = time.time() - started
            if s.game.poll() is None:
                samples.append((elapsed, rss_kb(s.game.pid)))
                if len(samples) % 25 == 0:
                    log("%.0f s: resident memory %d kB" % (elapsed, samples[-1][1]))
                if warm_rss is None and elapsed >= seconds * WARM_UP_FRACTION:
                    warm_rss = samples[-1][1]
                    log("warm: resident memory %d kB after %.0f s" % (warm_rss, elapsed))
        check(s.game.poll() is None, "the game ended (status %s)" % s.game.poll())
        err = s.stderr_text()
        for bad in ("runtime error", "AddressSanitizer", "terminate called", "Aborted", "brivelo:"):
            check(bad not in err, "standard error shows %r:\n%s" % (bad, err[-3000:]))
        said = s.said()
        check(said, "the game said nothing")
        end_rss = samples[-1][1]
        peak = max(r for _, r in samples)
        if warm_rss is None:
            warm_rss = samples[0][1]
        log("%d key chains in %.0f s, %d messages spoken, %d restarts; resident memory: warm %d kB,"
            " end %d kB, peak %d kB, growth %d kB"
            % (keys, time.time() - started, len(said), restarts, warm_rss, end_rss, peak,
               end_rss - warm_rss))
        check(end_rss - warm_rss <= RSS_GROWTH_LIMIT_KB,
              "resident memory grew by %d kB after the warm-up" % (end_rss - warm_rss))


def main():
    seconds = float(sys.argv[1]) if len(sys.argv) > 1 else DEFAULT_SECONDS
    seed = int(os.environ.get("BRIVELO_SOAK_SEED", "2026"))
    log("soak for %.0f s, seed %d" % (seconds, seed))
    harness.run(lambda: run(seconds, seed))


if __name__ == "__main__":
    main()
