#!/usr/bin/env python3
"""A game with friends in the real window, by ear: "Jugar con amigos" from the menu, two names
typed letter by letter (each letter spoken, Backspace saying what it removed), then the first
hole played by both players with real timed Space presses, each turn announced and each ball
played as its player's own, the holed-out scores and the hole's result; then Escape twice back
to the menu, with nothing stored in the history of the player alone."""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import check, log  # noqa: E402
from friends_steps import press_and_hear, start_two_player_game  # noqa: E402

NAMES = ("Ana", "Luis")
TURN = re.compile(r"^Turno de (?P<name>[^:]+): (?P<metres>\d+) metros?, en (?P<lie>.+)\.$")
HOLED = re.compile(r"^(?P<name>.+) completa el hoyo 1 en (?P<strokes>\d+) golpes?: .+\.$")


def test():
    with harness.Session("friends", audio_file="/dev/null") as s:
        s.boot_to_menu()
        mark = start_two_player_game(s, NAMES)
        s.wait_said(r"^Turno de Ana: \d+ metros, en el tee de salida\.$", after=mark,
                    what="the first turn")

        golfer = harness.Golfer(s)
        turns, strokes, holed = [], {n: 0 for n in NAMES}, {}
        after = mark
        while True:
            i, text = s.wait_said(r"^(Turno de |Resultado del hoyo 1:)", after=after,
                                  what="the next turn or the hole's result")
            if text.startswith("Resultado del hoyo 1:"):
                break
            turn = TURN.match(text)
            check(turn is not None, "odd turn announcement: %r" % text)
            name = turn["name"]
            check(name not in holed, "%s called after holing out" % name)
            turns.append(name)
            check(len(turns) <= 24, "the hole does not end: %r" % turns)
            status = golfer.status()
            check(status.dist == int(turn["metres"]) and status.strokes == strokes[name],
                  "the status at %d m after %d strokes for %r" % (status.dist, status.strokes, text))
            golfer.aim(status.aim_for_wind())
            after = s.mark()
            shot = golfer.swing(status)
            strokes[name] += 1 + ("penalización" in shot)
            if "¡La bola entra en el hoyo!" in shot:
                _, told = s.wait_said(HOLED.pattern, after=after, what="%s's score" % name)
                m = HOLED.match(told)
                check(m["name"] == name and int(m["strokes"]) == strokes[name],
                      "%r after %d strokes of %s" % (told, strokes[name], name))
                holed[name] = strokes[name]
        check(turns[:2] == list(NAMES), "the tee order was %r" % turns[:2])
        check(set(holed) == set(NAMES), "the hole's result came before both holed out: %r" % holed)
        best_first = sorted(NAMES, key=lambda n: holed[n])
        expected = "Resultado del hoyo 1: " + " ".join(
            "%s, %d %s, va " % (n, holed[n], "golpe" if holed[n] == 1 else "golpes") for n in best_first)
        check(text.startswith(expected.split(", va ")[0]), "hole result %r" % text)
        log("hole 1 by %s in turns %s: %s" % (", ".join(NAMES), turns, text))

        # Hole 2 begins with the best of hole 1 on the tee; Escape twice ends the game.
        s.wait_said(r"^Turno de %s: \d+ metros, en el tee de salida\.$" % best_first[0], after=i,
                    what="the honour on hole 2")
        press_and_hear(s, ["Escape"], r"^Pulsa Escape otra vez para terminar la partida de todos",
                       "the second press asked for")
        press_and_hear(s, ["Escape"], r"^Menú principal\. ", "the menu")
        check(not os.path.exists(os.path.join(s.game_dir, "history.json")),
              "a game with friends wrote history.json")
        check(not os.path.exists(os.path.join(s.game_dir, "friends.json")),
              "a game left unfinished was stored")
        s.check_spoken_in_spanish()


if __name__ == "__main__":
    harness.run(test)
