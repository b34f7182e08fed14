"""Steps of a game with friends in the real window shared by its tests: from the menu row
"Jugar con amigos" through the number of players to the names, typed letter by letter."""
import re

from e2e_base import check

# The letters each test name is spoken as while typed.
SPOKEN_LETTERS = {"Ana": ["a mayúscula", "ene", "a"],
                  "Luis": ["ele mayúscula", "u", "i", "ese"]}


def press_and_hear(s, keys, pattern, what):
    """Presses the keys, then waits for what they make the game say."""
    mark = s.mark()
    s.key(*keys)
    return s.wait_said(pattern, after=mark, what=what)


def type_name(s, name):
    """Types the name and a stray letter, deletes the stray one and confirms the name."""
    mark = s.mark()
    s.xdotool("type", "--window", s.window, "--delay", "80", name + "x")
    s.wait_said(r"^equis$", after=mark, what="the letters of %s" % name)
    letters = [m["text"] for m in s.said()[mark:]]
    check(letters[:len(name)] == SPOKEN_LETTERS[name], "typing %s said %r" % (name, letters))
    press_and_hear(s, ["BackSpace"], r"^Borrado: equis\.$", "the letter removed")
    press_and_hear(s, ["Return"], r"^Nombre: %s\.$" % re.escape(name), "the name kept")


def start_two_player_game(s, names):
    """From the menu: the friends row, two players, both names. Returns the mark taken before
    the first name was asked, after which the game's opening and first turn are spoken."""
    press_and_hear(s, ["Up", "Up", "Up"], r"^Jugar con amigos$", "the friends row")
    press_and_hear(s, ["Return"], r"^Jugar con amigos\. ¿Cuántos jugadores\?.* 2 jugadores$",
                   "how many players")
    mark = s.mark()
    press_and_hear(s, ["Return"], r"^Nombre del jugador 1\. ", "the first name asked")
    for name in names:
        type_name(s, name)
    return mark
