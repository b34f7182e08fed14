#!/usr/bin/env python3
"""How soon the real game's spoken reply, in its own voice (BRIVELO_VOICE=propia), to a key
reaches the speech daemon with Orca running beside it (the private desktop of src/shell/e2e/orca_test.py: session bus, accessibility bus,
window manager, Orca at its defaults, real XTEST keys). Goal: a median of 0.1 s or less for
each of Space and Return on the menu's first row and I in a hole.

Times are the daemon's protocol log stamps of each reply less the moment just before the key was
sent. The end-to-end test holds the same replies only to a bound that catches a game held up by
the screen reader; this is where their speed is measured.

Usage: orca_reply.py [BIN_DIR] [--rounds N] [--json FILE]
  BIN_DIR  the build's bin/ folder (default build/bin beside this folder)
"""
import argparse
import json
import os
import statistics
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(REPO, "src", "shell", "e2e"))
import orca_test  # noqa: E402
from screen_reader import ScreenReaderSession  # noqa: E402

GOAL_S = 0.1


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("bin_dir", nargs="?", default=os.path.join(REPO, "build", "bin"))
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--json")
    args = parser.parse_args()
    os.environ["BRIVELO_BIN_DIR"] = os.path.abspath(args.bin_dir)
    with ScreenReaderSession("orca-reply-bench", game_env={"BRIVELO_VOICE": "propia"}) as s:
        orca_test.boot(s)
        first, latencies = orca_test.key_rounds(s, args.rounds)
        orca_test.quit_game(s)
    load = open("/proc/loadavg").read().split()[:3]
    figures = {
        "goal_s": GOAL_S,
        "load_average": load,
        "first_round_start_s": first[0][1],
        "keys": {key: {"median_s": statistics.median(t for _, t in samples),
                       "worst_s": max(t for _, t in samples),
                       "samples_s": [t for _, t in samples]}
                 for key, samples in latencies.items()},
    }
    text = json.dumps(figures, indent=2)
    if args.json:
        with open(args.json, "w") as f:
            f.write(text + "\n")
    print(text)
    for key, figure in figures["keys"].items():
        print("%-7s median %.3f s, worst %.3f s (goal: median <= %.1f s): %s"
              % (key, figure["median_s"], figure["worst_s"], GOAL_S,
                 "met" if figure["median_s"] <= GOAL_S else "MISSED"), file=sys.stderr)


if __name__ == "__main__":
    main()
