"""End-to-end harness for the real game executable.

Each Session brings up, in a fresh temporary folder, everything the game meets on a player's
machine, and takes it all down again even when a test fails or is killed:

- an X server (Xvfb) on a free display number,
- a private speech-dispatcher (src/speech/testing/private_speechd.sh) that records every text
  the game asks it to say and the language it is spoken in (its default is English),
- a copy of the build's bin/ folder (the game with sounds/ beside it), so that history.json
  and achievements.json start fresh,
- the game itself, with SDL's disk audio driver writing the mixed sound to a file (or
  /dev/null) at real-time pace.

Keys are real X key events sent to the game's window with xdotool. Tests wait for speech by
polling what the daemon received, never by sleeping fixed times.

Environment (set by CTest): BRIVELO_BIN_DIR, BRIVELO_SPEECHD_SCRIPT.
"""
import json
import os
import pwd
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.abspath(os.path.join(HERE, "..", "..", ".."))

# The game opens its keyboard this long after the menu appears.
INPUT_GATE_S = 0.5
# Generous bounds: the machine may be busy compiling.
START_TIMEOUT_S = 60
SPEECH_TIMEOUT_S = 30
EXIT_TIMEOUT_S = 30
# Speaking time of each message at the private daemon (seconds); a later interrupting message
# cuts it off, which the recorder notes.
SECONDS_PER_MESSAGE = 0.4


class E2EFailure(AssertionError):
    pass


def check(condition, message):
    if not condition:
        raise E2EFailure(message)


def log(*parts):
    print("[e2e %s]" % time.strftime("%H:%M:%S"), *parts, flush=True)


def bin_dir():
    path = os.environ.get("BRIVELO_BIN_DIR") or os.path.join(REPO, "build", "bin")
    check(os.path.isfile(os.path.join(path, "brivelo")), "no game executable in %s" % path)
    return path


def speechd_script():
    return os.environ.get("BRIVELO_SPEECHD_SCRIPT") or os.path.join(
        REPO, "src", "speech", "testing", "private_speechd.sh")


def import_binary():
    for name in ("import-im6.q16", "import"):
        path = shutil.which(name)
        if path:
            return path
    raise E2EFailure("ImageMagick's import is not installed")


def convert_binary():
    for name in ("convert-im6.q16", "/usr/bin/convert", "convert"):
        path = shutil.which(name)
        if path:
            return path
    raise E2EFailure("ImageMagick's convert is not installed")


def stop_process(proc):
    """Ends a child if it still runs: asked first (SIGTERM), killed after 10 s."""
    if proc is None or proc.poll() is not None:
        return
    proc.terminate()
    try:
        proc.wait(10)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait(10)


