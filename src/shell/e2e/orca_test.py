#!/usr/bin/env python3
"""The real game next to a running Orca (its key echo at its default), both speaking through
the same private speech daemon.

  orca_test.py quiet       the game started as a player starts it: from the game's start to its
                           exit Orca says nothing (its only words are its own start-up ones),
                           keypad Enter with NumLock off chooses the menu row, and the game
                           replies to Space, I and Return (the median of several presses of
                           each within REPLY_HANG_S of the key: Orca does not hold them up).
  orca_test.py accessible  the same desktop with BRIVELO_ACCESSIBLE=1: Orca does read the
                           window, so the quiet case above is not quiet because Orca is deaf.
"""
import os
import statistics
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import check, log  # noqa: E402
from screen_reader import SETTLE_S, ScreenReaderSession  # noqa: E402

# A screen reader in the way delays every press (each key passes through it first, and its echo
# is spoken before the reply); a busy machine delays single presses. So each key is pressed
# ROUNDS_OF_KEYS times (I twice as often) and its median is held to REPLY_HANG_S, a bound that
# only a game held up by the screen reader or the accessibility bus exceeds (measured next to
# Orca with both cores busy: medians 0.001 to 0.041 s). How fast the replies are, against the
# goal of 0.1 s, is a figure of bench/orca_reply.py; every time is logged here too.
REPLY_HANG_S = 1.0
ROUNDS_OF_KEYS = 5
ROUND_START = r"^(Comienza una ronda nueva en |Hoyo 1, par \d+, \d+ metros\.)"
STATUS = r"^Hoyo 1, par \d+\. Golpes en este hoyo: 0\."
MENU = r"^Menú principal\."
# A key's reply can be several messages (a round's start speaks two); the next key waits this
# long, so that the first message after it is its own reply.
QUIET_AFTER_REPLY_S = 1.0


def median(samples):
    return statistics.median(t for _, t in samples)


def orca_words(session, since, until):
    """What Orca's client sent between two times (anything that makes the daemon speak)."""
    return [e for e in session.protocol.events()
            if e.is_orca() and e.is_speech() and since <= e.time <= until]


def boot(session):
    session.protocol.mark()
    started_at = time.time()
    session.start_game()
    session.open_window()
    session.game_reply(started_at, MENU + r" Usa flecha arriba", "the menu introduction")
    time.sleep(harness.INPUT_GATE_S + 0.3)
    return started_at


def timed_key(session, keysym, pattern, what, latencies):
    sent_at = session.press(keysym)
    reply = session.game_reply(sent_at, pattern, what)
    latency = reply.time - sent_at
    latencies.append((what, latency))
    log("%-40s reply after %.3f s: %s" % (what, latency, reply.text[:70]))
    time.sleep(QUIET_AFTER_REPLY_S)
    return reply


def back_to_menu(session):
    sent_at = session.press("Escape")
    session.game_reply(sent_at, MENU, "Escape back to the menu")
    time.sleep(QUIET_AFTER_REPLY_S)


def quit_game(session):
    """Up from the first row wraps to "Salir"; Return closes the game."""
    sent_at = session.press("Up")
    session.game_reply(sent_at, r"^Salir$", "Up to Salir")
    time.sleep(QUIET_AFTER_REPLY_S)
    session.press("Return")
    status = session.wait_exit()
    check(status == 0, "the game ended with status %s" % status)
    return time.time()


