"""Private sound servers of the test's own, as a player's desktop runs them: PulseAudio
(PrivatePulse) and PipeWire with WirePlumber and its PulseAudio server (PrivatePipeWire). Each
has one null sink "out" whose monitor can be recorded, can host a speech-dispatcher that speaks
through it, can be killed as a crash would and brought back, and stops everything it started
on close()."""
import json
import os
import re
import subprocess
import time

from e2e_base import START_TIMEOUT_S, E2EFailure, check, stop_process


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
        return [api for api, _ in self.stream_nodes(binary)]

    def stream_nodes(self, binary):
        """(API, the node's properties) of each audio stream that the program named binary plays
        into the graph now; pipewire-pulse's nodes hold the buffer it keeps for the stream
        (pulse.attr.tlength, bytes)."""
        objects = json.loads(self._quiet(["pw-dump"]).stdout or "[]")
        props = {o["id"]: (o.get("info") or {}).get("props") or {} for o in objects}
        found = []
        for obj in objects:
            node = props[obj["id"]]
            client = props.get(node.get("client.id"), {})  # a native stream names only its client
            if (obj.get("type") == "PipeWire:Interface:Node"
                    and node.get("media.class") == "Stream/Output/Audio"
                    and client.get("application.process.binary") == binary):
                found.append((client.get("client.api", "pipewire"), node))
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

