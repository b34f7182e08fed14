#!/usr/bin/env python3
"""Plays one whole real round of the built game, the way a player does: from the main menu,
six holes with three timed Space presses per shot, to the round summary stored in
history.json, and back to the menu with a key. Reports every shot, every hole and how long it
all took. Runs the game from a copy of the build's bin/ folder (fresh data files) under its own
Xvfb and private speech-dispatcher, with SDL's disk audio driver writing to /dev/null.

Usage: play_real_round.py   (BRIVELO_BIN_DIR: the build's bin/ folder, default build/bin)
Exit status 0 when the round was played, stored and the menu came back."""
import json
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import check, log  # noqa: E402

HOLES = 6


def play_round():
    with harness.Session("round", audio_file="/dev/null") as s:
        s.boot_to_menu()
        round_started = harness.time.time()
        harness.start_round(s)
        golfer = harness.Golfer(s)
        hole_strokes = []
        for number in range(1, HOLES + 1):
            hole, result = golfer.play_hole()
            check(hole == number, "played hole %d, expected %d" % (hole, number))
            hole_strokes.append(int(re.search(r"completado en (\d+) golpe", result).group(1)))
            log("HOLE %d: %s" % (hole, result))
            mark = s.mark()
            if number < HOLES:
                s.wait_said(r"^Hoyo %d, par \d+, \d+ metros\." % (number + 1), after=mark,
                            what="hole %d announcement" % (number + 1))
        _, summary = s.wait_said(r"^Ronda terminada en ", what="round summary")
        log("SUMMARY: %s" % summary)
        total = int(re.search(r"Total: (\d+) golpes", summary).group(1))
        check(total == sum(hole_strokes), "total %d is not the sum of %s" % (total, hole_strokes))

        history_file = os.path.join(s.game_dir, "history.json")
        check(os.path.exists(history_file), "no history.json beside the game")
        with open(history_file, encoding="utf-8") as f:
            history = json.load(f)
        check(len(history) == 1 and history[0]["total_strokes"] == total,
              "history.json holds %r" % history)
        log("history.json: %s" % json.dumps(history[0], ensure_ascii=False))

        harness.time.sleep(0.3)
        mark = s.mark()
        s.key("a")  # any key but a lone modifier
        _, text = s.wait_said(lambda t: True, after=mark, what="menu after the round")
        check(text == "Jugar una ronda nueva", "back at the menu it said %r" % text)

        elapsed = harness.time.time() - round_started
        shots = len(golfer.shots)
        log("ROUND PLAYED: %d strokes (%s) in %d shots; %.0f s from the first key to the menu "
            "(%.1f min)" % (total, ", ".join(map(str, hole_strokes)), shots, elapsed,
                            elapsed / 60))
        s.key("Up")
        s.key("Return")
        check(s.wait_exit() == 0, "the game did not end cleanly")


if __name__ == "__main__":
    harness.run(play_round)
