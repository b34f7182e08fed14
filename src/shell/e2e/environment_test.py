#!/usr/bin/env python3
"""The real game's environment, watched by a shim (LD_PRELOAD, BRIVELO_ENVIRONMENT_SHIM) that
records each change of it with how many threads the process had then: from the start to the
menu's first word, a round begun and the exit by "Salir", no name is added to or taken from the
environment while another thread runs (glibc's setenv reallocates the array another thread's
getenv may be walking: the sound device's opening, the screen reader's watch, the decoders),
when the game is started as a player starts it, as a desktop launcher starts it (with
DESKTOP_STARTUP_ID, which the toolkit takes away as it opens the display) and with
NO_AT_BRIDGE=1."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import check, log  # noqa: E402

# The harness keeps the game off the accessibility bus (NO_AT_BRIDGE=1); a player's desktop
# does not, and the game then decides for itself, beside its screen reader's watch.
PLAYERS_DESKTOP = {"NO_AT_BRIDGE": None, "GTK_A11Y": None}
CASES = [
    ("as a player starts it", PLAYERS_DESKTOP),
    ("from a desktop launcher", dict(PLAYERS_DESKTOP, DESKTOP_STARTUP_ID="brivelo-launcher-1")),
    ("with the bridge refused", {}),
]


def read_trace(path):
    """(kind, name, threads, callers) for each change the shim saw."""
    changes = []
    if os.path.exists(path):
        with open(path, encoding="utf-8", errors="replace") as f:
            for line in f:
                kind, name, threads, *callers = line.split(" ", 3)
                changes.append((kind, name, int(threads), callers[0].strip() if callers else ""))
    return changes


def run_case(what, env):
    shim = os.environ["BRIVELO_ENVIRONMENT_SHIM"]
    with harness.Session("environment") as s:
        trace = os.path.join(s.tmp, "environment.trace")
        s.extra_env.update(env)
        s.extra_env.update({"LD_PRELOAD": shim, "BRIVELO_ENVIRONMENT_TRACE": trace})
        s.boot_to_menu()
        harness.start_round(s)
        mark = s.mark()
        s.key("Escape")
        s.wait_said(r"^Menú principal\.", after=mark, what="menu after Escape")
        mark = s.mark()
        s.key("Up")
        s.wait_said(r"^Salir$", after=mark)
        s.key("Return")
        status = s.wait_exit()
        check(status == 0, "%s: the game ended with status %s" % (what, status))
        changes = read_trace(trace)
        for change in changes:
            log("%-24s %-8s %-30s threads=%d %s" % ((what,) + change[:3] + (change[3][:160],)))
        # The shim did watch: the game's own names are made present before any thread.
        check(any(kind == "add" and threads == 1 for kind, _, threads, _ in changes),
              "%s: the shim saw no change at all (was it loaded?)" % what)
        # Taking away the last entry moves no other one (the game puts the launcher's id last).
        moved = [c for c in changes if c[0] in ("add", "remove") and c[2] > 1]
        check(not moved, "%s: names added or taken away beside other threads: %s" % (what, moved))


def test():
    for what, env in CASES:
        run_case(what, env)


if __name__ == "__main__":
    harness.run(test)
