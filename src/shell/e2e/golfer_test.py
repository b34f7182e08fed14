"""The desktop golfer's decisions from a hole's full status (no game, no X): the power and aim
steps it chooses for each case in tests/golfer/cases.json, the same cases the browser's golfer
is held to, and the status it refuses to read."""
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import golfer  # noqa: E402
from e2e_base import REPO, E2EFailure, check, log, run  # noqa: E402


def decisions_match_the_shared_cases():
    with open(os.path.join(REPO, "tests", "golfer", "cases.json"), encoding="utf-8") as f:
        cases = json.load(f)["cases"]
    check(cases, "no cases")
    for case in cases:
        status = golfer.Status(case["status"])
        power = golfer.power_for(status)
        steps = status.aim_for_wind()
        check(abs(power - case["power"]) < 1e-9 and steps == case["aim_steps"],
              "%s: power %.6f, aim %d steps; wanted %.6f, %d"
              % (case["what"], power, steps, case["power"], case["aim_steps"]))
    log("%d shared cases decided as the browser's golfer must" % len(cases))


def reads_every_field():
    status = golfer.Status(
        "Hoyo 5, par 3. Golpes en este hoyo: 2. Distancia a la bandera: 7 metros. Terreno: Green."
        " El green está cuesta arriba. Palo actual: Putter. Puntería: 5 grados a la izquierda."
        " Viento: viento suave, en contra. Clima: con lluvia, greens lentos.")
    got = (status.hole, status.par, status.strokes, status.dist, status.lie, status.slope,
           status.club, status.aim, status.wind, status.weather)
    wanted = (5, 3, 2, 7, "Green", "El green está cuesta arriba.", "Putter",
              "5 grados a la izquierda", "viento suave, en contra", "con lluvia, greens lentos")
    check(got == wanted, "read %r" % (got,))


def refuses_another_text():
    try:
        golfer.Status("Hoyo 1, par 4, 320 metros.")
    except E2EFailure:
        return
    raise E2EFailure("a hole announcement was read as a full status")


def main():
    decisions_match_the_shared_cases()
    reads_every_field()
    refuses_another_text()


if __name__ == "__main__":
    run(main)
