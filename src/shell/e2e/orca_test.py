#!/usr/bin/env python3
"""The real game next to a running Orca (its key echo at its default), both speaking through
the same private speech daemon.

  orca_test.py through     the game started as a player starts it speaks through Orca: the menu
                           introduction and each key's answer come word for word from Orca's
                           client, none from the game's own; H twice is heard twice; F6 says
                           that the screen reader's voice settings apply, after Orca's echo of
                           the key heard whole; Orca says nothing of its own (its key echo
                           aside); Orca stopped (SIGSTOP) or killed, the
                           next key is answered once by the game's own voice within 1 s; Orca
                           woken up, or a new Orca, speaks the game again.
  orca_test.py late        Orca killed before the game starts: the game speaks itself; an Orca
                           started then is found, the window joins the accessibility bus and the
                           next key is answered through Orca alone.
  orca_test.py quiet       the game started with BRIVELO_VOICE=propia (its own voice): from the
                           game's start to its exit Orca says nothing (its only words are its
                           own start-up ones),
                           keypad Enter with NumLock off chooses the menu row, and the game
                           replies to Space, I and Return (the median of several presses of
                           each within REPLY_HANG_S of the key: Orca does not hold them up).
  orca_test.py accessible  the same desktop with BRIVELO_ACCESSIBLE=1: Orca does read the
                           window, so the quiet case above is not quiet because Orca is deaf.
  orca_test.py hole        a hole played by ear through Orca alone: the menu introduction, the
                           choice of course, the round's start, a drive of more than 220 m whose achievement notice is
                           heard whole after the shot announcement, the hole played to the hole,
                           the holing shot's announcement cut off by the hole's result (fired by
                           a timer, with no key for Orca to stop at), the result, its
                           achievements and the next hole's announcement heard whole in order;
                           the game's own client silent and nothing from Orca but the game's
                           texts and its key echo.
"""
import json
import os
import re
import signal
import statistics
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import check, log  # noqa: E402
from screen_reader import SETTLE_S, ScreenReaderSession, ThroughOrca  # noqa: E402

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


MENU_INTRO = ("Menú principal. Usa flecha arriba y flecha abajo para moverte, y Enter o "
              "espacio para elegir. Jugar una ronda nueva")
CONTROLS = r"^Controles durante un hoyo: C cambia de palo\..* cerca está la bandera\.$"
READER_VOICE = "Con tu lector de pantalla valen sus propios ajustes de voz."
# The game's own voice answers the first key after Orca dies within this long (the watch notices
# a lost Orca within about half a second).
OWN_VOICE_AFTER_LOSS_S = 1.0


def squeezed(text):
    return " ".join(text.split())


def orca_said(session, since, what, pattern):
    """Orca's first message after since whose words match pattern (Orca's key echo, a message
    of a single word or key name such as "h " or "F6 ", is passed over)."""
    event = session.protocol.wait_for(
        lambda e: e.is_orca() and e.is_speech() and e.time >= since
        and re.search(pattern, squeezed(e.spoken_text())) is not None,
        timeout=harness.SPEECH_TIMEOUT_S, what=what, alive=session.game)
    log("%-34s Orca after %.3f s: %s" % (what, event.time - since, event.spoken_text()[:70]))
    return event


def own_voice_answers(session, keysym, pattern, what):
    """The key is answered once, in the game's own voice, within OWN_VOICE_AFTER_LOSS_S."""
    sent_at = session.press(keysym)
    reply = session.game_reply(sent_at, pattern, what)
    log("%-34s own voice after %.3f s" % (what, reply.time - sent_at))
    check(reply.time - sent_at <= OWN_VOICE_AFTER_LOSS_S,
          "the game's own voice answered %s %.3f s after the key" % (what, reply.time - sent_at))
    time.sleep(SETTLE_S)
    twice = [e for e in session.protocol.events()
             if e.is_game() and e.is_speech() and e.time >= sent_at]
    check(len(twice) == 1, "%s was answered %d times: %s" % (what, len(twice), twice))