def key_rounds(s, rounds):
    """From the menu: keypad Enter once (NumLock off: Orca would take it for its own "where am
    I"), then `rounds` times Space, I, Escape, Return, I, Escape. Returns the times of the
    first round's start (it also does one-time work, so it is reported, not held to a bound)
    and of each key's replies: ([(what, s)], {"Space": [...], "I": [...], "Return": [...]})."""
    s.keyboard.set_num_lock(False)
    first = []
    timed_key(s, "KP_Enter", ROUND_START, "keypad Enter on Jugar una ronda nueva", first)
    back_to_menu(s)
    latencies = {"Space": [], "I": [], "Return": []}
    for _ in range(rounds):
        timed_key(s, "space", ROUND_START, "Space on Jugar una ronda nueva", latencies["Space"])
        timed_key(s, "i", STATUS, "I in a hole", latencies["I"])
        back_to_menu(s)
        timed_key(s, "Return", ROUND_START, "Return on Jugar una ronda nueva",
                  latencies["Return"])
        timed_key(s, "i", STATUS, "I in a hole", latencies["I"])
        back_to_menu(s)
    return first, latencies


def test_quiet():
    with ScreenReaderSession("orca-quiet") as s:
        startup = orca_words(s, 0, s.orca_started.time)
        log("Orca's start-up words:", [e.spoken_text() for e in startup])

        game_started = boot(s)
        first, latencies = key_rounds(s, ROUNDS_OF_KEYS)
        game_ended = quit_game(s)

        # Whatever Orca made of the window closing, then everything up to now from the log.
        time.sleep(SETTLE_S)
        flushed = s.flush_log()
        spoken = orca_words(s, game_started, flushed)
        log("Orca between the game's start and its exit (+%.0f s): %s"
            % (SETTLE_S, [e.spoken_text() for e in spoken]))
        check(not spoken, "Orca spoke over the game: %s" % spoken)
        cancels = [e for e in s.protocol.events()
                   if e.is_orca() and e.kind == "cancel" and game_started <= e.time <= flushed]
        log("Orca's cancels (one per key it hears) in that time: %d" % len(cancels))
        # The check above can only be trusted if Orca's client was there all along.
        check(s.orca_alive(), "Orca stopped during the test")
        log("load average: %s" % open("/proc/loadavg").read().split()[:3])
        log("keypad Enter, the first round's start: %.3f s" % first[0][1])
        for key, samples in latencies.items():
            log("%s: replies after %s s (median %.3f s)"
                % (key, ", ".join("%.3f" % t for _, t in samples), median(samples)))
        for key, samples in latencies.items():
            check(median(samples) <= REPLY_HANG_S,
                  "the game's reply to %s took a median %.3f s: held up (bound %.1f s)"
                  % (key, median(samples), REPLY_HANG_S))
        log("the game ran %.1f s" % (game_ended - game_started))


def test_accessible():
    with ScreenReaderSession("orca-accessible", accessible=True) as s:
        game_started = boot(s)
        s.keyboard.set_num_lock(False)
        time.sleep(SETTLE_S)
        # With the window on the accessibility bus, keypad Enter is Orca's "where am I".
        sent_at = s.press("KP_Enter")
        time.sleep(SETTLE_S)
        reached = [e for e in s.protocol.events()
                   if e.is_game() and e.is_speech() and e.time >= sent_at]
        log("keypad Enter at +%.3f s reached the game: %s"
            % (sent_at - game_started, [e.text[:60] for e in reached] or "no"))
        if reached:  # the round started; back to the menu
            back_to_menu(s)
        # For the record: how late the replies come with Orca in the way.
        late = []
        timed_key(s, "space", ROUND_START, "Space on Jugar una ronda nueva", late)
        timed_key(s, "i", STATUS, "I in a hole", late)
        back_to_menu(s)
        quit_game(s)
        time.sleep(SETTLE_S)
        flushed = s.flush_log()
        spoken = orca_words(s, game_started, flushed)
        for e in spoken:
            log("  Orca at +%.3f s: %r" % (e.time - game_started, e.spoken_text()[:100]))
        words = [e.spoken_text() for e in spoken]
        check(any("Brivelo" in w for w in words),
              "Orca never read the game's window: %s" % words)


def main():
    which = sys.argv[1] if len(sys.argv) > 1 else "quiet"
    harness.run({"quiet": test_quiet, "accessible": test_accessible}[which])


if __name__ == "__main__":
    main()
