"""The game next to a running screen reader, for end-to-end tests.

ScreenReaderSession extends harness.Session (Xvfb, a private speech daemon, a copy of bin/) with
what a blind player's desktop adds around the game, all private to the test and taken down with
it:

- a D-Bus session bus of its own (dbus-daemon on a socket in the test's folder),
- the accessibility bus (at-spi-bus-launcher, which starts its own bus and at-spi2-registryd),
- a window manager (matchbox), so the game's window is activated as on a desktop,
- Orca, with its own HOME and XDG folders and default settings (key echo included), speaking
  through the test's private speech daemon.

The game is started without NO_AT_BRIDGE in its environment, so what it does about the
accessibility bus is its own doing.

What each client said is read from the daemon's protocol log (ProtocolLog): every client names
itself first (SET self CLIENT_NAME), so Orca's words and the game's are told apart, each with
the daemon's own timestamp. Keys are sent with XTEST from this process (Keyboard), so the
moment a key was sent is known to a millisecond.
"""
import bisect
import ctypes
import html
import ctypes.util
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import time

import harness
from harness import E2EFailure, check, log

sys.path.insert(0, os.path.dirname(os.path.abspath(harness.speechd_script())))
import speechd_said  # noqa: E402  (the protocol log's entry format)

# Orca needs a few seconds to start on a loaded machine; its start-up words end the wait.
ORCA_START_TIMEOUT_S = 90
# Time for a screen reader to react to a window appearing, closing or a key, before we look.
SETTLE_S = 2.0
# Waiting for the protocol log to show a line: the daemon writes each line at once, but a busy
# machine may keep it from running for a while.
LOG_TIMEOUT_S = 30
PROBE_CLIENT = "brivelo-e2e:probe:main"


