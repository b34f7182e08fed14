#!/usr/bin/env python3
"""The game's three costliest renderings written the straightforward way with numpy arrays, as a
yardstick for the C++ engine (bench/audio_engine_bench.cc times the same three):

- a one-shot of the longest clip (3.6 s stereo, the applause) at rate 1.15 and at 0.65:
  linear-interpolation resampling of each channel, pan gains, clamp, 16-bit conversion;
- the beacon's tone: a 0.15 s sweep from 1000 Hz to 920 Hz with the running-sum phase, the
  exp(-3k/n) envelope, pan gains, clamp, 16-bit conversion.

Each result ends as the bytes a mixer chunk would be made from. Prints JSON: per operation the
median and fastest time in microseconds over --repeats timings of --number calls each, in wall
time and in the thread's CPU time.

Usage: render_numpy.py [--repeats N] [--number N] [--json FILE]   (Debian's python3-numpy)
"""
import argparse
import json
import math
import time
import timeit

import numpy as np

SAMPLE_RATE = 44100
LONGEST_ONE_SHOT_FRAMES = 158760  # the applause, 3.6 s


def pan_gains(pan, gain=1.0):
    theta = (min(max(pan, -1.0), 1.0) + 1.0) * math.pi / 4.0
    return gain * math.cos(theta), gain * math.sin(theta)


def to_chunk(stereo):
    return (np.clip(stereo, -1.0, 1.0) * 32767.0).astype(np.int16).tobytes()


def one_shot(clip, rate, pan, gain):
    if rate != 1.0:
        n = clip.shape[0]
        m = max(1, int(n / rate))
        positions = np.linspace(0.0, n - 1, m) if m > 1 else np.zeros(1)
        source = np.arange(n)
        clip = np.stack([np.interp(positions, source, clip[:, 0]),
                         np.interp(positions, source, clip[:, 1])], axis=1).astype(np.float32)
    left, right = pan_gains(pan, gain)
    return to_chunk(clip * np.array([left, right], dtype=np.float32))


def tone(freq, freq_end, duration, pan, gain):
    n = max(1, int(SAMPLE_RATE * duration))
    k = np.arange(n)
    if freq_end is None:
        phase = 2.0 * np.pi * freq * (k * duration / n)
    else:
        phase = 2.0 * np.pi * np.cumsum(np.linspace(freq, freq_end, n)) / SAMPLE_RATE
    signal = (np.sin(phase) * np.exp(-3.0 * k / n)).astype(np.float32)
    left, right = pan_gains(pan, gain)
    return to_chunk(np.stack([signal * left, signal * right], axis=1))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--repeats", type=int, default=30)
    parser.add_argument("--number", type=int, default=10)
    parser.add_argument("--json")
    args = parser.parse_args()
    random = np.random.default_rng(7)
    clip = random.uniform(-0.9, 0.9, size=(LONGEST_ONE_SHOT_FRAMES, 2)).astype(np.float32)
    operations = {
        "one_shot_rate_1.15": lambda: one_shot(clip, 1.15, 0.3, 0.8),
        "one_shot_rate_0.65": lambda: one_shot(clip, 0.65, 0.3, 0.8),
        "beacon_tone": lambda: tone(1000.0, 920.0, 0.15, -0.4, 0.13),
    }
    result = {"numpy": np.__version__}
    for name, operation in operations.items():
        figures = {}
        # Wall time, and this thread's CPU time (what the machine's other load does not inflate).
        for label, timer in (("", time.perf_counter), ("cpu_", time.thread_time)):
            times = timeit.repeat(operation, repeat=args.repeats, number=args.number, timer=timer)
            per_call_us = sorted(t / args.number * 1e6 for t in times)
            figures[label + "median_us"] = per_call_us[len(per_call_us) // 2]
            figures[label + "min_us"] = per_call_us[0]
        result[name] = figures
    text = json.dumps(result, indent=1)
    if args.json:
        with open(args.json, "w") as f:
            f.write(text + "\n")
    print(text)


if __name__ == "__main__":
    main()
