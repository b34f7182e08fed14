"""The swing's calibration in the real window, with real key presses, heard as a player hears
it: the test listens to the game's own output as it is written (SDL's disk driver's file, or
a recording of the sink of a private PulseAudio server, "pulse", or of a private PipeWire,
"pipewire", where SDL picks its driver as on a desktop) and presses Space a fixed delay
after each click it hears. The game must store, and say, an offset within 15 ms of that delay
plus the output's own latency, which the test measures first on the practice range, from a
press of Right to the aim tone it plays.

Usage: calibration_test.py [disk|pulse|pipewire]
"""
import ctypes
import json
import os
import re
import statistics
import sys
import time

import harness
import screen_reader
from harness import check, log

RATE = 44100
FRAME_BYTES = 4  # s16le stereo
# The test's own "reaction": Space this long after a click is heard.
PRESS_DELAY_S = 0.150
TOLERANCE_MS = 15
# A sample louder than this is sound (a click at gain 0.16 in the centre peaks near 3700).
LOUD = 600
# Sound after this much silence is a new onset (clicks are 50 ms long, 600 ms apart).
GAP_S = 0.3
LATENCY_PROBES = 8
CLICKS = 12
# How often the test looks at the output: its hearing is this precise, on top of the output's
# own chunks.
POLL_S = 0.0005
# The private sound servers, and SDL's driver for each (None: SDL's own choice).
SERVERS = {"pulse": harness.PrivatePulse, "pipewire": harness.PrivatePipeWire}
DRIVERS = {"pulse": "pulseaudio", "pipewire": None}


class Ears:
    """Follows a growing file of s16le stereo frames and reports each sound onset with the
    moment it became audible: the instant the bytes holding it appeared, less the playing time
    of the frames after it in that write (the output plays a write out from its start)."""

    def __init__(self, path):
        self.path = path
        self.frames = 0          # frames read so far
        self.last_loud = None    # frame index of the last loud sample
        self.pending = b""
        self.f = None
        self.read_at = None

    def skip_to_end(self):
        self._open()
        if self.f is None:
            return
        self.f.seek(0, os.SEEK_END)
        size = self.f.tell()
        whole = size - size % FRAME_BYTES
        self.f.seek(whole)
        self.frames = whole // FRAME_BYTES
        self.pending = b""

    def _open(self):
        if self.f is None and os.path.exists(self.path):
            self.f = open(self.path, "rb")

    def poll(self):
        """Onsets heard since the last call: [(heard at (monotonic s), frame)]."""
        self._open()
        if self.f is None:
            return []
        data = self.f.read()
        if not data:
            return []
        now = time.monotonic()
        self.read_at = now  # when the bytes of the newest frame (self.frames) were read
        data = self.pending + data
        whole = len(data) - len(data) % FRAME_BYTES
        self.pending = data[whole:]
        samples = memoryview(data[:whole]).cast("h")
        first = self.frames
        count = whole // FRAME_BYTES
        self.frames += count
        onsets = []
        gap = int(GAP_S * RATE)
        for i in range(0, count):
            if abs(samples[2 * i]) > LOUD or abs(samples[2 * i + 1]) > LOUD:
                frame = first + i
                if self.last_loud is None or frame - self.last_loud > gap:
                    onsets.append((now - (count - i) / RATE, frame))
                self.last_loud = frame
        return onsets


class Keys:
    """Space and Right as real (XTEST) key events, released 30 ms later without blocking."""

    def __init__(self, session):
        self.kb = screen_reader.Keyboard(":%d" % session.display)
        self.kb.x11.XFlush.argtypes = [ctypes.c_void_p]
        self.release_at = None
        self.code = None

    def press(self, name):
        self.finish()
        self.code = self.kb._keycode(name)
        sent = time.monotonic()
        self.kb.xtst.XTestFakeKeyEvent(self.kb.display, self.code, 1, 0)
        self.kb.x11.XFlush(self.kb.display)
        self.release_at = sent + 0.03
        return sent

    def tick(self):
        if self.release_at is not None and time.monotonic() >= self.release_at:
            self.finish()

    def finish(self):
        if self.release_at is not None:
            self.kb.xtst.XTestFakeKeyEvent(self.kb.display, self.code, 0, 0)
            self.kb.x11.XFlush(self.kb.display)
            self.release_at = None

    def close(self):
        self.finish()
        self.kb.close()


def measure_latency(s, ears, keys):
    """On the range: Right (then Left, and so on) plays the aim tone at once. The time from the
    key to the tone's onset in the output, median of several."""
    mark = s.mark()
    s.key("Down")
    s.wait_said(r"^Modo práctica$", after=mark)
    mark = s.mark()
    s.key("Return")
    s.wait_said(r"^Modo práctica\. ", after=mark, what="the range's introduction")
    latencies = []
    for i in range(LATENCY_PROBES):
        # Well past the last tone and its silence, so the next one is a new onset.
        time.sleep(0.8)
        ears.poll()
        sent = keys.press("Right" if i % 2 == 0 else "Left")
        deadline = sent + 3.0
        heard = None
        while heard is None:
            keys.tick()
            onsets = ears.poll()
            if onsets:
                heard = onsets[0][0]
            check(time.monotonic() < deadline, "no aim tone heard after a key")
            time.sleep(POLL_S)
        latencies.append(heard - sent)
    keys.finish()
    log("key to sound, ms:", ["%.1f" % (1000 * l) for l in latencies])
    mark = s.mark()
    s.key("Escape")
    s.wait_said(r"^Menú principal\. ", after=mark, what="the menu after the range")
    return statistics.median(latencies)