class ScreenReaderSession(harness.Session):
    """One test's private desktop with Orca; use as a context manager. accessible=True starts
    the game with BRIVELO_ACCESSIBLE=1; audio_file as harness.Session's."""

    def __init__(self, name, accessible=False, game_env=None, audio_file=None):
        super().__init__(name, audio_file=audio_file, game_env=game_env)
        self.accessible = accessible
        self.desktop_dir = os.path.join(self.tmp, "desktop")
        self.bus_address = None
        self._desktop = []  # (name, Popen) in start order; stopped in reverse
        self.protocol = ProtocolLog(os.path.join(self.speechd_dir, "logs", "protocol.log"))
        self.keyboard = None

    # ---- set-up and clean-up ----------------------------------------------------------------

    def __enter__(self):
        super().__enter__()
        try:
            os.makedirs(self.desktop_dir)
            self._start_session_bus()
            self._start("a11y-bus", ["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"])
            self._start("window-manager", ["matchbox-window-manager", "-use_titlebar", "no"])
            self._start_orca()
            self.keyboard = Keyboard(":%d" % self.display)
        except BaseException:
            self.close(failed=True)
            raise
        return self

    def close(self, failed=False):
        if self.keyboard is not None:
            self.keyboard.close()
            self.keyboard = None
        if failed:
            self._dump_desktop()
        # The game first, so that it leaves the buses it was talking to.
        self.stop_game()
        for name, proc in reversed(self._desktop):
            _stop_group(proc)
        self._desktop = []
        super().close(failed=failed)

    def _dump_desktop(self):
        try:
            log("what each speech client sent:")
            for event in self.protocol.events():
                log("  %.3f %-28s %-10s %s" % (event.time, event.client, event.kind,
                                              event.text[:150]))
            for name, _ in self._desktop:
                path = os.path.join(self.desktop_dir, name + ".log")
                if os.path.exists(path):
                    with open(path, encoding="utf-8", errors="replace") as f:
                        log("%s.log:\n%s" % (name, f.read()[-3000:]))
        except Exception as e:  # a dump must never hide the real failure
            log("(could not dump the desktop: %s)" % e)

    def _desktop_env(self):
        """What every desktop process shares: the display, the session bus, private folders."""
        env = dict(os.environ)
        for name in ("WAYLAND_DISPLAY", "AT_SPI_BUS_ADDRESS", "NO_AT_BRIDGE", "GTK_A11Y",
                     "DBUS_SESSION_BUS_PID"):
            env.pop(name, None)
        home = os.path.join(self.desktop_dir, "home")
        runtime = os.path.join(self.desktop_dir, "runtime")
        for path in (home, runtime):
            os.makedirs(path, mode=0o700, exist_ok=True)
        env.update({
            "DISPLAY": ":%d" % self.display,
            "HOME": home,
            "XDG_RUNTIME_DIR": runtime,
            "XDG_CONFIG_HOME": os.path.join(home, ".config"),
            "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
            "XDG_CACHE_HOME": os.path.join(home, ".cache"),
            # Settings live in memory: nothing reaches the user's dconf.
            "GSETTINGS_BACKEND": "memory",
            "SPEECHD_ADDRESS": "unix_socket:%s/run/speechd.sock" % self.speechd_dir,
            "SPEECHD_CMD": "/bin/false",
        })
        if self.bus_address:
            env["DBUS_SESSION_BUS_ADDRESS"] = self.bus_address
        return env

    def _start(self, name, argv, env=None):
        check(shutil.which(argv[0]) is not None, "%s is not installed" % argv[0])
        out = open(os.path.join(self.desktop_dir, name + ".log"), "wb")
        proc = subprocess.Popen(argv, env=env or self._desktop_env(), stdout=out,
                                stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
                                start_new_session=True)
        self._desktop.append((name, proc))
        time.sleep(0.2)
        check(proc.poll() is None, "%s ended at once (status %s)" % (name, proc.poll()))
        return proc

    def _start_session_bus(self):
        path = os.path.join(self.desktop_dir, "session-bus.sock")
        self.bus_address = "unix:path=" + path
        self._start("session-bus", ["dbus-daemon", "--session", "--nofork", "--nopidfile",
                                    "--address=" + self.bus_address])
        deadline = time.time() + harness.START_TIMEOUT_S
        while not os.path.exists(path):
            check(time.time() < deadline, "the session bus did not start")
            time.sleep(0.05)

    def _start_orca(self, since=0):
        orca = shutil.which("orca")
        check(orca is not None, "Orca is not installed (package orca)")
        with open(orca, encoding="utf-8", errors="replace") as f:
            shebang = f.readline()
        interpreter = shebang[2:].strip().split()[0] if shebang.startswith("#!") else "python3"
        debug = os.path.join(self.desktop_dir, "orca-debug.log")
        self._start("orca", [interpreter, orca, "--debug-file=" + debug], env=self._orca_env())
        self.orca_started = self.protocol.wait_for(
            lambda e: e.is_orca() and e.is_speech() and e.time >= since,
            timeout=ORCA_START_TIMEOUT_S,
            what="Orca's start-up words", alive=self._desktop[-1][1])
        # Orca registers its listeners right after speaking; give it a moment to finish.
        time.sleep(SETTLE_S)

    def _orca_env(self):
        """The desktop's environment, with a pgrep that sees this desktop's session only. Orca
        names its process "orca" and refuses to start while pgrep finds another process of that
        name of this user: the player's own Orca, or another test's on the same machine."""
        env = self._desktop_env()
        real = shutil.which("pgrep")
        if real is None:  # Orca then finds no other either
            return env
        shim = os.path.join(self.desktop_dir, "bin")
        os.makedirs(shim, exist_ok=True)
        pgrep = os.path.join(shim, "pgrep")
        with open(pgrep, "w", encoding="utf-8") as f:
            # Session 0 is pgrep's own: Orca's, which _start made a session of its own.
            f.write('#!/bin/sh\nexec %s -s 0 "$@"\n' % real)
        os.chmod(pgrep, 0o755)
        env["PATH"] = shim + os.pathsep + env.get("PATH", os.defpath)
        return env

    def game_env(self):
        env = super().game_env()
        desktop = self._desktop_env()
        for name in ("NO_AT_BRIDGE", "GTK_A11Y", "AT_SPI_BUS_ADDRESS"):
            env.pop(name, None)
        for name in ("DBUS_SESSION_BUS_ADDRESS", "GSETTINGS_BACKEND", "HOME", "XDG_CONFIG_HOME",
                     "XDG_DATA_HOME", "XDG_CACHE_HOME"):
            env[name] = desktop[name]
        if self.accessible:
            env["BRIVELO_ACCESSIBLE"] = "1"
        else:
            env.pop("BRIVELO_ACCESSIBLE", None)
        env.update(self.extra_env)
        return env

    def orca_debug_log(self):
        """What Orca has written to its debug log so far."""
        try:
            with open(os.path.join(self.desktop_dir, "orca-debug.log"), encoding="utf-8",
                      errors="replace") as f:
                return f.read()
        except FileNotFoundError:
            return ""

    def orca_process(self):
        """The Popen of the Orca started last."""
        return [proc for name, proc in self._desktop if name == "orca"][-1]

    def kill_orca(self):
        """SIGKILL, as a crash would; waits until it is gone."""
        proc = self.orca_process()
        os.kill(proc.pid, signal.SIGKILL)
        proc.wait(30)

    def restart_orca(self):
        """A new Orca on the same desktop, once its start-up words are heard."""
        self.protocol.mark()
        since = time.time()
        self._start_orca(since=since)

    def orca_alive(self):
        return any(name == "orca" and proc.poll() is None for name, proc in self._desktop)

    # ---- keys and speech ----------------------------------------------------------------------

    def press(self, keysym):
        """Presses and releases one key (an X keysym name); returns the time it was sent.
        Everything the log holds before the key is noted first: no line written after this can
        carry an earlier time (see ProtocolLog)."""
        self.protocol.mark()
        return self.keyboard.tap(keysym)

    def game_reply(self, sent_at, pattern, what, timeout=LOG_TIMEOUT_S):
        """The game's first spoken message complete at the daemon after sent_at, which must
        match pattern. Returns the event."""
        event = self.protocol.wait_for(
            lambda e: e.is_game() and e.is_speech() and e.time >= sent_at,
            timeout=timeout, what=what, alive=self.game)
        check(re.search(pattern, event.text) is not None,
              "the game's reply to %s was %r" % (what, event.text))
        return event

    def flush_log(self):
        """Sends a message from a client of our own and waits until the protocol log shows it:
        everything the daemon received before it is then in the file. Returns its time."""
        mark = "fin de la prueba %d" % int(time.time() * 1000)
        sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        sock.settimeout(10)
        sock.connect(os.path.join(self.speechd_dir, "run", "speechd.sock"))
        reader = sock.makefile("rb")

        def command(line):
            sock.sendall(line.encode("utf-8") + b"\r\n")
            while True:  # replies end with a line "NNN TEXT"; NNN-TEXT lines continue
                reply = reader.readline()
                check(reply, "the speech daemon closed the probe's connection")
                if len(reply) >= 4 and reply[3:4] == b" ":
                    return reply

        command("SET self CLIENT_NAME " + PROBE_CLIENT)
        command("SPEAK")
        command(mark + "\r\n.")
        command("QUIT")
        sock.close()
        event = self.protocol.wait_for(lambda e: e.client == PROBE_CLIENT and e.text == mark,
                                       timeout=LOG_TIMEOUT_S, what="the probe message")
        return event.time

    def heard(self):
        """Every message any client sent, in the order the daemon got it, with how far the
        recording spoke it: [(Event, state)], state as private_speechd.sh's "said" tells it
        (completed, speaking, cut_off, waiting, dropped). Orca's SSML is matched by its words."""
        try:
            with open(os.path.join(self.speechd_dir, "said.log"), "rb") as f:
                said_log = f.read()
        except FileNotFoundError:
            said_log = b""
        return heard(self.protocol.events(), said_log)

    def hold_while_speaking(self, text):
        """A message holding text is spoken until a later one begins (see private_speechd.sh):
        only a message that cuts it off gets past it."""
        with open(os.path.join(self.speechd_dir, "held"), "a", encoding="utf-8") as f:
            f.write(text + "\n")


