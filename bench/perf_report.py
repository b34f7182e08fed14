#!/usr/bin/env python3
"""Turns the outputs of bench/run_all.sh into the Markdown table of docs/performance.md: each
figure with its goal, whether it is met, and the command that produced it.

Usage: perf_report.py OUT_DIR   (engine.json, render.json, numpy.json, process.json and
                                 ear.json in OUT_DIR)
"""
import json
import os
import sys

BUFFER_MS = 256 / 44100 * 1e3  # one mixer buffer, 5.80 ms
MIB = 1024.0  # kB per MiB (/proc reports KiB)
BANK_LOAD = "BM_BankLoad/iterations:5/repeats:3/process_time/real_time"


def load(folder, name):
    path = os.path.join(folder, name)
    if not os.path.exists(path):
        return None
    with open(path) as f:
        return json.load(f)


def gbench(doc, name, aggregate=None):
    """The Google Benchmark entry called `name` (or its aggregate: median, min...)."""
    for b in (doc or {}).get("benchmarks", []):
        if b.get("run_name", b["name"]) == name or b["name"] == name:
            if aggregate is None and b.get("run_type") != "aggregate":
                return b
            if aggregate is not None and b.get("aggregate_name") == aggregate:
                return b
    return None


def to_ms(entry, key):
    scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[entry.get("time_unit", "ns")]
    return entry[key] * scale


def verdict(ok):
    return "met" if ok else "**missed**"


class Table:
    def __init__(self):
        self.rows = []

    def add(self, figure, measured, goal, ok, command):
        self.rows.append((figure, measured, goal, verdict(ok) if ok is not None else "—", command))

    def markdown(self):
        lines = ["| # | Figure | Measured | Goal | Verdict | Command |", "|---|---|---|---|---|---|"]
        for i, row in enumerate(self.rows, 1):
            lines.append("| %d | %s |" % (i, " | ".join(row)))
        return "\n".join(lines)