def test_through():
    with ScreenReaderSession("orca-through") as s:
        s.protocol.mark()
        started = time.time()
        s.start_game()
        s.open_window()
        intro = orca_said(s, started, "the menu introduction", "^" + re.escape(MENU_INTRO) + "$")
        time.sleep(harness.INPUT_GATE_S + 0.3)
        pressed = []  # (key, time)

        def key(keysym, pattern, what):
            sent_at = s.press(keysym)
            pressed.append((keysym, sent_at))
            return orca_said(s, sent_at, what, pattern)

        key("Down", r"^Modo práctica$", "Down")
        key("Up", r"^Jugar una ronda nueva$", "Up")
        first = key("h", CONTROLS, "H")
        second = key("h", CONTROLS, "H again")
        check(first.text == second.text and first.time < second.time,
              "H twice was not heard twice: %r, %r" % (first, second))
        key("F6", "^" + re.escape(READER_VOICE) + "$", "F6")
        # Orca stopped at the key itself: its echo of the key is heard whole, then the answer.
        ears = ThroughOrca(s)
        answer_at = next(i for i, m in enumerate(ears.said()) if m["text"] == READER_VOICE)
        wait_begun(ears, answer_at, "F6's answer")
        echo = ears.said()[answer_at - 1]
        check(echo["text"].lower() == "f6" and echo["state"] == "completed",
              "before F6's answer Orca said %r (%s), not its echo of the key heard whole"
              % (echo["text"], echo["state"]))
        flushed = s.flush_log()

        events = [e for e in s.protocol.events() if started <= e.time <= flushed]
        own = [e for e in events if e.is_game() and e.is_speech()]
        check(not own, "the game's own client spoke next to Orca: %s" % own)
        orca = [e for e in events if e.is_orca() and e.is_speech()]
        game_texts = {squeezed(MENU_INTRO), "Modo práctica", "Jugar una ronda nueva",
                      squeezed(first.spoken_text()), READER_VOICE}
        key_names = {k.lower() for k, _ in pressed}
        echoes = [e for e in orca if e.spoken_text().lower() in key_names]
        others = [e for e in orca if squeezed(e.spoken_text()) not in game_texts
                  and e not in echoes]
        log("Orca's own key echo (its setting, left to the player): %s"
            % [e.spoken_text() for e in echoes])
        check(not others, "Orca said something of its own over the game: %s" % others)
        check(squeezed(orca[0].spoken_text()) == squeezed(MENU_INTRO),
              "Orca's first words after the game's start were %r" % orca[0].text)
        log("menu introduction through Orca %.3f s after the start" % (intro.time - started))
        # Orca flashes each presented text on the braille display; with no display here, its
        # debug log shows the line it would have shown.
        braille = "BRAILLE LINE:  '%s'" % MENU_INTRO
        deadline = time.time() + harness.SPEECH_TIMEOUT_S
        while braille not in s.orca_debug_log():
            check(time.time() < deadline, "Orca never put the menu introduction on braille")
            time.sleep(0.2)
        log("Orca's braille line: %s" % braille[:90])

        # Orca hangs, then wakes up: the game's own voice while it hangs, Orca again after.
        os.kill(s.orca_process().pid, signal.SIGSTOP)
        try:
            own_voice_answers(s, "Down", r"^Modo práctica$", "Down while Orca hangs")
        finally:
            os.kill(s.orca_process().pid, signal.SIGCONT)
        time.sleep(SETTLE_S)
        key("Up", r"^Jugar una ronda nueva$", "Up once Orca answers again")

        # Orca crashes in the menu: the next key is answered in the game's own voice. The crash
        # comes once Up's answer is older than the game's loss notice: a text handed to Orca just
        # before it died is said again in the game's own voice (Orca may not have spoken it), and
        # that repeat, when the game notices the crash before the key, is not Down's answer.
        time.sleep(SETTLE_S)
        s.kill_orca()
        own_voice_answers(s, "Down", r"^Modo práctica$", "Down after Orca was killed")

        # A new Orca: the game speaks through it again.
        s.restart_orca()
        sent_at = s.press("Up")
        orca_said(s, sent_at, "Up with a new Orca", r"^Jugar una ronda nueva$")
        flushed = s.flush_log()
        own = [e for e in s.protocol.events()
               if e.is_game() and e.is_speech() and sent_at <= e.time <= flushed]
        check(not own, "the game's own voice spoke next to the new Orca: %s" % own)
        key("Up", r"^Salir$", "Up to Salir")
        s.press("Return")
        status = s.wait_exit()
        check(status == 0, "the game ended with status %s" % status)


