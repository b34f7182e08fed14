#!/usr/bin/env python3
"""Key to ear through a real sound server: an XTEST arrow on the practice range to the aim
tone's onset in the recording of the server's null sink (the probe of
src/shell/e2e/calibration_test.py, 8 presses a run), for each way the game reaches a desktop's
sound: PulseAudio (SDL's pulseaudio driver), PipeWire through pipewire-pulse (SDL's
pulseaudio driver, as SDL chooses by itself) and PipeWire natively (SDL's pipewire driver),
with SDL's disk driver (the mix as it is made, no server) for comparison.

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
DROPOUT_FRAMES = 64  # 1.45 ms of exact silence inside sound
LOUD = 600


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
    latencies, found, frames = [], 0, 0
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
                ears = probe.Ears(s.audio_file)
                ears.skip_to_end()
                keys = probe.Keys(s)
                try:
                    latencies.append(1000 * probe.measure_latency(s, ears, keys))
                finally:
                    keys.close()
                # Back in the menu: its music plays; listen for dropouts.
                start = os.path.getsize(s.audio_file)
                time.sleep(listen_seconds)
                n, f = dropouts(s.audio_file, start)
                found += n
                frames += f
            finally:
                if server is not None:
                    server.close()
        harness.log("%s run %d: key to ear %.1f ms (median of %d), %d dropouts in %.1f s" % (
            mode, run, latencies[-1], probe.LATENCY_PROBES, n, f / probe.RATE))
    return {"key_to_ear_ms_median": statistics.median(latencies), "runs_ms": latencies,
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
