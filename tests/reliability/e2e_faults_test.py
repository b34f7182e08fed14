#!/usr/bin/env python3
"""The real game meets a machine that misbehaves.

- Start-up with a sound file that is empty, not audio at all (text), or a link to /dev/urandom
  (refused unread: only regular files are read): the game ends
  by itself with status 1 and the Spanish message, spoken and on standard error (the missing,
  truncated, no-device and no-display cases are in the shell's own start-up test).
- The speech daemon is killed in the middle of a round and started again: the game never
  stops, the round goes on through the keys (a whole swing is played while nobody listens),
  and speech comes back once the daemon is there again.
- No speech service at all at start: the game starts on the espeak-ng synthesiser, which is
  heard (its sound is captured through ALSA's file plugin), and plays on.
- The game's folder read-only, as for an installed game (a read-only bind mount in a private
  mount namespace): the game writes nothing there, makes the personal data folder and says
  once, after the menu, "Tus partidas se guardarán en tu carpeta personal."; the next start
  uses that folder and says nothing. With no folder writable at all, stderr says so.

Environment (set by CTest): BRIVELO_BIN_DIR, BRIVELO_SPEECHD_SCRIPT.
"""
import os
import shlex
import subprocess
import sys
import time

REPO = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
E2E = os.path.join(REPO, "src", "shell", "e2e")
sys.path.insert(0, E2E)
import harness  # noqa: E402
import startup_failure_test as startup  # noqa: E402
from harness import check, log  # noqa: E402


def empty(name):
    def prepare(game_dir):
        open(os.path.join(game_dir, "sounds", name), "wb").close()
    return prepare


def not_audio(name):
    def prepare(game_dir):
        with open(os.path.join(game_dir, "sounds", name), "w") as f:
            f.write("Esto no es un sonido, es una nota de texto.\n" * 40)
    return prepare


def link_to_urandom(name):
    def prepare(game_dir):
        path = os.path.join(game_dir, "sounds", name)
        os.remove(path)
        os.symlink("/dev/urandom", path)
    return prepare


def test_startup_files():
    # Endless random bytes: refused before a byte is read (the message box would never come
    # if the file were read to its end).
    startup.case("urandom", "Falta o está dañado el sonido swing_putt.mp3",
                 "sound file is not a regular file: ", prepare=link_to_urandom("swing_putt.mp3"),
                 answer="Return")
    startup.case("empty", "Falta o está dañado el sonido ball_flight.mp3",
                 "cannot decode sound file ", prepare=empty("ball_flight.mp3"), answer="Return")
    startup.case("not-audio", "Falta o está dañado el sonido rain_ambience.mp3",
                 "cannot decode sound file ", prepare=not_audio("rain_ambience.mp3"),
                 answer="Return")


def speechd(action, session):
    subprocess.run(["bash", harness.speechd_script(), action, session.speechd_dir],
                   check=True, timeout=120, stdout=subprocess.DEVNULL)


def status_said(s, timeout):
    """Presses I every two seconds until the full status is heard; its text."""
    deadline = time.time() + timeout
    while True:
        mark = s.mark()
        s.key("i")
        try:
            return s.wait_said(r"^Hoyo \d+, par \d+\. Golpes en este hoyo", after=mark,
                               timeout=2, what="full status")[1]
        except harness.E2EFailure:
            check(s.game.poll() is None, "the game ended (status %s)" % s.game.poll())
            if time.time() > deadline:
                raise


def test_speech_daemon_dies_mid_round():
    with harness.Session("speechd-dies") as s:
        s.boot_to_menu()
        harness.start_round(s)
        before = status_said(s, 30)
        log("status before:", before)

        speechd("kill", s)
        log("daemon killed")
        # The player goes on: aim, club, status, a whole swing, while nobody listens.
        s.key("Right", "Left", "c", "i", "h")
        s.xdotool("key", "--window", s.window, "space", "sleep", "0.8",
                  "key", "--window", s.window, "space", "sleep", "0.4",
                  "key", "--window", s.window, "space")
        time.sleep(4)  # the ball lands and the result is spoken into the void
        check(s.game.poll() is None, "the game ended when the daemon died (status %s)"
              % s.game.poll())

        speechd("restart", s)
        log("daemon back")
        after = status_said(s, 60)
        log("status after:", after)
        check(s.game.poll() is None, "the game ended (status %s)" % s.game.poll())
        # The swing played while the daemon was away counts: a stroke has been taken.
        check(after != before, "the status did not change with the swing: %r" % after)
        check(", par " in after and "Golpes en este hoyo: 0." not in after,
              "the swing played while the daemon was away was not counted: %r" % after)

        mark = s.mark()
        s.key("Escape")
        s.wait_said(r"^Menú principal\.", after=mark, what="the menu after Escape")


