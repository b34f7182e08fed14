#!/usr/bin/env python3
"""Nothing the player earned is hidden or lost, on the real window, with the game run as a
normal user (a user of the test's own, removed afterwards, when the test runs as root: root
reads files of mode 000 that a player cannot).

1. The player's own history.json, two rounds inside, at mode 000: the history row of the menu
   says "No se puede leer el archivo del historial de rondas." (not "no rounds yet"); after
   "Salir" the file is byte for byte as it was, still mode 000, and nothing was set aside.
2. The file readable again: a whole real round is played through the keys, and the window is
   closed (WM_DELETE_WINDOW, as Alt+F4 asks) the moment the last putt drops, before the hole's
   result is spoken. The game ends with status 0 and history.json holds the two old rounds and
   the new one, still readable and writable by its owner.

3. Thirty stored rounds, the oldest on Campo Verde, one on Costa Brava, 28 on Sierra Alta, and
   one more real round on Sierra Alta: the history report still says all three courses are
   unlocked, and "Jugar una ronda nueva" still offers the choice of course.
4. history.json a link to /etc/passwd: told at start, in the history report, and in the round's
   summary when it is set aside (the copy named); the link is moved aside, never followed for
   writing, and a new history holds the round.

Environment (set by CTest): BRIVELO_BIN_DIR, BRIVELO_SPEECHD_SCRIPT.
"""
import ctypes
import ctypes.util
import json
import os
import pwd
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import check, log  # noqa: E402

PLAYER = "brivelo-e2e-player"  # the test's own user when it runs as root
HISTORY_UNREADABLE = "No se puede leer el archivo del historial de rondas."
HOLES = 6
# Two rounds without a course: they count as rounds but unlock nothing, so Return still
# starts a round at once on the first course.
OLD_ROUNDS = [
    {"date": "2026-01-01T10:00:00", "total_strokes": 30, "total_par": 24, "diff": 6},
    {"date": "2026-01-02T10:00:00", "total_strokes": 28, "total_par": 24, "diff": 4},
]


def make_player():
    """The user the game runs as: the test's own new user as root, else the tester."""
    if os.geteuid() != 0:
        return pwd.getpwuid(os.geteuid())
    remove_player()
    subprocess.run(["useradd", "--no-create-home", "--user-group", "--shell", "/bin/sh",
                    "--home-dir", "/nonexistent", PLAYER], check=True)
    return pwd.getpwnam(PLAYER)


def remove_player():
    if os.geteuid() == 0:
        harness.remove_user(PLAYER)


class PlayerSession(harness.PlayerSession):
    """The game runs as `player`, from a game folder the player owns."""

    def __init__(self, name, player):
        super().__init__(name, player, audio_file="/dev/null")

    def __enter__(self):
        super().__enter__()
        try:
            if os.geteuid() == 0:
                self.open_speech_to_player()
                for root, dirs, files in os.walk(self.game_dir):
                    for name in [root] + [os.path.join(root, n) for n in dirs + files]:
                        os.lchown(name, self.player.pw_uid, self.player.pw_gid)
        except BaseException:
            self.close(failed=True)
            raise
        return self

    def game_env(self):
        env = super().game_env()
        os.chown(env["XDG_RUNTIME_DIR"], self.player.pw_uid, self.player.pw_gid)
        return env


def close_window(display, window):
    """Asks the window to close as a window manager does for Alt+F4: a WM_DELETE_WINDOW
    client message (Xvfb runs no window manager)."""
    x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                               ctypes.c_void_p]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]

    class ClientMessage(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                    ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                    ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                    ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]

    class Event(ctypes.Union):
        _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]

    dpy = x11.XOpenDisplay((":%d" % display).encode())
    check(dpy, "cannot open display :%d" % display)
    event = Event()
    event.xclient.type = 33  # ClientMessage
    event.xclient.window = int(window)
    event.xclient.message_type = x11.XInternAtom(dpy, b"WM_PROTOCOLS", 0)
    event.xclient.format = 32
    event.xclient.data[0] = x11.XInternAtom(dpy, b"WM_DELETE_WINDOW", 0)
    event.xclient.data[1] = 0  # CurrentTime
    check(x11.XSendEvent(dpy, int(window), 0, 0, ctypes.byref(event)) != 0, "XSendEvent failed")
    x11.XFlush(dpy)
    x11.XCloseDisplay(dpy)


def write_history(path, player):
    with open(path, "w", encoding="utf-8") as f:
        json.dump(OLD_ROUNDS, f, indent=2)
    os.chown(path, player.pw_uid, player.pw_gid)


def up_to(s, row):
    """Presses Up until the menu row `row` is spoken (the menu wraps around)."""
    for _ in range(12):
        mark = s.mark()
        s.key("Up")
        _, text = s.wait_said(lambda t: True, after=mark, what="a menu row")
        if text == row:
            return
    raise harness.E2EFailure("the menu has no row %r" % row)


