#!/usr/bin/env python3
"""The game cannot start: a sound file missing, a sound file truncated, no display. (No audio
device is no such case: the game starts without sound, sound_device_test.py.) Each time the process ends by itself with status 1 (no crash, no signal), standard
error holds the Spanish message, the speech daemon was asked to say it, and, when a display
exists, a message box shows it (dismissed by a key, or closing itself after its timeout)."""
import glob
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import check, log  # noqa: E402

EXIT_STARTUP_FAILED = 1
BOX_TITLE = "^Brivelo no puede empezar$"
BOX_SECONDS = 30  # the box closes itself after this long
SPEECH_GRACE_S = 3.5


def remove(name):
    return lambda game_dir: os.remove(os.path.join(game_dir, "sounds", name))


def truncate(name, size):
    def prepare(game_dir):
        path = os.path.join(game_dir, "sounds", name)
        with open(path, "rb") as f:
            head = f.read(size)
        with open(path, "wb") as f:
            f.write(head)
    return prepare


def check_ended_cleanly(s, status, summary, detail):
    check(status == EXIT_STARTUP_FAILED,
          "exit status %s, not %d (negative: killed by a signal)" % (status, EXIT_STARTUP_FAILED))
    check(not glob.glob(os.path.join(s.tmp, "core*")), "a core file was left")
    err = s.stderr_text()
    line = "brivelo: %s: %s" % (summary, detail)
    check(line in err, "standard error lacks %r:\n%s" % (line, err))
    check("Aborted" not in err and "terminate called" not in err, "the game crashed:\n" + err)


def check_box_shows_text(s, box):
    """The box is drawn a moment after it is mapped: look until its text shows."""
    shot = os.path.join(s.tmp, "box.png")
    deadline = harness.time.time() + 20
    while True:
        s.screenshot(shot, window=box)
        width, height, rows = harness.read_gray(shot)
        lines = harness.text_lines(rows, 0, width, 0, height)
        if width > 100 and height > 50 and len(lines) >= 2:  # the icon spans the text
            keep = os.environ.get("BRIVELO_E2E_SCREENSHOT")  # a copy for a person to look at
            if keep:
                import shutil
                shutil.copyfile(shot, keep)
            return
        check(harness.time.time() < deadline,
              "the %dx%d message box shows %d lines of text" % (width, height, len(lines)))
        harness.time.sleep(0.2)


def check_spoken(s, summary):
    s.wait_said("^%s\\. El juego se cierra\\.$" % summary.replace(".", "\\."),
                what="spoken failure")


def case(name, summary, detail, prepare=None, env=None, answer=None):
    """answer: keys for the message box, or None to let it close itself."""
    log("case:", name)
    with harness.Session("startup-%s" % name, audio_file="/dev/null", prepare_game=prepare,
                         game_env=env) as s:
        s.start_game()
        box = s.find_window(BOX_TITLE)
        check_box_shows_text(s, box)
        check_spoken(s, summary)
        started = harness.time.time()
        if answer:
            s.key_focused(box, answer)
            status = s.wait_exit(timeout=30)
        else:
            status = s.wait_exit(timeout=BOX_SECONDS + 60)
            check(harness.time.time() - s.started_at >= BOX_SECONDS - 1,
                  "the box closed before its time")
        log("  ended %.1f s after the answer, status %s" % (harness.time.time() - started, status))
        check_ended_cleanly(s, status, summary, detail)


def test():
    case("missing", "Falta o está dañado el sonido applause.mp3", "sound file missing: ",
         prepare=remove("applause.mp3"), answer="Return")
    case("truncated", "Falta o está dañado el sonido menu_music.mp3",
         "cannot decode sound file ", prepare=truncate("menu_music.mp3", 100))

    log("case: no display")
    with harness.Session("startup-no-display", audio_file="/dev/null",
                         with_display=False) as s:
        s.start_game()
        summary = "No se pudo abrir la ventana del juego"
        status = s.wait_exit(timeout=60)
        check_ended_cleanly(s, status, summary, "no se pudo conectar con la pantalla")
        check_spoken(s, summary)
        check(harness.time.time() - s.started_at >= SPEECH_GRACE_S - 0.5,
              "the game did not wait for its spoken message")


if __name__ == "__main__":
    harness.run(test)