def _terminate_on_signals():
    """SIGTERM (CTest's timeout) and SIGINT unwind through the clean-up code."""
    def handler(signum, _frame):
        raise SystemExit("killed by signal %d" % signum)
    signal.signal(signal.SIGTERM, handler)
    signal.signal(signal.SIGINT, handler)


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
        subprocess.run([import_binary(), "-window", window or self.window, path],
                       env=self._x_env(), check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        return path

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


# ---- the espeak-ng fallback voice, heard through ALSA's file plugin ---------------------------

FALLBACK_ASOUNDRC = """pcm.!default {
  type file
  slave.pcm "null"
  file "%s"
  format "raw"
}
"""


def capture_fallback_voice(session):
    """Sends what the espeak-ng helper plays (ALSA's default device, in a private HOME) into a
    file, and returns its path. Each message opens the device anew and the file starts again,
    so a text was played after a moment when the file is written after it."""
    home = os.path.join(session.tmp, "home")
    os.makedirs(home, exist_ok=True)
    capture = os.path.join(session.tmp, "espeak.raw")
    with open(os.path.join(home, ".asoundrc"), "w") as f:
        f.write(FALLBACK_ASOUNDRC % capture)
    session.extra_env.update({"HOME": home, "PULSE_SERVER": "unix:/nonexistent"})
    return capture


def fallback_mark(capture):
    """What the espeak-ng helper's capture is now (None before its first text), to tell a later
    text from it. File times come from the kernel's coarse clock, up to a tick behind
    time.time_ns(), so a text played within milliseconds of a moment can look older than that
    moment: compare the file with itself instead."""
    try:
        st = os.stat(capture)
    except FileNotFoundError:
        return None
    return (st.st_ino, st.st_size, st.st_mtime_ns, st.st_ctime_ns)


def fallback_played_since(capture, mark):
    """Whether the espeak-ng helper has played sound into capture since fallback_mark gave mark."""
    now = fallback_mark(capture)
    return now is not None and now[1] > 0 and now != mark


# ---- a private sound server ------------------------------------------------------------------

class PrivatePulse:
    """A PulseAudio server of the test's own (folders and socket under root) with one null sink
    named "out"; its monitor can be recorded with record(). The game reaches it through
    env(); so can a speech-dispatcher (start_speechd: its espeak-ng module plays through it).
    kill() ends the server as a crash would; start() brings it back on the same socket.
    Call close() (also on failure): it stops everything it started."""

    RATE = 44100

    def __init__(self, root):
        self.root = root
        self.home = os.path.join(root, "home")
        self.runtime = os.path.join(root, "runtime")
        self.config = os.path.join(root, "config")
        for d in (self.home, self.runtime, self.config):
            os.makedirs(d, mode=0o700, exist_ok=True)
        self.server = None
        self.recorders = []
        self.speechd = None
        self.speechd_dir = os.path.join(root, "speechd")

    def _env(self):
        env = dict(os.environ)
        env.update(self.env())
        env["HOME"] = self.home
        env["XDG_RUNTIME_DIR"] = self.runtime
        env["XDG_CONFIG_HOME"] = self.config
        return env

    def env(self):
        """What a client needs to play into this server."""
        return {"PULSE_SERVER": "unix:%s/pulse/native" % self.runtime}

    def start(self, timeout=START_TIMEOUT_S):
        log_path = os.path.join(self.root, "pulseaudio.log")
        self.server = subprocess.Popen(
            ["pulseaudio", "--daemonize=no", "--exit-idle-time=-1", "-n", "--use-pid-file=no",
             "--disallow-exit", "-L", "module-null-sink sink_name=out rate=%d channels=2" % self.RATE,
             "-L", "module-native-protocol-unix"],
            env=self._env(), stdout=subprocess.DEVNULL, stderr=open(log_path, "ab"),
            start_new_session=True)
        deadline = time.time() + timeout
        while time.time() < deadline:
            check(self.server.poll() is None, "the sound server ended at once (see %s)" % log_path)
            probe = subprocess.run(["pactl", "info"], env=self._env(), stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
            if probe.returncode == 0:
                return time.time()
            time.sleep(0.05)
        raise E2EFailure("the sound server did not start")

    def kill(self):
        """SIGKILL, as when the session's sound server crashes; its recorders end with it."""
        self.server.kill()
        self.server.wait(10)
        self._reap_recorders()

    def _reap_recorders(self):
        """Waits for the recorders, which end with a killed server (killed after 10 s)."""
        for recorder, _ in self.recorders:
            try:
                recorder.wait(10)
            except subprocess.TimeoutExpired:
                recorder.kill()
        self.recorders = []

    def record(self, path):
        """Starts recording the sink's monitor (s16le, 44100 Hz, stereo) into path; returns the
        time recording began (the first frame is about that moment)."""
        recorder = subprocess.Popen(
            ["parec", "-d", "out.monitor", "--raw", "--format=s16le", "--rate=%d" % self.RATE,
             "--channels=2", "--latency-msec=20", path],
            env=self._env(), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        began = time.time()
        self.recorders.append((recorder, path))
        return began

    def start_speechd(self):
        """A speech-dispatcher speaking with its espeak-ng module through this server, on its own
        socket, English by default as on many desktops; returns the environment that points a
        client at it (autospawn off)."""
        d = self.speechd_dir
        for sub in ("conf/modules", "run", "logs", "cache"):
            os.makedirs(os.path.join(d, sub), exist_ok=True)
        with open(os.path.join(d, "conf", "speechd.conf"), "w") as f:
            f.write('AudioOutputMethod "pulse"\n'
                    'AddModule "espeak-ng" "sd_espeak-ng" "espeak-ng.conf"\n'
                    'DefaultModule "espeak-ng"\nDefaultLanguage "en"\n')
        system_module = "/etc/speech-dispatcher/modules/espeak-ng.conf"
        target = os.path.join(d, "conf", "modules", "espeak-ng.conf")
        module = ""
        if os.path.exists(system_module):
            with open(system_module) as f:
                module = f.read()
        # The module's log (logs/espeak-ng.log) names each voice it is set to: see voices().
        with open(target, "w") as f:
            f.write(re.sub(r"(?m)^Debug .*$", "", module) + "\nDebug 1\n")
        socket = os.path.join(d, "run", "speechd.sock")
        env = self._env()
        env["XDG_CACHE_HOME"] = os.path.join(d, "cache")
        self.speechd = subprocess.Popen(
            ["speech-dispatcher", "-C", os.path.join(d, "conf"), "-s", "-t", "0", "-c",
             "unix_socket", "-S", socket, "-P", os.path.join(d, "run", "speechd.pid"),
             "-L", os.path.join(d, "logs")],
            env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            start_new_session=True)
        deadline = time.time() + START_TIMEOUT_S
        while not os.path.exists(socket):
            check(self.speechd.poll() is None, "the speech service ended at once")
            check(time.time() < deadline, "the speech service did not start")
            time.sleep(0.05)
        return {"SPEECHD_ADDRESS": "unix_socket:%s" % socket, "SPEECHD_CMD": "/bin/false"}

    def voices(self):
        """The voices the speech service's espeak-ng module was set to, in order ("es", "en"):
        the language each message was really spoken in."""
        try:
            with open(os.path.join(self.speechd_dir, "logs", "espeak-ng.log"),
                      encoding="utf-8", errors="replace") as f:
                return re.findall(r'Successfully set voice to "([^"]*)"', f.read())
        except FileNotFoundError:
            return []

    def close(self):
        for proc in [r for r, _ in self.recorders] + [self.speechd, self.server]:
            stop_process(proc)
        self.recorders = []


def remove_user(name, remove_home=False):
    """Ends every process of the user `name` and removes the user, if there is one."""
    try:
        pwd.getpwnam(name)
    except KeyError:
        return
    subprocess.run(["pkill", "-KILL", "-u", name], stderr=subprocess.DEVNULL)
    subprocess.run(["userdel"] + (["--remove"] if remove_home else []) + [name],
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


class PlayerSession(Session):
    """A session whose game runs as `player` (a pwd entry), as a desktop's normal user: as root
    the game gets only the player's own ids, and the speech daemon's socket is opened to them."""

    def __init__(self, name, player, **kwargs):
        super().__init__(name, **kwargs)
        self.player = player

    def open_speech_to_player(self):
        for path in (self.tmp, self.speechd_dir, os.path.join(self.speechd_dir, "run")):
            os.chmod(path, 0o755)
        os.chmod(os.path.join(self.speechd_dir, "run", "speechd.sock"), 0o666)

    def game_env(self):
        env = super().game_env()
        env.update(USER=self.player.pw_name, LOGNAME=self.player.pw_name)
        return env

    def _game_user(self):
        if os.geteuid() != 0:
            return {}
        return dict(user=self.player.pw_uid, group=self.player.pw_gid, extra_groups=[])


class PrivatePipeWire(PrivatePulse):
    """PipeWire as Debian 12's desktops run it, private to the test and without systemd: a D-Bus
    session bus of its own (WirePlumber quits without one), then pipewire, then wireplumber, and
    pipewire-pulse only once the session manager has made the null sink "out" the default (a
    pulse server that starts earlier can leave new streams unlinked). The graph runs at 44.1 kHz,
    so the game's sound reaches the sink sample-exact. Clients reach it natively (env() holds
    PIPEWIRE_RUNTIME_DIR) or through its PulseAudio server, which autospawns nothing. kill()
    ends the three daemons as a crash would; start() brings them back."""

    DAEMONS = ("pipewire", "wireplumber", "pipewire-pulse")

    def __init__(self, root):
        super().__init__(root)
        self.state = os.path.join(root, "state")
        self.data = os.path.join(root, "data")
        for d in (self.state, self.data):
            os.makedirs(d, mode=0o700, exist_ok=True)
        self.bus = None
        self.daemons = {}
        pulse_conf = os.path.join(self.config, "pulse")
        os.makedirs(pulse_conf, exist_ok=True)
        with open(os.path.join(pulse_conf, "client.conf"), "w") as f:
            f.write("autospawn = no\n")
        fragments = os.path.join(self.config, "pipewire", "pipewire.conf.d")
        os.makedirs(fragments, exist_ok=True)
        with open(os.path.join(fragments, "brivelo-null-sink.conf"), "w") as f:
            f.write("""context.properties = {
    default.clock.rate = %d
    default.clock.allowed-rates = [ %d ]
}
context.objects = [
    { factory = adapter
      args = {
          factory.name = support.null-audio-sink
          node.name = "out"
          node.description = "out"
          media.class = Audio/Sink
          audio.position = "FL,FR"
          audio.rate = %d
          object.linger = true
          monitor.channel-volumes = true
      }
    }
]
""" % (self.RATE, self.RATE, self.RATE))

    def _env(self):
        env = super()._env()
        env["XDG_STATE_HOME"] = self.state
        env["XDG_DATA_HOME"] = self.data
        env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=%s/bus" % self.root
        env.pop("PIPEWIRE_REMOTE", None)
        return env

    def env(self):
        return {"PULSE_SERVER": "unix:%s/pulse/native" % self.runtime,
                "PULSE_CLIENTCONFIG": os.path.join(self.config, "pulse", "client.conf"),
                "PIPEWIRE_RUNTIME_DIR": self.runtime}

    def _spawn(self, name, args):
        log_path = os.path.join(self.root, "%s.log" % name)
        return subprocess.Popen(args, env=self._env(), stdout=subprocess.DEVNULL,
                                stderr=open(log_path, "ab"), start_new_session=True)

    def _wait(self, what, ready, timeout):
        deadline = time.time() + timeout
        while time.time() < deadline:
            for name, proc in self.daemons.items():
                check(proc.poll() is None, "%s ended at once (see %s/%s.log)"
                      % (name, self.root, name))
            if ready():
                return
            time.sleep(0.05)
        raise E2EFailure("%s within %d s" % (what, timeout))

    def _quiet(self, args):
        return subprocess.run(args, env=self._env(), stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL, text=True, timeout=30)

    def start(self, timeout=START_TIMEOUT_S):
        if self.bus is None:
            self.bus = self._spawn("dbus", ["dbus-daemon", "--session", "--nofork", "--nopidfile",
                                            "--address=unix:path=%s/bus" % self.root])
            self._wait_path(os.path.join(self.root, "bus"), timeout)
        self.daemons = {"pipewire": self._spawn("pipewire", ["pipewire"])}
        self._wait("no PipeWire socket",
                   lambda: os.path.exists(os.path.join(self.runtime, "pipewire-0")), timeout)
        self.daemons["wireplumber"] = self._spawn("wireplumber", ["wireplumber"])
        self._wait("the session manager did not make the null sink the default",
                   lambda: '"out"' in self._quiet(
                       ["pw-metadata", "-n", "default", "0", "default.audio.sink"]).stdout,
                   timeout)
        self.daemons["pipewire-pulse"] = self._spawn("pipewire-pulse", ["pipewire-pulse"])
        self._wait("PipeWire's PulseAudio server did not answer",
                   lambda: self._quiet(["pactl", "info"]).returncode == 0, timeout)
        self.server = self.daemons["pipewire"]
        return time.time()

    def _wait_path(self, path, timeout):
        deadline = time.time() + timeout
        while not os.path.exists(path):
            check(time.time() < deadline, "%s did not appear" % path)
            time.sleep(0.05)

    def streams(self, binary):
        """The API ("pipewire-pulse", or "pipewire" for a native client) of each audio stream that
        the program named binary plays into the graph now."""
        objects = json.loads(self._quiet(["pw-dump"]).stdout or "[]")
        props = {o["id"]: (o.get("info") or {}).get("props") or {} for o in objects}
        found = []
        for obj in objects:
            node = props[obj["id"]]
            client = props.get(node.get("client.id"), {})  # a native stream names only its client
            if (obj.get("type") == "PipeWire:Interface:Node"
                    and node.get("media.class") == "Stream/Output/Audio"
                    and client.get("application.process.binary") == binary):
                found.append(client.get("client.api", "pipewire"))
        return found

    def kill(self):
        """SIGKILL of the three daemons at once, as when the session's sound crashes; the
        recorders end with them."""
        for proc in self.daemons.values():
            proc.kill()
        for proc in self.daemons.values():
            proc.wait(10)  # reaped: a zombie would still answer kill -0
        self._reap_recorders()

    def close(self):
        super().close()
        for proc in list(self.daemons.values())[::-1] + [self.bus]:
            stop_process(proc)


# ---- images --------------------------------------------------------------------------------------

def read_gray(path):
    """(width, height, rows of 0..255 grey values) of an image, via ImageMagick's PGM output."""
    raw = subprocess.run([convert_binary(), path, "-colorspace", "Gray", "-depth", "8", "pgm:-"],
                         stdout=subprocess.PIPE, check=True).stdout
    fields = []
    pos = 0
    while len(fields) < 4:  # P5, width, height, maxval (comments are not written by convert)
        while raw[pos:pos + 1].isspace():
            pos += 1
        end = pos
        while not raw[end:end + 1].isspace():
            end += 1
        fields.append(raw[pos:end])
        pos = end
    pos += 1
    check(fields[0] == b"P5", "not a binary PGM")
    width, height = int(fields[1]), int(fields[2])
    pixels = raw[pos:pos + width * height]
    return width, height, [pixels[y * width:(y + 1) * width] for y in range(height)]


def dark_rows(rows, x0, x1, y0, y1, threshold=110):
    """Indices of the rows in [y0, y1) with at least one pixel darker than threshold in
    columns [x0, x1)."""
    return [y for y in range(y0, y1) if min(rows[y][x0:x1]) < threshold]


def text_lines(rows, x0, x1, y0, y1, max_gap=2):
    """Runs of dark rows (lines of text) in a region, gaps of up to max_gap rows bridged (an
    anti-aliased capital's bar can stand apart): [(first, last)]."""
    lines = []
    for y in dark_rows(rows, x0, x1, y0, y1):
        if lines and y <= lines[-1][1] + 1 + max_gap:
            lines[-1][1] = y
        else:
            lines.append([y, y])
    return [tuple(l) for l in lines]


def text_columns(rows, y0, y1, min_gap=10, threshold=110):
    """Runs of columns holding dark pixels within rows [y0, y1], split where at least min_gap
    columns are clear (wider than a space between words): [(first x, last x)]."""
    width = len(rows[0])
    dark = [x for x in range(width) if min(rows[y][x] for y in range(y0, y1 + 1)) < threshold]
    runs = []
    for x in dark:
        if runs and x < runs[-1][1] + min_gap:
            runs[-1][1] = x
        else:
            runs.append([x, x])
    return [tuple(r) for r in runs]


# ---- the golfer ----------------------------------------------------------------------------------

# The bag: name -> (min_dist m, max_dist m, max_charge s, period s).
CLUBS = {
    "Driver": (190, 230, 1.8, 0.55),
    "Madera 3": (150, 195, 1.6, 0.65),
    "Hierro": (90, 160, 1.4, 0.75),
    "Hierro corto": (50, 95, 1.2, 0.85),
    "Approach": (15, 55, 1.0, 0.95),
    "Putter": (0, 18, 0.8, 1.3),
}
# A typical wind speed (km/h) for each spoken strength.
WIND_KMH = {"calma": 0.0, "viento suave": 10.0, "viento moderado": 18.0, "viento fuerte": 26.0}
AIM_STEP_DEG = 5


class Status:
    """The spoken full status of a hole (key I)."""
    PATTERN = re.compile(
        r"^Hoyo (?P<hole>\d+), par (?P<par>\d+)\. Golpes en este hoyo: (?P<strokes>\d+)\. "
        r"Distancia a la bandera: (?P<dist>\d+) metros\. Terreno: (?P<lie>[^.]+)\.(?P<slope> [^.]+\.)?"
        r" Palo actual: (?P<club>[^.]+)\. Puntería: (?P<aim>[^.]+)\. Viento: (?P<wind>[^.]+)\. "
        r"Clima: (?P<weather>[^.]+)\.$")

    def __init__(self, text):
        m = self.PATTERN.match(text)
        check(m is not None, "unexpected status text: %r" % text)
        self.hole = int(m["hole"])
        self.par = int(m["par"])
        self.strokes = int(m["strokes"])
        self.dist = int(m["dist"])
        self.lie = m["lie"]
        self.slope = (m["slope"] or "").strip()
        self.club = m["club"]
        self.wind = m["wind"]
        self.weather = m["weather"]

    def distance_factor(self):
        """Expected multiplier of the club's distance from wind, rain and the green."""
        factor = 1.0
        strength, _, sense = self.wind.partition(", ")
        speed = WIND_KMH.get(strength, 0.0)
        if sense == "a favor":
            factor *= 1 + speed / 25 * 0.15 * 0.95
        elif sense == "en contra":
            factor *= 1 - speed / 25 * 0.15 * 0.95
        if "con lluvia" in self.weather:
            factor *= 0.95
        if self.club == "Putter":
            if "rápidos" in self.weather:
                factor *= 1.15
            elif "lentos" in self.weather:
                factor *= 0.85
            if "cuesta abajo" in self.slope:
                factor *= 1.15
            elif "cuesta arriba" in self.slope:
                factor *= 0.85
        return factor

    def aim_for_wind(self):
        """Whole 5-degree steps against the crosswind (negative = left). Putts break by the
        slope, but a putt's direction never changes its length, so they go straight."""
        if self.club == "Putter":
            return 0
        strength, _, sense = self.wind.partition(", ")
        drift = WIND_KMH.get(strength, 0.0) / 25 * 10 * 0.85
        if sense == "cruzado desde la izquierda":
            return -int(round(drift / AIM_STEP_DEG))
        if sense == "cruzado desde la derecha":
            return int(round(drift / AIM_STEP_DEG))
        return 0


class Golfer:
    """Plays shots with three real Space presses timed from the club's power and tick."""

    def __init__(self, session, max_shots_per_hole=20):
        self.s = session
        self.max_shots = max_shots_per_hole
        self.shots = []  # (hole, club, power wanted, spoken text)

    def status(self):
        mark = self.s.mark()
        self.s.key("i")
        _, text = self.s.wait_said(r"^Hoyo \d+, par \d+\. Golpes en este hoyo", after=mark,
                                   what="full status")
        return Status(text)

    def power_for(self, status):
        lo, hi, _, _ = CLUBS[status.club]
        # The spoken distance is rounded to whole metres: a putt of exactly that length ends
        # within half a metre of the flag, where the ball drops.
        want = status.dist / status.distance_factor()
        return min(1.0, max(0.05, (want - lo) / (hi - lo)))

    def aim(self, steps):
        if steps == 0:
            return
        mark = self.s.mark()
        self.s.key(*(["Left"] * -steps if steps < 0 else ["Right"] * steps))
        self.s.wait_said(r"^Puntería", after=mark + abs(steps) - 1, what="aim")

    def swing(self, status):
        """Three presses in one xdotool run, so that the gaps between them are exact; then the
        spoken result. Returns its text."""
        _, _, max_charge, period = CLUBS[status.club]
        power = self.power_for(status)
        charge_s = power * max_charge
        # Half a period after the second press the swinging tick is back at the centre.
        timing_s = period / 2
        mark = self.s.mark()
        w = self.s.window
        self.s.xdotool("key", "--delay", "0", "--window", w, "space",
                       "sleep", "%.3f" % charge_s,
                       "key", "--delay", "0", "--window", w, "space",
                       "sleep", "%.3f" % timing_s,
                       "key", "--delay", "0", "--window", w, "space")
        _, text = self.s.wait_said(r"^Golpe con ", after=mark, what="shot announcement")
        self.shots.append((status.hole, status.club, power, text))
        log("hole %d, %s %.0f m, %s, power %.2f: %s" % (status.hole, status.lie, status.dist,
                                                        status.club, power, text))
        return text

    def play_hole(self):
        """Plays shots until the ball drops; returns (hole number, hole result text)."""
        for _ in range(self.max_shots):
            status = self.status()
            self.aim(status.aim_for_wind())
            mark = self.s.mark()
            text = self.swing(status)
            check(text.startswith("Golpe con %s, " % status.club),
                  "the shot was not played with %s: %r" % (status.club, text))
            if "¡La bola entra en el hoyo!" in text:
                _, result = self.s.wait_said(r"^Hoyo %d completado en \d+ golpes?" % status.hole,
                                             after=mark, what="hole result")
                return status.hole, result
        raise E2EFailure("the ball did not drop in %d shots" % self.max_shots)


def start_round(session):
    """From the menu (row 0): Enter starts a round on the only unlocked course. Returns the
    index and text of the first hole's announcement, which is queued behind the round's own
    announcement (spoken just before it, in the same key press)."""
    mark = session.mark()
    session.key("Return")
    return session.wait_said(r"^Hoyo 1, par \d+, \d+ metros\. .*Palo sugerido: [^.]+\.$",
                             after=mark, what="hole 1 announcement")


def run(test):
    """Runs test() and turns the outcome into an exit status for CTest."""
    try:
        test()
    except E2EFailure as e:
        log("FAILED:", e)
        sys.exit(1)
    log("passed")
