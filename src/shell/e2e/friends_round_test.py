#!/usr/bin/env python3
"""A whole game with friends in the real window, by ear: two players from the menu row "Jugar
con amigos" through their names, all six holes played with real timed Space presses, each turn
announced as golfers take them (the tee in the order of honour, then the farthest ball), each
hole's result, the round's result with the winner, and any key back to the menu. The history
and achievements of the player alone stay byte for byte as they were; friends.json holds the
game."""
import json
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import check, log  # noqa: E402
from friends_steps import start_two_player_game  # noqa: E402

NAMES = ("Ana", "Luis")
HOLES = 6
TURN = re.compile(r"^Turno de (?P<name>[^:]+): (?P<metres>\d+) metros?, en (?P<lie>.+)\.$")
HOLED = re.compile(r"^(?P<name>.+) completa el hoyo (?P<hole>\d+) en (?P<strokes>\d+) golpes?: .+\.$")
LEFT = re.compile(r"Quedan (\d+) metros? a bandera")
ROUND_END_PROMPT = "Pulsa cualquier tecla para volver al menú principal."
# A round of the player alone on a course no longer known (so nothing is unlocked by it) and one
# achievement, written as the game writes them: a game with friends must leave both untouched.
KEPT_FILES = {
    "history.json": json.dumps([{"date": "2026-12-30 18:04", "course_id": None,
                                 "total_strokes": 31, "total_par": 24, "diff": 7,
                                 "fairways_hit": 2, "fairways_attempted": 4,
                                 "greens_in_regulation": 1, "total_putts": 12}], indent=2),
    "achievements.json": json.dumps(["pies_secos"], indent=2),
}


def keep_player_files(game_dir):
    for name, text in KEPT_FILES.items():
        with open(os.path.join(game_dir, name), "w", encoding="utf-8") as f:
            f.write(text)


def strokes_text(n):
    return "%d %s" % (n, "golpe" if n == 1 else "golpes")


def diff_text(diff, even):
    return even if diff == 0 else "%d %s par" % (abs(diff), "sobre" if diff > 0 else "bajo")


def expected_hole_result(hole, ranking, hole_strokes, totals, par_so_far):
    lines = ["%s, %s, va %s." % (n, strokes_text(hole_strokes[n]),
                                 diff_text(totals[n] - par_so_far, "al par")) for n in ranking]
    return "Resultado del hoyo %d: %s" % (hole, " ".join(lines))


def expected_round_result(course, totals, par):
    def total(n):
        return "%s, %s" % (strokes_text(totals[n]),
                           diff_text(totals[n] - par, "igualando el par del campo"))
    first, second = sorted(NAMES, key=lambda n: totals[n])
    if totals[first] == totals[second]:
        winner = "Empate en el primer puesto entre %s y %s, con %s." % (NAMES[0], NAMES[1],
                                                                        total(first))
        places = "Primer puesto, empate entre %s y %s: %s." % (NAMES[0], NAMES[1], total(first))
    else:
        winner = "Gana %s con %s." % (first, total(first))
        places = "Primer puesto: %s, %s. Segundo puesto: %s, %s." % (first, total(first), second,
                                                                   total(second))
    return "Ronda terminada en %s. %s Clasificación. %s" % (course, winner, places)


