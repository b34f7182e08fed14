#!/usr/bin/env python3
"""The real game under Xvfb with its private speech daemon: at a round's start the round's
announcement reaches the daemon and is heard out before the first hole's; Page Up speaks it
again after "Mensaje anterior: ", Page Down and U come back to the hole, past the newest "Fin del
historial.", and P goes to the oldest message; F6 speaks
the new voice speed and leaves it in settings.json beside history.json; "Salir" ends the game
with status 0; started again, the game sends the stored speed to the speech daemon (its
protocol log shows SET RATE 20 at the second start too) before the menu is spoken."""
import json
import re
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import screen_reader  # noqa: E402  (the daemon's protocol log)
from harness import check, log  # noqa: E402

# A message read back from the history, told apart from a live one.
REVIEW = r"^Mensaje anterior: "

MENU_INTRO = r"^Menú principal\. Usa flecha arriba.*Jugar una ronda nueva$"

ROUND_START = r"^Comienza una ronda nueva en Campo Verde, seis hoyos\. Clima de hoy: .*Escape para volver al menú principal\.$"


def wait_state(session, index, states, what):
    """Waits until message `index` is in one of `states` (the recorder's verdict)."""
    deadline = harness.time.time() + harness.SPEECH_TIMEOUT_S
    while True:
        state = session.said()[index]["state"]
        if state in states or harness.time.time() > deadline:
            return state
        harness.time.sleep(0.15)


def press_and_hear(session, key, pattern, what):
    mark = session.mark()
    session.key(key)
    _, text = session.wait_said(lambda t: True, after=mark, what=what)
    check(re.search(pattern, text) is not None, "%s spoke %r" % (key, text))
    return text


def test():
    with harness.Session("history") as s:
        s.boot_to_menu()
        mark = s.mark()
        hole_index, hole_text = harness.start_round(s)
        round_index, round_text = s.wait_said(ROUND_START, after=mark, what="round announcement")
        check(round_index == hole_index - 1,
              "the round announcement is not the message just before hole 1's: %s"
              % s.said()[mark:])
        # Heard out, not cut off by the hole's announcement; the hole's follows it whole.
        check(wait_state(s, round_index, ("completed",), "round") == "completed",
              "the round announcement was %s" % s.said()[round_index]["state"])
        check(wait_state(s, hole_index, ("completed",), "hole 1") == "completed",
              "hole 1's announcement was %s" % s.said()[hole_index]["state"])

        again = press_and_hear(s, "Prior", REVIEW + ROUND_START[1:], "Page Up")
        check(again == "Mensaje anterior: " + round_text, "Page Up spoke another text: %r" % again)
        check(press_and_hear(s, "Next", REVIEW + r"Hoyo 1, ", "Page Down")
              == "Mensaje anterior: " + hole_text, "Page Down did not come back to hole 1")
        press_and_hear(s, "Next", r"^Fin del historial\.$", "Page Down past the newest")
        press_and_hear(s, "p", REVIEW + r"Menú principal\. Usa flecha arriba", "P")
        press_and_hear(s, "u", REVIEW + r"Hoyo 1, ", "U")

        press_and_hear(s, "F6", r"^Velocidad de voz: 6 de 10\.$", "F6")
        settings_path = os.path.join(s.game_dir, "settings.json")
        with open(settings_path, encoding="utf-8") as f:
            settings = json.load(f)
        check(settings.get("voice_speed") == 6, "settings.json holds %r" % settings)

        # Still on hole 1: the review left the round where it was.
        press_and_hear(s, "Escape", r"^Menú principal\. Usa flecha arriba", "Escape")
        press_and_hear(s, "Up", r"^Salir$", "Up")
        s.key("Return")
        status = s.wait_exit()
        check(status == 0, "the game ended with status %s after Salir" % status)
        log("ran %.1f s" % (harness.time.time() - s.started_at))

        # The speed reached the daemon when F6 was pressed, and again at the next start.
        protocol = screen_reader.ProtocolLog(os.path.join(s.speechd_dir, "logs", "protocol.log"))

        def rate_set(after):
            return lambda e: (e.kind == "set" and e.text.upper().split() == ["SELF", "RATE", "20"]
                              and e.time >= after)

        protocol.wait_for(rate_set(0), screen_reader.LOG_TIMEOUT_S, "SET RATE 20 after F6")
        first_run = [e.time for e in protocol.events() if rate_set(0)(e)]
        check(len(first_run) == 1, "the first run set the rate %d times" % len(first_run))
        mark = s.mark()
        s.start_game()
        second_start = s.started_at
        s.open_window()
        s.wait_said(MENU_INTRO, after=mark, what="menu at the second start")
        event = protocol.wait_for(rate_set(first_run[0] + 1e-6), screen_reader.LOG_TIMEOUT_S,
                                  "SET RATE 20 at the second start", alive=s.game)
        log("second start: rate set %.2f s after the game started" % (event.time - second_start))


if __name__ == "__main__":
    harness.run(test)
