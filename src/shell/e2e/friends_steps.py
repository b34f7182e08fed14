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


def type_name(s, name, confirmed=None):
    """Types the name and a stray letter, deletes the stray one and confirms the name: Enter
    makes the game say the name kept, or what confirmed matches (a regex). Returns the index
    and text of that answer."""
    mark = s.mark()
    s.xdotool("type", "--window", s.window, "--delay", "80", name + "x")
    s.wait_said(r"^equis$", after=mark, what="the letters of %s" % name)
    letters = [m["text"] for m in s.said()[mark:]]
    check(letters[:len(name)] == SPOKEN_LETTERS[name], "typing %s said %r" % (name, letters))
    press_and_hear(s, ["BackSpace"], r"^Borrado: equis\.$", "the letter removed")
    return press_and_hear(s, ["Return"], confirmed or r"^Nombre: %s\.$" % re.escape(name),
                          "what confirming %s says" % name)


def start_two_player_game(s, names):
    """From the menu: the friends row, two players, both names. Returns the mark taken before
    the first name was asked, after which the game's opening and first turn are spoken."""
    press_and_hear(s, ["Up", "Up", "Up"], r"^Jugar con amigos$", "the friends row")
    press_and_hear(s, ["Return"], r"^Jugar con amigos\. ¿Cuántos jugadores\?.* 2 jugadores$",
                   "how many players")
    mark = s.mark()
    press_and_hear(s, ["Return"], r"^Nombre del jugador 1\. ", "the first name asked")
    for number, name in enumerate(names[:-1], start=2):
        kept, _ = type_name(s, name)
        # The next name's prompt follows the name kept; letters typed sooner would cut it.
        s.wait_said(r"^Nombre del jugador %d\. " % number, after=kept,
                    what="the name of player %d asked" % number)
    # The last name's confirmation may be cut before it is spoken: the game's opening, which
    # interrupts it, names every player.
    type_name(s, names[-1], r"^Comienza una partida con amigos en .* Juegan %s\." %
              re.escape(" y ".join(names)))
    return mark