def test_late():
    """No Orca at the game's start: its own voice; an Orca started then speaks the game."""
    with ScreenReaderSession("orca-late") as s:
        s.kill_orca()
        s.protocol.mark()
        started = time.time()
        s.start_game()
        s.open_window()
        s.game_reply(started, "^" + re.escape(MENU_INTRO) + "$", "the menu introduction")
        time.sleep(harness.INPUT_GATE_S + 0.3)
        s.restart_orca()
        joined = s.orca_started.time
        sent_at = s.press("Down")
        orca_said(s, sent_at, "Down with Orca started after the game", r"^Modo práctica$")
        flushed = s.flush_log()
        events = [e for e in s.protocol.events() if joined <= e.time <= flushed]
        own = [e for e in events if e.is_game() and e.is_speech()]
        check(not own, "the game's own voice spoke next to the new Orca: %s" % own)
        orca = [e.spoken_text() for e in events if e.is_orca() and e.is_speech()]
        log("Orca from its start on: %s" % orca)
        check(orca[1:] == ["Modo práctica"],
              "Orca said more than its start-up words and the game's answer: %s" % orca)


def test_quiet():
    with ScreenReaderSession("orca-quiet", game_env={"BRIVELO_VOICE": "propia"}) as s:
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


COURSE_CHOICE = r"^Elegí un campo\. .*Campo Verde: .*"
# One round played on Campo Verde unlocks Costa Brava, so a round starts with the choice of course.
PLAYED_ROUND = {"date": "2026-12-20T10:00:00", "course_id": "campo_verde", "total_strokes": 27,
                "total_par": 24, "diff": 3, "fairways_hit": 2, "fairways_attempted": 4,
                "greens_in_regulation": 2, "total_putts": 11}


DRIVE = re.compile(r"^Golpe con Driver, (?P<metres>\d+) metros")
GOOD_DRIVER = "¡Logro desbloqueado! Buen conductor: Pegar un drive de más de 220 metros."
HOLED = "¡La bola entra en el hoyo!"
HOLE_2 = r"^Hoyo 2, par \d+, \d+ metros\."
# A drive goes more than 220 m unless a headwind or the jitter holds it back (about one drive in
# five here): each new round brings another wind.
DRIVE_TRIES = 8
# Everything the game says in this test; Orca's words must all be among them, or its echo of a
# key pressed.
GAME_TEXTS = [re.escape(MENU_INTRO), COURSE_CHOICE[1:], r"Comienza una ronda nueva en Campo Verde, .*",
              r"Hoyo \d+, par \d+, \d+ metros\. .*", harness.Status.PATTERN.pattern[1:-1],
              r"Puntería: .*", r"Sincroniza el golpe\.", r"Golpe con .*",
              r"Hoyo 1 completado en \d+ golpes?: [^.]+\.", r"¡Logro desbloqueado! .*"]
KEY_ECHOES = {"space", "i", "left", "right", "return", "escape"}
BEGUN = ("completed", "speaking", "cut_off")


def start_round_on_campo_verde(ears):
    """From the menu's first row: the choice of course, then Campo Verde (its first row)."""
    mark = ears.mark()
    ears.key("Return")
    ears.wait_said(COURSE_CHOICE, after=mark, what="the choice of course")
    mark = ears.mark()
    ears.key("Return")
    ears.wait_said(r"^Hoyo 1, par \d+, \d+ metros\. .*Palo sugerido: [^.]+\.$", after=mark,
                   what="hole 1 announcement")


def drive_until_good_driver(ears, golfer):
    """New rounds until a drive off the first tee earns its achievement; returns the index in
    ears.said() of that drive's announcement."""
    for attempt in range(DRIVE_TRIES):
        start_round_on_campo_verde(ears)
        status = golfer.status()
        check(status.club == "Driver", "the first hole's club is %s" % status.club)
        golfer.aim(status.aim_for_wind())
        mark = ears.mark()
        drive = golfer.swing(status)
        metres = int(DRIVE.match(drive).group("metres"))
        if metres > 220:
            notice_at, _ = ears.wait_said("^" + re.escape(GOOD_DRIVER) + "$", after=mark,
                                          what="the achievement notice")
            # Heard out before the next key, which would cut it off.
            wait_spoken(ears, notice_at, "the achievement notice")
            return next(i for i, m in enumerate(ears.said()) if i >= mark and m["text"] == drive)
        log("drive %d went %d m: a new round" % (attempt + 1, metres))
        mark = ears.mark()
        ears.key("Escape")
        ears.wait_said("^" + re.escape(MENU_INTRO) + "$", after=mark, what="the menu again")
    raise harness.E2EFailure("no drive of more than 220 m in %d rounds" % DRIVE_TRIES)