def main(folder):
    engine = load(folder, "engine.json")
    render = load(folder, "render.json")
    numpy = load(folder, "numpy.json")
    process = load(folder, "process.json")
    t = Table()
    run_engine = "`build-perf/bench/perf_engine_bench`"
    run_render = "`build-perf/bench/audio_engine_bench --benchmark_repetitions=10`"
    run_numpy = "`/usr/bin/python3 bench/render_numpy.py`"
    run_process = "`/usr/bin/python3 bench/process_bench.py build-perf`"

    # 1. Start-up.
    if process:
        median = process["startup"]["median"]
        runs = len(process["startup"]["runs"])
        total, decode = median["startup_s"], median.get("decode_wall_s", float("nan"))
        t.add("Start-up to the menu intro at the speech daemon (median of %d)" % runs,
              "%.3f s" % total, "≤ 0.600 s", total <= 0.6, run_process)
        t.add("… of which decoding the bank (first file begun to last file done)",
              "%.3f s (decoding starts at %.3f s)" % (decode, median.get("decode_start_s", float("nan"))),
              "≤ 0.150 s (¼ of the 0.6 s goal)", decode <= 0.15, run_process)
        t.add("… the same as a share of the measured start-up",
              "%.0f %%" % (decode / total * 100), "≤ 25 %", decode <= total / 4, run_process)
        if "boot_s" in median:
            t.add("… start-up phases (medians)",
                  "toolkit until the engine %.3f s; bank %.3f s; rest of the window until "
                  "boot %.3f s; boot to the daemon %.3f s"
                  % (median["engine_start_s"], median["decode_end_s"] - median["engine_start_s"],
                     median["boot_s"] - median["decode_end_s"], total - median["boot_s"]),
                  "", None, run_process)
    bank_load = gbench(engine, BANK_LOAD, "median")
    if bank_load:
        t.add("Bank load alone: AudioEngine construction, real sounds, dummy driver (median)",
              "%.1f ms wall, %.1f ms CPU (all threads)" % (to_ms(bank_load, "real_time"),
                                             to_ms(bank_load, "cpu_time")),
              "(part of start-up)", None, run_engine + " `--benchmark_filter=BankLoad`")

    # 2. Key-to-sound latency.
    for name, label in (("KeyToSound_PowerTone", "power tone"),
                        ("KeyToSound_TimingTick", "timing tick"),
                        ("KeyToSound_Beacon", "beacon"),
                        ("KeyToSound_SwingDriver", "swing one-shot"),
                        ("KeyToSound_Applause115", "applause at rate 1.15"),
                        ("KeyToSound_Applause065", "applause at rate 0.65")):
        b = gbench(engine, "EngineFixture/%s/iterations:300/manual_time" % name)
        if b:
            ok = b["median_ms"] <= BUFFER_MS + 1 and b["p99_ms"] <= 2 * BUFFER_MS
            t.add("Key-to-sound latency, %s (300 calls)" % label,
                  "median %.2f ms, p99 %.2f ms, worst %.2f ms"
                  % (b["median_ms"], b["p99_ms"], b["worst_ms"]),
                  "median ≤ %.2f ms, p99 ≤ %.2f ms" % (BUFFER_MS + 1, 2 * BUFFER_MS), ok,
                  run_engine + " `--benchmark_filter=KeyToSound`")
    if process:
        lat = process["latency_ms"]["all"]
        if lat.get("n"):
            ok = lat["median"] <= BUFFER_MS + 1 and lat["p99"] <= 2 * BUFFER_MS
            t.add("Same, in the real game during a hole (every sound started, %d)" % lat["n"],
                  "median %.2f ms, p99 %.2f ms" % (lat["median"], lat["p99"]),
                  "median ≤ %.2f ms, p99 ≤ %.2f ms" % (BUFFER_MS + 1, 2 * BUFFER_MS), ok,
                  run_process)

    # 3. Render cost on the UI thread, beside numpy.
    for bench_name, numpy_name, label, goal_ms in (
            ("EngineFixture/PlayOneShot/115", "one_shot_rate_1.15",
             "play_one_shot, 3.6 s clip, rate 1.15", 1.0),
            ("EngineFixture/PlayOneShot/65", "one_shot_rate_0.65",
             "play_one_shot, 3.6 s clip, rate 0.65", 1.0),
            ("EngineFixture/PlayBeaconTone", "beacon_tone", "play_tone, beacon 0.15 s sweep", 0.1)):
        b = gbench(render, bench_name, "median")
        if not b:
            continue
        wall, cpu = to_ms(b, "real_time"), to_ms(b, "cpu_time")
        text = "%.3f ms (CPU %.3f ms)" % (wall, cpu)
        if numpy and numpy_name in numpy:
            n = numpy[numpy_name]
            text += "; numpy %.3f ms (CPU %.3f ms): ×%.0f faster" % (
                n["median_us"] / 1e3, n["cpu_median_us"] / 1e3, n["cpu_median_us"] / 1e3 / cpu)
        t.add("Render on the UI thread: %s (median)" % label, text, "≤ %g ms" % goal_ms,
              wall <= goal_ms, run_render + " then " + run_numpy)

    # 4. Timers in the real game.
    if process:
        for key, label in (("power_tone", "power tone"), ("timing_tick", "timing tick"),
                           ("beacon_tee", "beacon at the tee"),
                           ("beacon_after_shot", "beacon after the drive")):
            s = process["timers_ms"].get(key, {})
            if not s.get("n"):
                t.add("Timer: %s" % label, "no intervals seen", "", False, run_process)
                continue
            nominal = s["nominal"]
            note = ""
            if "distance_m" in s:
                note = " at %d m%s" % (s["distance_m"],
                                       " (spoken, ±0.5 m: nominal ±3 ms)"
                                       if s.get("nominal_note") != "exact" else "")
            t.add("Timer: %s%s (%d intervals)" % (label, note, s["n"]),
                  "median %.2f ms (min %.2f, max %.2f)" % (s["median"], s["min"], s["max"]),
                  "%d ± 2 ms" % nominal, abs(s["median"] - nominal) <= 2, run_process)

    # 5. Idle cost.
    if process:
        for key, label in (("cpu_menu", "main menu with its music"),
                           ("cpu_hole", "first tee, beacon and ambience")):
            c = process[key]
            top = ", ".join("%s %.2f %%" % (k.split("/")[0], v)
                            for k, v in list(c["threads"].items())[:3])
            t.add("Idle CPU, %s (%.0f s)" % (label, c["seconds"]),
                  "%.2f %% of a core (%s)" % (c["percent"], top or "no thread above 0"),
                  "≤ 3 %", c["percent"] <= 3.0, run_process)

    # 6. Memory.
    if process:
        base = process["baseline"]["VmHWM_kB"] / MIB
        bank = bank_load["bank_MB"] if bank_load else float("nan")
        budget = base + bank + 15
        after_start = process["startup"]["median"]["VmHWM_kB"] / MIB
        after_hole = process["VmHWM_after_hole_kB"] / MIB
        t.add("Peak resident memory (VmHWM) after start-up (median of starts)",
              "%.1f MiB = baseline %.1f + bank %.1f + %.1f" % (after_start, base, bank,
                                                               after_start - base - bank),
              "≤ %.1f MiB (baseline + bank + 15)" % budget, after_start <= budget, run_process)
        m = process["startup"]["median"]
        b = process["baseline"]
        if "RssAnon_kB" in m and "RssAnon_kB" in b:
            anon = (m["RssAnon_kB"] - b["RssAnon_kB"]) / MIB
            files = (m["RssFile_kB"] - b["RssFile_kB"]) / MIB
            music = m.get("music_chunk_kB", 0) / MIB
            t.add("… where the game's resident memory beyond the baseline goes",
                  "anonymous +%.1f MiB (bank %.1f, menu music's 16-bit chunk %.1f, other %.1f); "
                  "mapped files +%.1f MiB (libraries, fonts)"
                  % (anon, bank, music, anon - bank - music, files), "", None, run_process)
        t.add("Peak resident memory after a hole's tee, swing and shot",
              "%.1f MiB (+%.1f over baseline + bank)" % (after_hole, after_hole - base - bank),
              "≤ %.1f MiB" % budget, after_hole <= budget, run_process)

    # 7. Side by side with the empty frame, and key to ear through the sound servers.
    sbs = (process or {}).get("side_by_side")
    run_sbs = "`/usr/bin/python3 bench/process_bench.py build-perf --side-by-side-only`"
    if sbs:
        g, f = sbs["game"], sbs["frame"]
        t.add("Window mapped, game against the empty frame (medians, started in turn)",
              "%.3f s against %.3f s: ×%.2f" % (g["mapped_s"], f["mapped_s"], sbs["ratio_mapped"]),
              "×1.3 or less", sbs["ratio_mapped"] <= 1.3, run_sbs)
        t.add("First word at the speech daemon against the empty frame's window",
              "%.3f s against %.3f s: ×%.2f" % (g["first_word_s"], f["mapped_s"],
                                                sbs["ratio_first_word"]),
              "×1.5 or less", sbs["ratio_first_word"] <= 1.5, run_sbs)
        t.add("Peak resident memory after start-up against the empty frame (same X server)",
              "%.1f MiB against %.1f MiB: ×%.2f" % (g["VmHWM_kB"] / MIB, f["VmHWM_kB"] / MIB,
                                                   sbs["ratio_VmHWM"]),
              "×1.8 or less", sbs["ratio_VmHWM"] <= 1.8, run_sbs)
    ear = load(folder, "ear.json")
    run_ear = "`/usr/bin/python3 bench/key_to_ear.py build-perf`"
    for mode, label in (("disk", "SDL's disk driver (no server)"),
                        ("pulse", "PulseAudio (SDL's pulseaudio driver)"),
                        ("pipewire-pulse", "PipeWire through pipewire-pulse (SDL's choice)"),
                        ("pipewire-native", "PipeWire, SDL's pipewire driver")):
        if not ear or mode not in ear:
            continue
        e = ear[mode]
        goal = mode != "disk"
        t.add("Key to ear, %s: median of the runs' medians; dropouts heard" % label,
              "%.1f ms (runs %s); %d dropouts in %.0f s of music" % (
                  e["key_to_ear_ms_median"], ", ".join("%.1f" % r for r in e["runs_ms"]),
                  e["dropouts"], e["listened_s"]),
              "≤ 12 ms, no dropout" if goal else "",
              (e["key_to_ear_ms_median"] <= 12 and e["dropouts"] == 0) if goal else None, run_ear)

    print(t.markdown())
    if process:
        print()
        print("Load average (1, 5, 15 min) before the process runs: %s; after: %s." % (
            ", ".join("%.2f" % x for x in process["load_before"]),
            ", ".join("%.2f" % x for x in process["load_after"])))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else ".")