def unreadable_history(player):
    with PlayerSession("unreadable-history", player) as s:
        history = os.path.join(s.game_dir, "history.json")
        write_history(history, player)
        os.chmod(history, 0)
        with open(history, "rb") as f:
            before = f.read()
        s.boot_to_menu()
        up_to(s, "Historial de puntuaciones")
        mark = s.mark()
        s.key("Return")
        _, text = s.wait_said(lambda t: True, after=mark, what="the history report")
        check(text == HISTORY_UNREADABLE, "the history row said %r" % text)
        up_to(s, "Salir")
        s.key("Return")
        check(s.wait_exit() == 0, "the game did not end cleanly")
        with open(history, "rb") as f:
            check(f.read() == before, "history.json changed")
        check(os.stat(history).st_mode & 0o777 == 0, "history.json's mode changed")
        aside = [n for n in os.listdir(s.game_dir) if ".corrupt-" in n or ".tmp" in n]
        check(not aside, "files set aside or left behind: %s" % aside)
        log("unreadable history: told %r, file untouched" % text)


def close_after_last_putt(player):
    with PlayerSession("close-after-last-putt", player) as s:
        history = os.path.join(s.game_dir, "history.json")
        write_history(history, player)
        s.boot_to_menu()
        harness.start_round(s)
        golfer = harness.Golfer(s)
        for number in range(1, HOLES):
            hole, result = golfer.play_hole()
            check(hole == number, "played hole %d, expected %d" % (hole, number))
            log("HOLE %d: %s" % (hole, result))
            mark = s.mark()
            s.wait_said(r"^Hoyo %d, par \d+, \d+ metros\." % (number + 1), after=mark,
                        what="hole %d announcement" % (number + 1))
        strokes = 0
        for _ in range(golfer.max_shots):
            status = golfer.status()
            check(status.hole == HOLES, "not on the last hole: %d" % status.hole)
            golfer.aim(status.aim_for_wind())
            text = golfer.swing(status)
            strokes += 1
            if "¡La bola entra en el hoyo!" in text:
                break
        else:
            raise harness.E2EFailure("the ball did not drop on the last hole")
        mark = s.mark()
        close_window(s.display, s.window)
        closed_at = harness.time.time()
        status = s.wait_exit()
        log("closed %.2f s after the putt was told; exit status %s" %
            (harness.time.time() - closed_at, status))
        check(status == 0, "the game ended with status %s" % status)
        said_after = [m["text"] for m in s.said()[mark:]]
        check(not any(t.startswith("Ronda terminada") for t in said_after),
              "the summary was spoken before the window closed: the close came too late")
        with open(history, encoding="utf-8") as f:
            stored = json.load(f)
        check(len(stored) == 3, "history.json holds %d rounds: %r" % (len(stored), stored))
        check(stored[:2] == OLD_ROUNDS, "the old rounds changed: %r" % stored[:2])
        check(stored[2]["course_id"] == "campo_verde", "the new round: %r" % stored[2])
        mode = os.stat(history).st_mode & 0o777
        check(mode & 0o600 == 0o600, "history.json's mode is %o" % mode)
        log("closed right after the last putt: %d rounds stored, the new one %d strokes" %
            (len(stored), stored[2]["total_strokes"]))


ALL_UNLOCKED = "Campos desbloqueados: Campo Verde, Costa Brava, Sierra Alta."
HISTORY_DAMAGED_NOTICE = ("El archivo del historial de rondas está dañado: al terminar tu próxima ronda "
                          "se guardará aparte y empezará uno nuevo.")
HISTORY_DAMAGED_REPORT = ("El archivo del historial de rondas está dañado y no se pueden leer sus rondas. "
                          "Campos desbloqueados: Campo Verde. Terminá una ronda en Campo Verde para "
                          "desbloquear Costa Brava.")


def stored_round(course, strokes, day):
    return {"date": "2026-02-%02dT10:00:00" % day, "course_id": course, "total_strokes": strokes,
            "total_par": 23, "diff": strokes - 23, "fairways_hit": 1, "fairways_attempted": 4,
            "greens_in_regulation": 1, "total_putts": 12}


def menu_row_said(s, row):
    """Goes to `row` of the menu, activates it and gives what it said."""
    up_to(s, row)
    mark = s.mark()
    s.key("Return")
    return s.wait_said(lambda t: True, after=mark, what="the answer to %r" % row)[1]


def play_whole_round(s, course_name):
    """Plays the six holes started a moment ago; gives the round's summary."""
    golfer = harness.Golfer(s)
    for number in range(1, HOLES + 1):
        mark = s.mark()
        hole, result = golfer.play_hole()
        check(hole == number, "played hole %d, expected %d" % (hole, number))
        log("HOLE %d: %s" % (hole, result))
        if number < HOLES:
            s.wait_said(r"^Hoyo %d, par \d+, \d+ metros\." % (number + 1), after=mark,
                        what="hole %d announcement" % (number + 1))
    _, summary = s.wait_said(r"^Ronda terminada en %s\." % course_name, after=mark, what="the summary")
    mark = s.mark()
    s.key("Escape")
    s.wait_said(r"^Jugar una ronda nueva$", after=mark, what="the menu after the summary")
    return summary


