#!/usr/bin/env python3
"""How soon a key's answer is handed to the speech daemon when the game speaks through Orca,
beside the game's own voice, in the same run and on the same private desktop as
src/shell/e2e/orca_test.py (session bus, accessibility bus, window manager, Orca 43 at its
defaults, real XTEST keys).

Through Orca: from the moment just before the key is sent to the SPEAK of the answer by Orca's
client (the text presented from the panel's accessible description). Direct: the same keys with
BRIVELO_VOICE=propia, to the SPEAK of the game's own client. Each path: PRESSES presses, Down
and Up in turn in the main menu, each answer awaited before the next key.

Usage: orca_voice.py [BIN_DIR] [--presses N] [--json FILE]
"""
import argparse
import json
import os
import re
import statistics
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(REPO, "src", "shell", "e2e"))
import harness  # noqa: E402
import orca_test  # noqa: E402
from screen_reader import ScreenReaderSession  # noqa: E402

ANSWERS = {"Down": r"^Modo práctica$", "Up": r"^Jugar una ronda nueva$"}
# Room between presses, so that each answer is the one of its key.
GAP_S = 0.25


def measure(session, through, presses):
    def answer(since, pattern):
        if through:
            return orca_test.orca_said(session, since, "answer", pattern)
        return session.game_reply(since, pattern, "answer")

    session.protocol.mark()
    started = time.time()
    session.start_game()
    session.open_window()
    answer(started, r"^" + re.escape(orca_test.MENU_INTRO) + "$")
    time.sleep(harness.INPUT_GATE_S + 0.3)
    times = []
    for i in range(presses):
        key = "Down" if i % 2 == 0 else "Up"
        sent_at = session.press(key)
        times.append(answer(sent_at, ANSWERS[key]).time - sent_at)
        time.sleep(GAP_S)
    session.stop_game()
    return {"median_s": statistics.median(times), "worst_s": max(times), "samples_s": times}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("bin_dir", nargs="?", default=os.path.join(REPO, "build", "bin"))
    parser.add_argument("--presses", type=int, default=50)
    parser.add_argument("--json")
    args = parser.parse_args()
    os.environ["BRIVELO_BIN_DIR"] = os.path.abspath(args.bin_dir)
    figures = {}
    with ScreenReaderSession("orca-voice-bench") as s:
        figures["through_orca"] = measure(s, True, args.presses)
        s.extra_env["BRIVELO_VOICE"] = "propia"
        figures["direct"] = measure(s, False, args.presses)
    figures["load_average"] = open("/proc/loadavg").read().split()[:3]
    text = json.dumps(figures, indent=2)
    if args.json:
        with open(args.json, "w") as f:
            f.write(text + "\n")
    print(text)
    for path in ("through_orca", "direct"):
        print("%-12s median %.3f s, worst %.3f s over %d presses"
              % (path, figures[path]["median_s"], figures[path]["worst_s"], args.presses),
              file=sys.stderr)


if __name__ == "__main__":
    main()