def test_no_speech_service():
    with harness.Session("no-speech", with_speech=False) as s:
        # No daemon, none can be started: the synthesiser speaks, through ALSA into a file.
        capture = harness.capture_fallback_voice(s)
        s.start_game()
        s.open_window()
        deadline = time.time() + 30
        while not (os.path.exists(capture) and os.path.getsize(capture) > 20000):
            check(s.game.poll() is None, "the game ended without a speech service (status %s):\n%s"
                  % (s.game.poll(), s.stderr_text()))
            check(time.time() < deadline, "the synthesiser was never heard (%s)"
                  % (os.path.getsize(capture) if os.path.exists(capture) else "no capture"))
            time.sleep(0.2)
        size = os.path.getsize(capture)
        log("synthesiser heard: %d bytes of sound" % size)
        time.sleep(harness.INPUT_GATE_S + 2)
        # Each message opens the sound device anew (the capture file starts again): a key is
        # answered when the capture is written after it. The capture is compared with itself:
        # its time comes from the kernel's coarse clock, which lags time.time_ns().
        before = harness.fallback_mark(capture)
        s.key("Down")  # "Modo práctica" is spoken
        deadline = time.time() + 30
        while not harness.fallback_played_since(capture, before):
            check(s.game.poll() is None, "the game ended (status %s)" % s.game.poll())
            check(time.time() < deadline, "a key was not answered by the synthesiser")
            time.sleep(0.2)
        s.key("Return")  # the practice range
        time.sleep(2)
        check(s.game.poll() is None, "the game ended (status %s)" % s.game.poll())

PERSONAL_NOTICE = "Tus partidas se guardarán en tu carpeta personal."
NOTHING_WRITABLE_NOTICE = "No se podrán guardar tus rondas, logros ni ajustes en esta partida."
SKIPPED = 77  # CTest's skip code for this test


def read_only_starter(s):
    """A script that starts the game with its folder mounted read-only (root, or a user
    namespace mapped to root); None when this machine allows neither."""
    for unshare in (["unshare", "--mount", "--propagation", "private"],
                    ["unshare", "--map-root-user", "--mount", "--propagation", "private"]):
        probe = subprocess.run(unshare + ["sh", "-c", "mount --bind / / 2>/dev/null || exit 1"],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if probe.returncode == 0:
            break
    else:
        return None
    game = shlex.quote(s.game_dir)
    script = os.path.join(s.tmp, "start-read-only.sh")
    with open(script, "w") as f:
        f.write("#!/bin/sh\nexec %s sh -c 'mount --bind %s %s && mount -o remount,bind,ro %s %s"
                " && exec %s/brivelo'\n" % (" ".join(unshare), game, game, game, game, game))
    os.chmod(script, 0o755)
    return script


def quit_from_menu(s):
    mark = s.mark()
    s.key("Up")
    s.wait_said(r"^Salir$", after=mark)
    s.key("Return")
    status = s.wait_exit()
    check(status == 0, "the game ended with status %s" % status)


def test_read_only_game_folder():
    with harness.Session("read-only-folder") as s:
        starter = read_only_starter(s)
        if starter is None:
            log("skipped: no mount namespace can be made here")
            sys.exit(SKIPPED)
        before = sorted(os.listdir(s.game_dir))
        personal = os.path.join(s.tmp, "xdg-data", "brivelo")

        s.start_game(executable=starter)
        s.open_window()
        intro, _ = s.wait_said(r"^Menú principal\. Usa flecha arriba", what="menu introduction")
        notice, _ = s.wait_said("^%s$" % PERSONAL_NOTICE, what="the personal folder notice")
        check(notice == intro + 1, "the notice is not the message right after the menu")
        check(os.path.isdir(personal), "no personal data folder was made")
        check(os.stat(personal).st_mode & 0o777 == 0o700, "the personal folder is not private")
        time.sleep(harness.INPUT_GATE_S + 0.3)
        quit_from_menu(s)
        check(sorted(os.listdir(s.game_dir)) == before, "something was written beside the game")

        # Started again: the same folder, nothing said about it.
        mark = s.mark()
        s.start_game(executable=starter)
        s.open_window()
        s.wait_said(r"^Menú principal\. Usa flecha arriba", after=mark, what="menu introduction")
        time.sleep(harness.INPUT_GATE_S + 1.5)
        said = [m["text"] for m in s.said()[mark:]]
        check(PERSONAL_NOTICE not in said, "told again on the second start: %s" % said)
        quit_from_menu(s)
        log("read-only game folder: personal folder %s, told once" % personal)

        # Nowhere to write at all: the game plays on, says so once after the menu's
        # introduction, and stderr says so too.
        s.extra_env["XDG_DATA_HOME"] = os.path.join(s.game_dir, "brivelo", "not-a-folder")
        mark = s.mark()
        s.start_game(executable=starter)
        s.open_window()
        intro, _ = s.wait_said(r"^Menú principal\. Usa flecha arriba", after=mark,
                               what="menu introduction")
        notice, _ = s.wait_said("^%s$" % NOTHING_WRITABLE_NOTICE, after=mark,
                                what="the nothing-can-be-saved notice")
        check(notice == intro + 1, "the notice is not the message right after the menu")
        time.sleep(harness.INPUT_GATE_S + 0.3)
        quit_from_menu(s)
        check("no data folder can be written" in s.stderr_text(),
              "stderr does not say that nothing can be saved:\n%s" % s.stderr_text())


CASES = {
    "startup": test_startup_files,
    "speechd-dies": test_speech_daemon_dies_mid_round,
    "no-speech": test_no_speech_service,
    "read-only-folder": test_read_only_game_folder,
}


def test():
    """Runs the cases named on the command line (all when none is)."""
    for name in sys.argv[1:] or list(CASES):
        log("== %s" % name)
        CASES[name]()


if __name__ == "__main__":
    harness.run(test)