def heard(events, said_log):
    """The speak events among events (ProtocolLog's, in order), each with how far the recording
    script spoke it (said_log: the bytes of its said.log), matched by words: [(Event, state)]."""
    spoken = [e for e in events if e.kind == "speak"]
    states = speechd_said.match([e.spoken_text().encode("utf-8") for e in spoken],
                                speechd_said.script_runs(said_log))
    return [(e, m["state"]) for e, m in zip(spoken, states)]


class ThroughOrca:
    """A ScreenReaderSession as the harness's Golfer hears it: said() is what Orca's client said,
    in words, without its SSML; everything else is the session's own."""

    def __init__(self, session):
        self._session = session

    def __getattr__(self, name):
        return getattr(self._session, name)

    def said(self):
        return [{"text": e.spoken_text(), "state": state}
                for e, state in self._session.heard() if e.is_orca()]

    # The session's own, over this said().
    mark = harness.Session.mark
    wait_said = harness.Session.wait_said


def _stop_group(proc):
    """SIGTERM to the process group (the launcher's bus and registry are in it), then SIGKILL."""
    for sig, wait_s in ((signal.SIGTERM, 10), (signal.SIGKILL, 10)):
        try:
            os.killpg(proc.pid, sig)
        except ProcessLookupError:
            pass
        try:
            proc.wait(wait_s)
            break
        except subprocess.TimeoutExpired:
            continue
    try:  # whatever the group left behind
        os.killpg(proc.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass


# ---- the daemon's protocol log -------------------------------------------------------------------

ENTRY_HEAD = re.compile(rb"^\[(?P<when>[^\]\n]*)\] speechd:\s+(?P<fd>\d+):(?P<dir>DATA|REPLY):\|",
                        re.M)
WHEN = re.compile(r"^\w{3} (\w{3}) +(\d+) (\d+):(\d+):(\d+) (\d+) : (\d+)$")
MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"]
# Commands that make the daemon say something.
SPEECH_KINDS = {"speak", "char", "key", "sound_icon"}


# The daemon stamps each line with the seconds of time() and the microseconds of gettimeofday().
# time() is the kernel's coarse clock, which passes to the next second up to one clock tick
# (4 ms at 250 Hz) after gettimeofday() does: a line written in the first milliseconds of a
# second can carry the previous second, a time exactly 1 s early. Measured here: 0.6 % of
# instants, with microseconds up to 3956.
COARSE_LAG_S = 0.02
# A line found after a look at the log that did not hold it was written after that look, less
# the moments between the daemon taking its time and writing the line.
WRITE_DELAY_S = 0.1


def log_time(text):
    """Seconds since the epoch of a log timestamp such as "Tue Dec 15 09:19:38 2026 : 5409"
    (local time; the microseconds are not zero-padded)."""
    m = WHEN.match(text)
    check(m is not None, "unexpected protocol log timestamp %r" % text)
    month = MONTHS.index(m.group(1)) + 1
    day, hour, minute, second, year, micro = (int(m.group(i)) for i in (2, 3, 4, 5, 6, 7))
    whole = time.mktime((year, month, day, hour, minute, second, 0, 0, -1))
    return whole + micro / 1e6


class Event:
    """One command a client sent: kind is speak, char, key, sound_icon, cancel, stop or set;
    time is when the daemon received its last line (for speak, the final dot)."""

    def __init__(self, time_s, client, kind, text):
        self.time = time_s
        self.client = client
        self.kind = kind
        self.text = text

    def is_speech(self):
        return self.kind in SPEECH_KINDS

    def is_orca(self):
        return ":orca:" in self.client.lower()

    def is_game(self):
        return ":brivelo:" in self.client.lower()

    def spoken_text(self):
        """The words, without Orca's SSML marks and escapes."""
        return html.unescape(re.sub(r"<[^>]*>", "", self.text)).strip()

    def __repr__(self):
        return "%.3f %s %s %r" % (self.time, self.client, self.kind, self.text)


class ProtocolLog:
    """The commands each client sent, read from the private daemon's protocol log. Each look at
    the file is noted (its length, and the time just before it): a line beyond that length was
    written after that time, so a line whose stamp is 1 s early (see COARSE_LAG_S) is told by
    it and read 1 s later. Looks are taken by events(), every poll of wait_for() and mark()."""

    def __init__(self, path, clock=time.time):
        self.path = path
        self.clock = clock
        self._looks = []  # (length of the file, time just before it was read), lengths growing

    def mark(self):
        """Notes what the file holds now; lines written after this are read as such."""
        self._read()

    def _read(self):
        now = self.clock()
        try:
            with open(self.path, "rb") as f:
                data = f.read()
        except FileNotFoundError:
            data = b""
        if self._looks and self._looks[-1][0] == len(data):
            self._looks[-1] = (len(data), now)
        elif not self._looks or self._looks[-1][0] < len(data):
            self._looks.append((len(data), now))
        return data

    def _not_before(self, offset):
        """The latest time at which the file was seen without the line starting at offset."""
        lengths = [length for length, _ in self._looks]
        i = bisect.bisect_right(lengths, offset)
        return self._looks[i - 1][1] if i else None

    def _line_time(self, stamp, offset):
        when = log_time(stamp)
        bound = self._not_before(offset)
        if bound is not None and when < bound - WRITE_DELAY_S and when % 1.0 < COARSE_LAG_S \
                and when + 1.0 >= bound - WRITE_DELAY_S:
            when += 1.0
        return when

    def events(self):
        data = self._read()
        events = []
        clients = {}  # fd -> client name
        streams = {}  # fd -> [pending bytes, lines of a SPEAK being received or None]
        for stamp, offset, fd, raw in _data_entries(data):
            if fd is None:  # a restart of the daemon: connection numbers start afresh
                clients, streams = {}, {}
                continue
            when = self._line_time(stamp, offset)
            state = streams.setdefault(fd, [b"", None])
            state[0] += raw
            while b"\r\n" in state[0]:
                line, state[0] = state[0].split(b"\r\n", 1)
                if state[1] is not None:  # inside a SPEAK
                    if line == b".":
                        text = speechd_said.decode(b"\n".join(state[1]))
                        events.append(Event(when, clients.get(fd, "?"), "speak", text))
                        state[1] = None
                    else:
                        state[1].append(line[1:] if line.startswith(b"..") else line)
                    continue
                words = speechd_said.decode(line).split(" ", 1)
                verb = words[0].lower()
                rest = words[1] if len(words) > 1 else ""
                if verb == "speak":
                    state[1] = []
                elif verb == "set":
                    target, _, setting = rest.partition(" ")
                    name, _, value = setting.partition(" ")
                    if name.upper() == "CLIENT_NAME":
                        clients[fd] = value.strip('"')
                    events.append(Event(when, clients.get(fd, "?"), "set", rest))
                elif verb in ("char", "key", "sound_icon", "cancel", "stop"):
                    events.append(Event(when, clients.get(fd, "?"), verb, rest))
        return events

    def wait_for(self, predicate, timeout, what, alive=None):
        """The first event that satisfies predicate, waiting for the log to show it; fails
        when alive (a Popen) ends first."""
        deadline = time.time() + timeout
        while True:
            for event in self.events():
                if predicate(event):
                    return event
            if time.time() >= deadline:
                raise E2EFailure("not in the speech daemon's log within %ds: %s" % (timeout, what))
            if alive is not None and alive.poll() is not None:
                # One last look: the line may have been written as it ended.
                for event in self.events():
                    if predicate(event):
                        return event
                raise E2EFailure("ended (status %s) while waiting for: %s"
                                 % (alive.poll(), what))
            time.sleep(0.2)


def _data_entries(data):
    """(timestamp text, offset, fd, bytes) of each complete DATA entry; (None, None, None, None)
    at a restart mark."""
    pos = 0
    while True:
        head = ENTRY_HEAD.search(data, pos)
        mark = data.find(speechd_said.RESTART_MARK, pos)
        if mark != -1 and (head is None or mark < head.start()):
            yield None, None, None, None
            pos = mark + len(speechd_said.RESTART_MARK)
            continue
        if head is None:
            return
        start = head.end()
        if head.group("dir") != b"DATA":
            pos = start
            continue
        end = speechd_said.data_end(data, start)
        if end is None:  # still being written
            return
        yield head.group("when").decode(), head.start(), int(head.group("fd")), data[start:end]
        pos = end


# ---- real key presses ----------------------------------------------------------------------------

class _XkbState(ctypes.Structure):
    _fields_ = [("group", ctypes.c_ubyte), ("locked_group", ctypes.c_ubyte),
                ("base_group", ctypes.c_ushort), ("latched_group", ctypes.c_ushort),
                ("mods", ctypes.c_ubyte), ("base_mods", ctypes.c_ubyte),
                ("latched_mods", ctypes.c_ubyte), ("locked_mods", ctypes.c_ubyte),
                ("compat_state", ctypes.c_ubyte), ("grab_mods", ctypes.c_ubyte),
                ("compat_grab_mods", ctypes.c_ubyte), ("lookup_mods", ctypes.c_ubyte),
                ("compat_lookup_mods", ctypes.c_ubyte), ("ptr_buttons", ctypes.c_ushort)]


XKB_USE_CORE_KBD = 0x0100


class Keyboard:
    """Real key events through the XTEST extension, as a keyboard would make them: they go to
    the focused window and pass through everything that listens to keys on the way."""

    def __init__(self, display_name):
        self.x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
        self.xtst = ctypes.CDLL(ctypes.util.find_library("Xtst") or "libXtst.so.6")
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x11.XStringToKeysym.restype = ctypes.c_ulong
        self.x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
        self.x11.XKeysymToKeycode.restype = ctypes.c_ubyte
        self.x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.x11.XkbKeysymToModifiers.restype = ctypes.c_uint
        self.x11.XkbKeysymToModifiers.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.x11.XkbLockModifiers.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_uint,
                                              ctypes.c_uint]
        self.x11.XkbGetState.argtypes = [ctypes.c_void_p, ctypes.c_uint,
                                         ctypes.POINTER(_XkbState)]
        self.xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int,
                                                ctypes.c_ulong]
        self.display = self.x11.XOpenDisplay(display_name.encode())
        check(self.display, "cannot open display %s for XTEST" % display_name)

    def close(self):
        if self.display:
            self.x11.XCloseDisplay(self.display)
            self.display = None

    def _keycode(self, keysym_name):
        keysym = self.x11.XStringToKeysym(keysym_name.encode())
        check(keysym != 0, "no keysym %s" % keysym_name)
        code = self.x11.XKeysymToKeycode(self.display, keysym)
        check(code != 0, "no key for %s on this keyboard" % keysym_name)
        return code

    def tap(self, keysym_name):
        """Press and release; returns the time just before the press was sent."""
        code = self._keycode(keysym_name)
        sent_at = time.time()
        self.xtst.XTestFakeKeyEvent(self.display, code, 1, 0)
        self.x11.XSync(self.display, 0)
        time.sleep(0.03)
        self.xtst.XTestFakeKeyEvent(self.display, code, 0, 0)
        self.x11.XSync(self.display, 0)
        return sent_at

    def _num_lock_mask(self):
        mask = self.x11.XkbKeysymToModifiers(self.display,
                                             self.x11.XStringToKeysym(b"Num_Lock"))
        check(mask != 0, "NumLock is bound to no modifier")
        return mask

    def num_lock_on(self):
        state = _XkbState()
        check(self.x11.XkbGetState(self.display, XKB_USE_CORE_KBD, ctypes.byref(state)) == 0,
              "cannot read the keyboard state")
        return bool(state.locked_mods & self._num_lock_mask())

    def set_num_lock(self, on):
        mask = self._num_lock_mask()
        self.x11.XkbLockModifiers(self.display, XKB_USE_CORE_KBD, mask, mask if on else 0)
        self.x11.XSync(self.display, 0)
        check(self.num_lock_on() == on, "NumLock did not turn %s" % ("on" if on else "off"))
