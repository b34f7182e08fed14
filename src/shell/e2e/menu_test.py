#!/usr/bin/env python3
"""The real game under Xvfb: the menu is spoken, the arrows move and wrap, H speaks the
controls, a round starts and its first hole is announced, Escape returns to the menu, and
"Salir" closes the window and ends the process with status 0; every message was spoken in
Spanish by a speech service whose default language is English. A screenshot shows the window's
labels where the layout puts them; the disk audio driver shows that sound was played."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import check, log  # noqa: E402

CONTROLS_START = "Controles durante un hoyo: C cambia de palo."
WIDTH, HEIGHT = 480, 480


def check_screenshot(session, name="menu.png"):
    path = os.path.join(session.tmp, name)
    session.screenshot(path)
    keep = os.environ.get("BRIVELO_E2E_SCREENSHOT")  # where to keep a copy for a person to see
    if keep:
        import shutil
        shutil.copyfile(path, keep)
    width, height, rows = harness.read_gray(path)
    check((width, height) == (WIDTH, HEIGHT), "window is %dx%d, not %dx%d" % (width, height, WIDTH, HEIGHT))
    lines = harness.text_lines(rows, 0, width, 0, height)
    log("lines of text (y ranges):", lines)
    check(lines, "the window is blank")
    # The heading, 9 menu rows, 10 status rows and the hint wrapped onto 2 lines.
    check(len(lines) == 1 + 9 + 10 + 2, "expected 22 lines of text, saw %d" % len(lines))
    heights = [last - first + 1 for first, last in lines]
    check(lines[0][0] <= 25 and heights[0] == max(heights),
          "the first line is not the large heading at the top")
    # Every item starts at the same left edge (each item's border is 10 px); the menu rows
    # after the first are indented where the first has its marker "> ".
    lefts = [harness.text_columns(rows, a, b)[0][0] for a, b in lines]
    flush = lefts[:2] + lefts[10:]
    check(max(flush) - min(flush) <= 4, "items do not share a left edge: %s" % lefts)
    check(min(lefts[2:10]) > lefts[1] + 3, "the menu rows are not indented: %s" % lefts)
    # The status grid: a caption and a value on each of its 10 rows, the values in one column.
    value_lefts, value_widths = [], []
    for a, b in lines[10:20]:
        columns = harness.text_columns(rows, a, b)
        check(len(columns) >= 2, "a status row lacks its value: rows %d-%d" % (a, b))
        value_lefts.append(columns[1][0])
        value_widths.append(columns[-1][1] - columns[1][0] + 1)
    check(max(value_lefts) - min(value_lefts) <= 2,
          "the status values are not in one column: %s" % value_lefts)
    # The menu's values (such as "1 de 6" and "recta hacia la bandera"), not the dash that
    # every value shows until the menu first sets them.
    check(max(value_widths) > 4 * min(value_widths),
          "the status values are all alike, as dashes: widths %s" % value_widths)
    return lines


def check_round_screenshot(session, menu_lines):
    """During a round the list is emptied and the panel laid out again: the status grid moves
    up to just below the heading."""
    path = os.path.join(session.tmp, "round.png")
    deadline = harness.time.time() + 10
    while True:  # the new layout is drawn a moment after the key
        session.screenshot(path)
        width, height, rows = harness.read_gray(path)
        lines = harness.text_lines(rows, 0, width, 0, height)
        if len(lines) == 1 + 10 + 2 or harness.time.time() > deadline:
            break
        harness.time.sleep(0.2)
    log("lines of text during the round:", lines)
    check(len(lines) == 1 + 10 + 2, "expected 13 lines during a round, saw %d" % len(lines))
    check(lines[1][0] < menu_lines[10][0] - 50,
          "the status grid did not move up: starts at %d, was at %d"
          % (lines[1][0], menu_lines[10][0]))


def test():
    with harness.Session("menu") as s:
        s.boot_to_menu()
        menu_lines = check_screenshot(s)

        for key, row in [("Down", "Modo práctica"), ("Down", "Controles"),
                         ("Up", "Modo práctica"), ("Up", "Jugar una ronda nueva"),
                         ("Up", "Salir"), ("Down", "Jugar una ronda nueva")]:
            mark = s.mark()
            s.key(key)
            _, text = s.wait_said(lambda t: True, after=mark, what="row after %s" % key)
            check(text == row, "%s spoke %r, not %r" % (key, text, row))

        # A held key acts once: the X server repeats real (XTEST) key presses while a key is
        # down, about every 40 ms after 660 ms; the game lets only the first through.
        mark = s.mark()
        s.xdotool("windowfocus", "--sync", s.window, "keydown", "Down", "sleep", "1.5",
                  "keyup", "Down")
        s.wait_said(r"^Modo práctica$", after=mark, what="row after a held Down")
        harness.time.sleep(0.5)
        check(s.mark() == mark + 1, "a held Down acted more than once: %s" % s.said()[mark:])
        mark = s.mark()
        s.key("Up")
        s.wait_said(r"^Jugar una ronda nueva$", after=mark, what="row after Up")

        mark = s.mark()
        s.key("F1")
        _, text = s.wait_said(lambda t: True, after=mark, what="controls by F1")
        check(text.startswith(CONTROLS_START), "F1 spoke %r" % text)

        mark = s.mark()
        s.key("h")
        _, text = s.wait_said(lambda t: True, after=mark, what="controls")
        check(text.startswith(CONTROLS_START), "H spoke %r" % text)

        harness.start_round(s)
        check_round_screenshot(s, menu_lines)

        mark = s.mark()
        s.key("Escape")
        _, text = s.wait_said(lambda t: True, after=mark, what="menu after Escape")
        check(text.startswith("Menú principal. Usa flecha arriba") and
              text.endswith("Jugar una ronda nueva"), "Escape spoke %r" % text)
        harness.time.sleep(0.2)

        mark = s.mark()
        s.key("Up")
        s.wait_said(r"^Salir$", after=mark)
        s.key("Return")
        status = s.wait_exit()
        check(status == 0, "the game ended with status %s after Salir" % status)
        check(os.path.getsize(s.audio_file) > 0, "no sound was written by the audio driver")
        with open(s.audio_file, "rb") as f:
            head = f.read(44100 * 4 * 2)
        check(any(head), "the first two seconds of sound are silent (no menu music)")
        s.check_spoken_in_spanish()
        log("ran %.1f s" % (harness.time.time() - s.started_at))


if __name__ == "__main__":
    harness.run(test)