def quit_game(s):
    up_to(s, "Salir")
    s.key("Return")
    check(s.wait_exit() == 0, "the game did not end cleanly")


def thirty_rounds(player):
    with PlayerSession("thirty-rounds", player) as s:
        history = os.path.join(s.game_dir, "history.json")
        rounds = [stored_round("campo_verde", 30, 1), stored_round("costa_brava", 29, 2)]
        rounds += [stored_round("sierra_alta", 28, 3 + i % 25) for i in range(28)]
        with open(history, "w", encoding="utf-8") as f:
            json.dump(rounds, f, indent=2, ensure_ascii=False)
        os.chown(history, player.pw_uid, player.pw_gid)
        s.boot_to_menu()
        mark = s.mark()
        s.key("Return")
        s.wait_said(r"^Elegí un campo\.", after=mark, what="the choice of course")
        mark = s.mark()
        s.key("Up")  # the list wraps: the last course
        s.wait_said(r"^Sierra Alta: ", after=mark, what="Sierra Alta offered")
        mark = s.mark()
        s.key("Return")
        s.wait_said(r"^Hoyo 1, par \d+, \d+ metros\. ", after=mark, what="hole 1 on Sierra Alta")
        summary = play_whole_round(s, "Sierra Alta")
        check("Desbloqueaste" not in summary, "a course was told as unlocked: %r" % summary)

        report = menu_row_said(s, "Historial de puntuaciones")
        check(report.startswith("Jugaste 30 rondas en total."), "the report: %r" % report)
        check(ALL_UNLOCKED in report, "courses lost after the 31st round: %r" % report)
        answer = menu_row_said(s, "Jugar una ronda nueva")
        check(answer.startswith("Elegí un campo."), "no choice of course: %r" % answer)
        mark = s.mark()
        s.key("Escape")
        s.wait_said(r"Jugar una ronda nueva$", after=mark, what="the menu")
        quit_game(s)
        with open(history, encoding="utf-8") as f:
            stored = json.load(f)
        check(len(stored) == 30, "history.json holds %d rounds" % len(stored))
        check(stored[:2] == rounds[:2], "the unlocking rounds were dropped: %r" % stored[:2])
        check(stored[-1]["course_id"] == "sierra_alta", "the new round: %r" % stored[-1])
        log("thirty rounds and one more: %r" % report)


def damaged_history(player):
    with PlayerSession("damaged-history", player) as s:
        history = os.path.join(s.game_dir, "history.json")
        with open("/etc/passwd", "rb") as f:
            passwd = f.read()
        os.symlink("/etc/passwd", history)
        os.lchown(history, player.pw_uid, player.pw_gid)
        s.boot_to_menu()
        s.wait_said(lambda t: t == HISTORY_DAMAGED_NOTICE, what="the damaged history told at start")
        report = menu_row_said(s, "Historial de puntuaciones")
        check(report == HISTORY_DAMAGED_REPORT, "the history row said %r" % report)
        up_to(s, "Jugar una ronda nueva")
        harness.start_round(s)
        summary = play_whole_round(s, "Campo Verde")
        told = re.search(r"\. El historial de rondas dañado quedó guardado aparte como "
                         r"(history\.json\.corrupt-[0-9-]+), en la misma carpeta; empieza un "
                         r"historial nuevo\. ", summary)
        check(told, "the summary did not tell where the history went: %r" % summary)
        copy = os.path.join(s.game_dir, told.group(1))
        check(os.path.islink(copy) and os.readlink(copy) == "/etc/passwd",
              "the copy is not the old link: %s" % copy)
        check(not os.path.islink(history), "history.json is still a link")
        with open(history, encoding="utf-8") as f:
            stored = json.load(f)
        check(len(stored) == 1, "the new history holds %r" % stored)
        with open("/etc/passwd", "rb") as f:
            check(f.read() == passwd, "/etc/passwd changed")
        report = menu_row_said(s, "Historial de puntuaciones")
        check(report.startswith("Jugaste 1 ronda en total."), "the report after: %r" % report)
        quit_game(s)
        log("damaged history told and set aside as %s" % told.group(1))


CASES = {"unreadable-history": unreadable_history, "close-after-last-putt": close_after_last_putt,
         "thirty-rounds": thirty_rounds, "damaged-history": damaged_history}


def test():
    player = make_player()
    try:
        for name in sys.argv[1:] or list(CASES):
            log("== %s (as %s)" % (name, player.pw_name))
            CASES[name](player)
    finally:
        remove_player()


if __name__ == "__main__":
    harness.run(test)