def play_hole(s, golfer, hole, tee_order, after):
    """Plays every turn of the hole until its result; checks who is called each turn. Returns
    (each player's strokes, the index of the hole's result, the hole's par)."""
    strokes, holed, left = {n: 0 for n in NAMES}, set(), {}
    turns, par = [], None
    while True:
        i, text = s.wait_said(r"^(Turno de |Resultado del hoyo %d:)" % hole, after=after,
                              what="the next turn or the result of hole %d" % hole)
        if text.startswith("Resultado del hoyo"):
            check(holed == set(NAMES), "hole %d's result before all holed out: %r" % (hole, holed))
            check(turns[:len(NAMES)] == tee_order,
                  "hole %d was teed off by %r, not in the order %r" % (hole, turns, tee_order))
            return strokes, (i, text), par
        turn = TURN.match(text)
        check(turn is not None, "odd turn announcement: %r" % text)
        name, metres = turn["name"], int(turn["metres"])
        check(name in NAMES and name not in holed, "%s called on hole %d after %r holed out"
              % (name, hole, sorted(holed)))
        if len(turns) >= len(NAMES):  # every ball is off the tee: the farthest plays
            for other, dist in left.items():
                check(other in holed or dist is None or metres + 1 >= dist,
                      "hole %d: %s called at %d m while %s lies %s m away"
                      % (hole, name, metres, other, dist))
        turns.append(name)
        check(len(turns) <= 30, "hole %d does not end: %r" % (hole, turns))
        status = golfer.status()
        check(status.hole == hole and status.dist == metres and status.strokes == strokes[name],
              "the status (hole %d, %d m, %d strokes) is not %s's ball of %r"
              % (status.hole, status.dist, status.strokes, name, text))
        par = status.par
        golfer.aim(status.aim_for_wind())
        after = s.mark()
        shot = golfer.swing(status)
        strokes[name] += 1 + ("penalización" in shot)
        m = LEFT.search(shot)
        left[name] = int(m.group(1)) if m else None  # a ball dropped back is told on its turn
        if "¡La bola entra en el hoyo!" in shot:
            _, told = s.wait_said(HOLED.pattern, after=after, what="%s's score" % name)
            m = HOLED.match(told)
            check(m["name"] == name and int(m["hole"]) == hole and
                  int(m["strokes"]) == strokes[name],
                  "%r after %d strokes of %s on hole %d" % (told, strokes[name], name, hole))
            holed.add(name)


def test():
    with harness.Session("friends_round", audio_file="/dev/null",
                         prepare_game=keep_player_files) as s:
        s.boot_to_menu()
        started = harness.time.time()
        after = start_two_player_game(s, NAMES)
        _, opening = s.wait_said(r"^Comienza una partida con amigos en ", after=after,
                                 what="the game's opening")
        course = re.match(r"^Comienza una partida con amigos en ([^,]+), seis hoyos\. "
                          r"Juegan Ana y Luis\.", opening)
        check(course is not None, "odd opening: %r" % opening)
        golfer = harness.Golfer(s)
        tee_order, totals, card, par_so_far = list(NAMES), {n: 0 for n in NAMES}, [], 0
        for hole in range(1, HOLES + 1):
            strokes, (i, result), par = play_hole(s, golfer, hole, tee_order, after)
            par_so_far += par
            for n in NAMES:
                totals[n] += strokes[n]
            card.append(strokes)
            ranking = sorted(tee_order, key=lambda n: strokes[n])  # ties keep the tee order
            expected = expected_hole_result(hole, ranking, strokes, totals, par_so_far)
            check(result == expected, "hole %d's result %r, not %r" % (hole, result, expected))
            log("HOLE %d (par %d): %s" % (hole, par, result))
            tee_order, after = ranking, i + 1

        _, summary = s.wait_said(r"^Ronda terminada en ", after=after, what="the round's result")
        expected = expected_round_result(course.group(1), totals, par_so_far)
        check(summary == expected, "the round's result %r, not %r" % (summary, expected))
        log("ROUND: %s" % summary)
        s.wait_said("^%s$" % re.escape(ROUND_END_PROMPT), after=after,
                                what="the way back to the menu")

        for name, text in KEPT_FILES.items():
            with open(os.path.join(s.game_dir, name), encoding="utf-8") as f:
                check(f.read() == text, "a game with friends changed %s" % name)
        set_aside = [f for f in os.listdir(s.game_dir) if ".corrupt" in f]
        check(not set_aside, "files set aside: %r" % set_aside)
        friends_file = os.path.join(s.game_dir, "friends.json")
        check(os.path.exists(friends_file), "the game with friends was not stored")
        with open(friends_file, encoding="utf-8") as f:
            kept = json.load(f)
        check(len(kept) == 1, "friends.json holds %d games" % len(kept))
        game = kept[0]
        check(game.get("course_id") == "campo_verde" and game.get("players") == [
            {"name": n, "strokes": [hole[n] for hole in card], "total_strokes": totals[n]}
            for n in NAMES], "friends.json holds %r for %r" % (game, card))

        mark = s.mark()
        s.key("a")  # any key but a lone modifier
        _, back = s.wait_said(lambda t: True, after=mark, what="the menu after the game")
        check(back == "Jugar una ronda nueva", "back at the menu it said %r" % back)
        log("game of %d and %d strokes played in %.0f s from the first key to the menu"
            % (totals[NAMES[0]], totals[NAMES[1]], harness.time.time() - started))
        s.check_spoken_in_spanish()


if __name__ == "__main__":
    harness.run(test)
