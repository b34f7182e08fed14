#!/usr/bin/env python3
"""One whole hole played for real: the round starts from the menu and the first hole is played
with three timed Space presses per shot (the second after the club's charge time for the
wanted power, the third half a tick period later, when the tick is back at the centre) until
the ball drops. Checks every spoken shot announcement and the hole's result."""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import check, log  # noqa: E402

SHOT = re.compile(r"^Golpe con (?P<club>[^,]+), (?P<metres>\d+) metros(, ligeramente desviado)?\. "
                  r"(?P<rest>.+)$")
OUTCOME = re.compile(
    r"^(Cae en (calle|rough|bunker de arena|green)\. Quedan \d+ metros a bandera\.( .+\.)?"
    r"|La bola cayó al agua\. .+|La bola salió fuera de límites\. .+|¡La bola entra en el hoyo!)$")


def test():
    with harness.Session("hole", audio_file="/dev/null") as s:
        s.boot_to_menu()
        _, first = harness.start_round(s)
        par = int(re.match(r"^Hoyo 1, par (\d+)", first).group(1))
        golfer = harness.Golfer(s)
        hole, result = golfer.play_hole()
        check(hole == 1, "played hole %d, not 1" % hole)
        for _, club, _, text in golfer.shots:
            m = SHOT.match(text)
            check(m is not None and m["club"] == club, "odd shot announcement: %r" % text)
            check(OUTCOME.match(m["rest"]) is not None, "odd shot outcome: %r" % m["rest"])
        check(golfer.shots[-1][3].endswith("¡La bola entra en el hoyo!"),
              "the last shot did not drop")
        strokes = int(re.match(r"^Hoyo 1 completado en (\d+) golpes?",
                               result).group(1))
        penalties = sum(1 for *_, t in golfer.shots if "penalización" in t)
        check(strokes == len(golfer.shots) + penalties,
              "%d strokes announced for %d shots and %d penalties: %r"
              % (strokes, len(golfer.shots), penalties, result))
        log("hole 1 (par %d) done in %d strokes, %.0f s: %s"
            % (par, strokes, harness.time.time() - s.started_at, result))


if __name__ == "__main__":
    harness.run(test)
