"""One test's private world, brought up in a fresh temporary folder and taken down again even when
a test fails or is killed:

- an X server (Xvfb) on a free display number,
- a private speech-dispatcher (src/speech/testing/private_speechd.sh) that records every text
  the game asks it to say and the language it is spoken in (its default is English),
- a copy of the build's bin/ folder (the game with sounds/ beside it), so that history.json
  and achievements.json start fresh,
- the game itself, with SDL's disk audio driver writing the mixed sound to a file (or
  /dev/null) at real-time pace.

Keys are real X key events sent to the game's window with xdotool. Tests wait for speech by
polling what the daemon received, never by sleeping fixed times.
"""
import json
import os
import re
import select
import shutil
import subprocess
import tempfile
import time

import screenshots
from e2e_base import (EXIT_TIMEOUT_S, SPEECH_TIMEOUT_S, START_TIMEOUT_S, E2EFailure,
                      _terminate_on_signals, bin_dir, check, log, speechd_script, stop_process)

# The game opens its keyboard this long after the menu appears.
INPUT_GATE_S = 0.5
# Speaking time of each message at the private daemon (seconds); a later interrupting message
# cuts it off, which the recorder notes.
SECONDS_PER_MESSAGE = 0.4


class Session:
    """One test's private world; use as a context manager."""

    def __init__(self, name, audio_file=None, prepare_game=None, game_env=None,
                 with_display=True, with_speech=True):
        _terminate_on_signals()
        self.name = name
        self.tmp = tempfile.mkdtemp(prefix="brivelo-e2e-%s-" % name)
        self.game_dir = os.path.join(self.tmp, "game")
        self.speechd_dir = os.path.join(self.tmp, "speechd")
        self.audio_file = audio_file or os.path.join(self.tmp, "audio.raw")
        self.prepare_game = prepare_game
        self.extra_env = dict(game_env or {})
        self.with_display = with_display
        self.with_speech = with_speech
        self.display = None
        self.xvfb = None
        self.game = None
        self.window = None
        self.stdout_path = os.path.join(self.tmp, "game.stdout")
        self.stderr_path = os.path.join(self.tmp, "game.stderr")
        self._speechd_started = False

    # ---- set-up and clean-up ----------------------------------------------------------------

    def __enter__(self):
        try:
            if self.with_display:
                self._start_xvfb()
            if self.with_speech:
                self._start_speechd()
            shutil.copytree(bin_dir(), self.game_dir)
            if self.prepare_game:
                self.prepare_game(self.game_dir)
        except BaseException:
            self.close(failed=True)
            raise
        return self

    def __exit__(self, exc_type, exc, tb):
        self.close(failed=exc_type is not None)
        return False

    def stop_game(self):
        """Ends the game if it still runs: asked first, killed after 10 s."""
        stop_process(self.game)

    def close(self, failed=False):
        if failed:
            self._dump_for_failure()
        self.stop_game()
        if self._speechd_started:
            subprocess.run(["bash", speechd_script(), "stop", self.speechd_dir],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)
            self._speechd_started = False
        stop_process(self.xvfb)
        shutil.rmtree(self.tmp, ignore_errors=True)

    def _dump_for_failure(self):
        try:
            log("what the game said:")
            for i, m in enumerate(self.said()):
                log("  %3d %-9s %s" % (i, m["state"], m["text"]))
            for path in (self.stderr_path, self.stdout_path):
                if os.path.exists(path):
                    with open(path, encoding="utf-8", errors="replace") as f:
                        text = f.read()[-3000:]
                    log("%s:\n%s" % (os.path.basename(path), text))
        except Exception as e:  # a dump must never hide the real failure
            log("(could not dump: %s)" % e)

    def _start_xvfb(self):
        # Xvfb picks a free display number itself and writes it to a pipe once it accepts
        # clients (-displayfd): two tests starting at once can never pick the same number,
        # as they could by looking for free lock files first.
        read_end, write_end = os.pipe()
        try:
            self.xvfb = subprocess.Popen(
                ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24",
                 "-nolisten", "tcp"],
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True,
                pass_fds=(write_end,))
        finally:
            os.close(write_end)
        number = b""
        deadline = time.time() + START_TIMEOUT_S
        with os.fdopen(read_end, "rb", buffering=0) as pipe:
            while not number.endswith(b"\n"):
                ready, _, _ = select.select([pipe], [], [], max(0.0, deadline - time.time()))
                check(ready, "Xvfb did not start")
                chunk = pipe.read(16)
                check(chunk, "Xvfb ended at once")
                number += chunk
        self.display = int(number)

    def _start_speechd(self):
        subprocess.run(["bash", speechd_script(), "start", self.speechd_dir,
                        str(SECONDS_PER_MESSAGE)], check=True, timeout=120)
        self._speechd_started = True

    def _x_env(self):
        env = dict(os.environ)
        env["DISPLAY"] = ":%d" % self.display
        return env

    def game_env(self):
        env = dict(os.environ)
        env.pop("DISPLAY", None)
        env.pop("WAYLAND_DISPLAY", None)
        if self.display is not None:
            env["DISPLAY"] = ":%d" % self.display
        env["NO_AT_BRIDGE"] = "1"
        env["GTK_A11Y"] = "none"
        runtime = os.path.join(self.tmp, "xdg-runtime")
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        env["XDG_RUNTIME_DIR"] = runtime
        # The player's personal data folder, used when the game's folder cannot be written:
        # private to the test, so no run ever reads or writes the real one.
        env["XDG_DATA_HOME"] = os.path.join(self.tmp, "xdg-data")
        env["SDL_AUDIODRIVER"] = "disk"
        env["SDL_DISKAUDIOFILE"] = self.audio_file
        # Whatever happens, no real speech daemon is started or reached.
        env["SPEECHD_CMD"] = "/bin/false"
        env["SPEECHD_ADDRESS"] = "unix_socket:%s/nothing-here.sock" % self.tmp
        if self._speechd_started:
            env["SPEECHD_ADDRESS"] = "unix_socket:%s/run/speechd.sock" % self.speechd_dir
        env.update(self.extra_env)
        # A value None in extra_env takes the variable away (SDL_AUDIODRIVER: SDL's own choice).
        return {k: v for k, v in env.items() if v is not None}

    # ---- the game -----------------------------------------------------------------------------

    def _game_user(self):
        """Popen's arguments for whom the game runs as: none, the tester."""
        return {}

    def start_game(self, executable=None, cwd=None):
        exe = executable or os.path.join(self.game_dir, "brivelo")
        # Started from another working directory: the game must find its files by itself.
        self.game = subprocess.Popen(
            [exe], cwd=cwd or self.tmp, env=self.game_env(),
            stdout=open(self.stdout_path, "wb"), stderr=open(self.stderr_path, "wb"),
            start_new_session=True, **self._game_user())
        self.started_at = time.time()
        return self.game

    def find_window(self, name="^Brivelo$", timeout=START_TIMEOUT_S):
        deadline = time.time() + timeout
        while time.time() < deadline:
            check(self.game.poll() is None,
                  "the game ended (status %s) before its window appeared" % self.game.poll())
            found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", name],
                                   env=self._x_env(), stdout=subprocess.PIPE,
                                   stderr=subprocess.DEVNULL, text=True)
            ids = found.stdout.split()
            if ids:
                return ids[-1]
            time.sleep(0.1)
        raise E2EFailure("no window named %r within %ds" % (name, timeout))

    def open_window(self):
        self.window = self.find_window()
        return self.window

    def key(self, *keys, window=None):
        """Presses and releases each key in turn (xdotool key names)."""
        subprocess.run(["xdotool", "key", "--window", window or self.window] + list(keys),
                       env=self._x_env(), check=True)

    def key_focused(self, window, *keys):
        """Gives window the X focus, then types real (XTEST) keys; for windows such as modal
        dialogs that take no keys sent to them directly."""
        subprocess.run(["xdotool", "windowfocus", "--sync", window, "key"] + list(keys),
                       env=self._x_env(), check=True)

    def xdotool(self, *args):
        """Runs an xdotool command chain (e.g. key ... sleep 1.2 key ...) in one process."""
        subprocess.run(["xdotool"] + list(args), env=self._x_env(), check=True)

    def swing_keys(self, charge_s, timing_s):
        """A swing's three Space presses in one xdotool run, so that the gaps between them are
        exact: Space, charge_s seconds, Space, timing_s seconds, Space."""
        w = self.window
        self.xdotool("key", "--delay", "0", "--window", w, "space",
                     "sleep", "%.3f" % charge_s,
                     "key", "--delay", "0", "--window", w, "space",
                     "sleep", "%.3f" % timing_s,
                     "key", "--delay", "0", "--window", w, "space")

    def wait_exit(self, timeout=EXIT_TIMEOUT_S):
        """The game's exit status, once it has ended by itself; a sanitizer report on its
        standard error (a build with BRIVELO_SANITIZE) fails the test."""
        try:
            status = self.game.wait(timeout)
        except subprocess.TimeoutExpired:
            raise E2EFailure("the game did not end within %ds" % timeout)
        err = self.stderr_text()
        for sign in ("ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:"):
            check(sign not in err, "sanitizer report from the game:\n" + err[-4000:])
        return status

    def stderr_text(self):
        with open(self.stderr_path, encoding="utf-8", errors="replace") as f:
            return f.read()

    def screenshot(self, path, window=None):
        return screenshots.capture_window(self._x_env(), window or self.window, path)

    # ---- speech -------------------------------------------------------------------------------

    def said(self):
        """Every message the game sent to the daemon, in order: [{"text", "state"}]."""
        if not self._speechd_started:
            return []
        out = subprocess.run(["bash", speechd_script(), "said", self.speechd_dir, "--json"],
                             stdout=subprocess.PIPE, check=True, timeout=60)
        return json.loads(out.stdout.decode("utf-8"))

    def mark(self):
        """Index of the next message: wait_said(..., after=mark) sees only later ones."""
        return len(self.said())

    def wait_said(self, match, after=0, timeout=SPEECH_TIMEOUT_S, what=None):
        """The first message at index >= after whose text matches (a regex or a predicate).
        Returns (index, text)."""
        pred = match if callable(match) else (lambda t: re.search(match, t) is not None)
        deadline = time.time() + timeout
        while True:
            said = self.said()
            for i in range(after, len(said)):
                if pred(said[i]["text"]):
                    return i, said[i]["text"]
            if time.time() >= deadline:
                raise E2EFailure("not said within %ds: %s" % (timeout, what or match))
            if self.game is not None and self.game.poll() is not None:
                raise E2EFailure("the game ended (status %s) while waiting for: %s"
                                 % (self.game.poll(), what or match))
            time.sleep(0.15)

    def check_spoken_in_spanish(self):
        """Every message the game began was spoken in Spanish, by a daemon whose default language
        is English (as on many desktops): the game asked for Spanish on every connection."""
        began = [m for m in self.said() if m["state"] in ("completed", "cut_off", "speaking")]
        check(began, "nothing was spoken")
        other = [m for m in began if m.get("language") != "es"]
        check(not other, "%d of %d messages spoken in another language than Spanish, as %s"
              % (len(other), len(began), other[:3]))
        log("all %d messages spoken in Spanish" % len(began))

    def boot_to_menu(self):
        """Starts the game, finds its window, waits for the menu intro and the input gate."""
        self.start_game()
        self.open_window()
        self.wait_said(r"^Menú principal\. Usa flecha arriba.*Jugar una ronda nueva$",
                       what="menu introduction")
        time.sleep(INPUT_GATE_S + 0.3)