def run_calibration(s, ears, keys):
    """Chooses the row, then presses Space PRESS_DELAY_S after each click heard. Returns the
    spoken offset in ms (None when the game found the presses too irregular, as it must when
    the output itself stumbles), the clicks' intervals as heard and the median delay sent."""
    for key, row in (("Up", "Salir"), ("Up", "Calibrar el golpe")):
        mark = s.mark()
        s.key(key)
        s.wait_said("^%s$" % row, after=mark)
    mark = s.mark()
    s.key("Return")
    s.wait_said(r"^Pulsa espacio cada vez que oigas el clic\.", after=mark, what="the instruction")
    # The menu music has stopped: from the next silence on, every onset is a click.
    time.sleep(1.0)
    ears.poll()
    heard = []
    presses = []
    deadline = time.monotonic() + 30
    while len(presses) < CLICKS:
        check(time.monotonic() < deadline, "heard %d clicks of %d" % (len(heard), CLICKS))
        keys.tick()
        for at, _frame in ears.poll():
            heard.append(at)
        if len(presses) < len(heard) and time.monotonic() >= heard[len(presses)] + PRESS_DELAY_S:
            presses.append(keys.press("space") - heard[len(presses)])
        time.sleep(POLL_S)
    keys.finish()
    log("click to press as sent, ms:", ["%.1f" % (1000 * p) for p in presses])
    gaps = [b - a for a, b in zip(heard, heard[1:])]
    log("clicks heard apart, ms:", ["%.0f" % (1000 * g) for g in gaps])
    _, text = s.wait_said(r"^(Ajuste guardado: \d+ milisegundos|Tus pulsaciones fueron muy "
                          r"irregulares; se mantiene el ajuste anterior)\.$", after=mark,
                          timeout=30, what="the stored offset")
    s.wait_said(r"^Jugar una ronda nueva$", after=mark, what="the menu after it")
    found = re.search(r"\d+", text)
    return (int(found.group()) if found else None), gaps, statistics.median(presses)


def test(mode):
    with harness.Session("calibration-%s" % mode, with_speech=True) as s:
        pulse = None
        try:
            if mode in SERVERS:
                pulse = SERVERS[mode](os.path.join(s.tmp, mode))
                pulse.start()
                s.audio_file = os.path.join(s.tmp, "heard.raw")
                pulse.record(s.audio_file)
                s.extra_env.update(pulse.env())
                s.extra_env["SDL_AUDIODRIVER"] = DRIVERS[mode]
            s.boot_to_menu()
            subprocess_focus(s)
            ears = Ears(s.audio_file)
            ears.skip_to_end()
            keys = Keys(s)
            try:
                latency = measure_latency(s, ears, keys)
                # A sound server on a loaded machine may hold the output back for a moment; the
                # game then keeps the old value, and the player tries again, as the test does.
                for attempt in range(2):
                    offset, gaps, sent_delay = run_calibration(s, ears, keys)
                    if offset is not None:
                        break
                    log("the game found the presses too irregular (clicks heard %s ms apart); "
                        "again" % ["%.0f" % (1000 * g) for g in gaps])
                check(offset is not None, "the presses were found too irregular twice")
            finally:
                keys.close()
            expected = 1000 * (sent_delay + latency)
            log("%s: output latency %.1f ms, press %.1f ms after the click: stored %d ms, "
                "expected %.1f ms" % (mode, 1000 * latency, 1000 * sent_delay, offset, expected))
            # A loaded machine may hold one write of the output back; the beat stays.
            check(abs(statistics.median(gaps) - 0.6) < 0.01,
                  "the clicks are not 600 ms apart: %s" % gaps)
            check(abs(offset - expected) <= TOLERANCE_MS,
                  "stored %d ms, expected %.1f ms within %d" % (offset, expected, TOLERANCE_MS))
            with open(os.path.join(s.game_dir, "settings.json"), encoding="utf-8") as f:
                stored = json.load(f)
            check(stored.get("timing_offset_ms") == offset,
                  "settings.json holds %s, the game said %d" % (stored, offset))
        finally:
            if pulse is not None:
                pulse.close()


def subprocess_focus(s):
    """XTEST keys go to the window with the X focus."""
    s.xdotool("windowfocus", "--sync", s.window)


if __name__ == "__main__":
    chosen = sys.argv[1] if len(sys.argv) > 1 else "disk"
    check(chosen in ("disk",) + tuple(SERVERS), "mode is disk, pulse or pipewire")
    harness.run(lambda: test(chosen))
