#!/usr/bin/env python3
"""Key to ear through a real sound server: an XTEST arrow on the practice range to the aim
tone's onset in the recording of the server's null sink (the probe of
src/shell/e2e/calibration_test.py, 8 presses a run), for each way the game reaches a desktop's
sound: PulseAudio (SDL's pulseaudio driver), PipeWire through pipewire-pulse (SDL's
pulseaudio driver, as SDL chooses by itself) and PipeWire natively (SDL's pipewire driver),
with SDL's disk driver (the mix as it is made, no server) for comparison.

Each onset is timed on the recording's own sample clock: a frame is heard at the moment the
earliest reads say frames become audible, plus its place in the recording. A server that hands
the recorder whole fragments (pipewire-pulse: 20 ms ones, filled one graph cycle at a time)
delivers the newest frames of a fragment up to a cycle late, and timing an onset by the arrival
of its bytes (as the calibration test's ears do) counted that lateness as the game's; the
report gives it as recorder_lag_ms.

Then the menu music is recorded for --listen-seconds, and the recording is searched for
dropouts: a run of at least DROPOUT_FRAMES exactly silent frames between two loud ones (the
music at its level never holds such a run; a server starved of frames plays silence). The
disk driver's file, which cannot underrun, shows what the music itself holds.

Usage: key_to_ear.py BUILD_DIR [--runs N] [--listen-seconds S] [--modes disk,pulse,...]
        [--json FILE]
"""
import argparse
import os
import statistics
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(REPO, "src", "shell", "e2e"))
import harness  # noqa: E402
import calibration_test as probe  # noqa: E402
import process_bench  # noqa: E402

# Mode: (sound server, SDL_AUDIODRIVER; None lets SDL choose as on a desktop).
MODES = {
    "disk": (None, "disk"),
    "pulse": (harness.PrivatePulse, "pulseaudio"),
    "pipewire-pulse": (harness.PrivatePipeWire, None),
    "pipewire-native": (harness.PrivatePipeWire, "pipewire"),
}
# Listening before the first key, s: about a hundred reads of the recording settle its clock.
PRIME_S = 2.0
DROPOUT_FRAMES = 64  # 1.45 ms of exact silence inside sound
LOUD = 600


class ClockEars(probe.Ears):
    """The probe's ears, with each onset timed on the recording's sample clock: the line
    arrival - frames_read / RATE, lowest over all reads, is when the recording's first frame
    was heard; frame f was heard f / RATE after it. prime() listens long enough for that line
    to settle before the first onset."""

    def __init__(self, path):
        super().__init__(path)
        self.line = None
        self.lags_ms = []  # how late each onset's bytes arrived against the sample clock

    def prime(self, seconds):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            self.poll()
            time.sleep(probe.POLL_S)

    def poll(self):
        before = self.frames
        onsets = super().poll()
        if self.frames == before:
            return onsets
        line = self.read_at - self.frames / probe.RATE
        self.line = line if self.line is None else min(self.line, line)
        timed = []
        for heard, frame in onsets:
            on_clock = self.line + frame / probe.RATE
            self.lags_ms.append(1000 * (heard - on_clock))
            timed.append((on_clock, frame))
        return timed


def dropouts(path, from_byte):
    """Runs of >= DROPOUT_FRAMES silent frames with loud frames before and after."""
    with open(path, "rb") as f:
        f.seek(from_byte)
        data = f.read()
    data = data[:len(data) - len(data) % 4]
    samples = memoryview(data).cast("h")
    count, run, heard_loud = 0, 0, False
    for i in range(0, len(samples), 2):
        left, right = samples[i], samples[i + 1]
        if left == 0 and right == 0:
            run += 1
            continue
        if run >= DROPOUT_FRAMES and heard_loud:
            count += 1
        run = 0
        if abs(left) > LOUD or abs(right) > LOUD:
            heard_loud = True
    return count, len(samples) // 2


def run_mode(mode, runs, listen_seconds, extra_env=None):
    server_class, driver = MODES[mode]
    latencies, lags, found, frames = [], [], 0, 0
    for run in range(runs):
        with harness.Session("ear-%s-%d" % (mode, run), with_speech=True) as s:
            server = None
            try:
                if server_class is not None:
                    server = server_class(os.path.join(s.tmp, "server"))
                    server.start()
                    s.audio_file = os.path.join(s.tmp, "heard.raw")
                    server.record(s.audio_file)
                    s.extra_env.update(server.env())
                s.extra_env["SDL_AUDIODRIVER"] = driver
                s.extra_env.update(extra_env or {})
                s.boot_to_menu()
                probe.subprocess_focus(s)
                ears = ClockEars(s.audio_file)
                ears.skip_to_end()
                ears.prime(PRIME_S)
                keys = probe.Keys(s)
                try:
                    latencies.append(1000 * probe.measure_latency(s, ears, keys))
                finally:
                    keys.close()
                lags.append(statistics.median(ears.lags_ms))
                # Back in the menu: its music plays; listen for dropouts.
                start = os.path.getsize(s.audio_file)
                time.sleep(listen_seconds)
                n, f = dropouts(s.audio_file, start)
                found += n
                frames += f
            finally:
                if server is not None:
                    server.close()
        harness.log("%s run %d: key to ear %.1f ms (median of %d; the bytes arrived %.1f ms "
                    "later), %d dropouts in %.1f s" % (
                        mode, run, latencies[-1], probe.LATENCY_PROBES, lags[-1], n,
                        f / probe.RATE))
    return {"key_to_ear_ms_median": statistics.median(latencies), "runs_ms": latencies,
            "recorder_lag_ms": statistics.median(lags),
            "dropouts": found, "listened_s": frames / probe.RATE}


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("build_dir")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--listen-seconds", type=float, default=20.0)
    parser.add_argument("--modes", default=",".join(MODES))
    parser.add_argument("--env", action="append", default=[],
                        help="NAME=VALUE for the game's environment (to try a setting)")
    parser.add_argument("--json")
    args = parser.parse_args()
    os.environ["BRIVELO_BIN_DIR"] = os.path.join(os.path.abspath(args.build_dir), "bin")
    result = {"load_before": os.getloadavg()}
    for mode in args.modes.split(","):
        result[mode] = run_mode(mode, args.runs, args.listen_seconds,
                                dict(e.split("=", 1) for e in args.env))
    process_bench.emit(result, args.json)


if __name__ == "__main__":
    main()