def wait_begun(ears, index, what, states=BEGUN):
    """Waits until the message at index in ears.said() has begun to be spoken (is in one of
    states)."""
    deadline = time.time() + harness.SPEECH_TIMEOUT_S
    while True:
        said = ears.said()
        if said[index]["state"] in states:
            return
        check(time.time() < deadline, "%s was never spoken: %s"
              % (what, [(m["state"], m["text"][:40]) for m in said[index - 2:]]))
        time.sleep(0.2)


def wait_spoken(ears, index, what):
    """Waits until the message at index has been spoken to its end, or cut off."""
    wait_begun(ears, index, what, states=("completed", "cut_off"))


def test_hole():
    with ScreenReaderSession("orca-hole", audio_file="/dev/null") as s:
        ears = ThroughOrca(s)
        # The holing shot's announcement is spoken until something cuts it off: the hole's
        # result, 700 ms later by a timer, with no key for Orca to stop at.
        s.hold_while_speaking(HOLED)
        with open(os.path.join(s.game_dir, "history.json"), "w", encoding="utf-8") as f:
            json.dump([PLAYED_ROUND], f, indent=2)
        s.protocol.mark()
        started = time.time()
        s.start_game()
        s.open_window()
        ears.wait_said("^" + re.escape(MENU_INTRO) + "$", what="the menu introduction")
        time.sleep(harness.INPUT_GATE_S + 0.3)

        golfer = harness.Golfer(ears)
        drive_at = drive_until_good_driver(ears, golfer)
        hole, result = golfer.play_hole()
        check(hole == 1, "played hole %d, not 1" % hole)
        result_at = next(i for i, m in enumerate(ears.said()) if m["text"] == result)
        wait_begun(ears, result_at, "the hole's result")
        # Queued behind the result and its achievements, heard once they are whole.
        _, nxt = ears.wait_said(lambda t: re.match(HOLE_2, t) is not None, after=result_at,
                                what="the next hole's announcement")
        next_at = next(i for i, m in enumerate(ears.said()) if m["text"] == nxt)
        wait_begun(ears, next_at, "the next hole's announcement")
        flushed = s.flush_log()

        heard = ears.said()
        log("what Orca said, and how far:")
        for m in heard:
            log("  %-9s %s" % (m["state"], m["text"][:110]))
        holed = heard[result_at - 1]
        check(holed["text"].endswith(HOLED) and holed["state"] == "cut_off",
              "before the hole's result Orca said %r (%s), not the holing shot cut off"
              % (holed["text"], holed["state"]))
        drive, notice = heard[drive_at], heard[drive_at + 1]
        check(notice["text"] == GOOD_DRIVER,
              "after the drive Orca said %r, not the achievement notice" % notice["text"])
        whole = [drive, notice] + heard[result_at:next_at]
        check(all(m["state"] == "completed" for m in whole),
              "queued texts not heard whole: %s" % [(m["state"], m["text"][:40]) for m in whole])
        events = [e for e in s.protocol.events() if started <= e.time <= flushed]
        own = [e for e in events if e.is_game() and e.is_speech()]
        check(not own, "the game's own client spoke next to Orca: %s" % own)
        words = [squeezed(e.spoken_text()) for e in events if e.is_orca() and e.is_speech()]
        others = [w for w in words if w.lower() not in KEY_ECHOES
                  and not any(re.fullmatch(p, w) for p in GAME_TEXTS)]
        check(not others, "Orca said something of its own over the game: %s" % others)
        log("the hole through Orca took %.0f s from the game's start" % (time.time() - started))

def main():
    which = sys.argv[1] if len(sys.argv) > 1 else "quiet"
    harness.run({"through": test_through, "late": test_late, "quiet": test_quiet,
                 "accessible": test_accessible, "hole": test_hole}[which])


if __name__ == "__main__":
    main()
