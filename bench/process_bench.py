#!/usr/bin/env python3
"""Whole-process figures of the real game executable, as a player's machine runs it: under Xvfb,
with SDL's disk audio driver writing the mix to /dev/null at real-time pace, and a private
speech-dispatcher (the end-to-end harness of src/shell/e2e brings all three up).

The game is unmodified; bench/mixer_trace_preload.cc, loaded with LD_PRELOAD, records its mixer
calls (bank decoding, every sound started, and the first mixing pass of each).

Figures (printed as JSON on standard output, or written with --json):
- startup: from process start to the main menu's introduction reaching the speech daemon (the
  daemon's protocol log time of that text), median over --runs starts after one warm-up;
  with the decoding of the bank inside it (first decode start to last decode end) and the
  menu music's start after that introduction (music_after_intro_ms).
- idle CPU: utime + stime of the game (all threads) over --idle-seconds, in the main menu with
  its music, and on the first tee with the beacon and the ambience; per thread too.
- timers: realised intervals between the starts of the power tone (90 ms), the timing tick
  (110 ms) and the beacon (by distance) during a real hole.
- in-game latency: from each sound's start call to its first mixing pass.
- memory: peak resident memory (VmHWM) after start-up and after the hole, the toolkit's own
  baseline (bench/wx_baseline.cc under the same X server), the bank's size.
- side by side: the game and the empty frame of bench/wx_baseline.cc started in turn (--runs
  each after one warm-up of both, the first of each pair alternating), each timed from just
  before its process is spawned to its window's MapNotify (bench/map_watch.cc), the game also
  to its first word at the speech daemon; the peak resident memory of both, and the ratios.

The X server is kept alive by the map watcher from before the first program starts, so that it
never resets between programs and every one of them (the empty frame's first run included)
meets the same server (a fresh server makes its first client pay GTK's GL probe).

Usage: process_bench.py BUILD_DIR [--runs N] [--idle-seconds S] [--json FILE]
"""
import argparse
import json
import os
import re
import statistics
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(REPO, "src", "shell", "e2e"))
import harness  # noqa: E402

SAMPLE_RATE = 44100
BYTES_PER_FRAME = 4  # 16-bit stereo


def tone_bytes(duration):
    return int(SAMPLE_RATE * duration) * BYTES_PER_FRAME


# The game's repeating tones, told apart by their length (seconds) in the trace.
TONES = {
    tone_bytes(0.09): "power_tone",
    tone_bytes(0.05): "timing_tick",
    tone_bytes(0.15): "beacon",
    tone_bytes(0.08): "aim_click",
}
NOMINAL_MS = {"power_tone": 90, "timing_tick": 110}
# A gap longer than this ends a chain of one tone (the beacon's longest interval is 2.2 s).
CHAIN_BREAK_S = 3.0

INTRO = re.compile(rb"\[([^\]]+)\] speechd:\s+\d+:DATA:\|Men\xc3\xba principal\. ")
HOLE_1 = r"^Hoyo 1, par \d+, \d+ metros\."
CLK_TCK = os.sysconf("SC_CLK_TCK")


def beacon_nominal_ms(distance_m):
    """The beacon's timer for a distance: 350 + clamp(d, 5, 300) / 300 * 1850, truncated."""
    return int(350 + min(max(distance_m, 5.0), 300.0) / 300.0 * 1850)


# ---- the trace ---------------------------------------------------------------------------------

def read_trace(path):
    events = []
    try:
        with open(path) as f:
            for line in f:
                parts = line.split()
                if parts:
                    events.append(parts)
    except FileNotFoundError:
        pass
    return events


def plays(events):
    """[(t_call, t_return, channel, bytes, loops, id)] and {id: t_mixed}."""
    started, mixed = [], {}
    for e in events:
        if e[0] == "play":
            started.append((float(e[1]), float(e[2]), int(e[3]), int(e[4]), int(e[5]), e[6]))
        elif e[0] == "mixed":
            mixed[e[2]] = float(e[1])
    return started, mixed


def bank_figures(events, t0_mono):
    """Decoding of the bank: through the mixer's loader (load_*) or libmpg123 (mp3_*), on any
    thread; from the first file begun to the last one finished."""
    begins, ends, bank_bytes = [], [], 0
    busy = 0.0
    open_at = {}
    for e in events:
        if e[0] in ("load_begin", "mp3_begin"):
            begins.append(float(e[1]))
            open_at[e[2]] = float(e[1])
        elif e[0] in ("load_end", "mp3_end"):
            ends.append(float(e[1]))
            if e[2] in open_at:
                busy += float(e[1]) - open_at.pop(e[2])
    if not begins or not ends:
        return {}
    opened = [float(e[1]) for e in events if e[0] == "open_begin"]
    # boot() starts the menu music: the first looping sound.
    loops = [float(e[1]) for e in events if e[0] == "play" and e[5] == "-1"]
    return {
        "engine_start_s": (min(opened) if opened else min(begins)) - t0_mono,
        "boot_s": (min(loops) - t0_mono) if loops else float("nan"),
        "decode_start_s": min(begins) - t0_mono,
        "decode_end_s": max(ends) - t0_mono,
        "decode_wall_s": max(ends) - min(begins),
        "decode_busy_s": busy,
        "decode_threads": len({e[2] for e in events if e[0] in ("load_begin", "mp3_begin")}),
    }


def intervals(times):
    """Gaps between consecutive times, split where a chain breaks: [[ms, ...], ...]."""
    chains, chain = [], []
    for a, b in zip(times, times[1:]):
        if b - a > CHAIN_BREAK_S:
            if chain:
                chains.append(chain)
            chain = []
        else:
            chain.append((b - a) * 1e3)
    if chain:
        chains.append(chain)
    return chains


def summary(values):
    if not values:
        return {"n": 0}
    ordered = sorted(values)
    return {
        "n": len(ordered),
        "median": statistics.median(ordered),
        "p99": ordered[min(len(ordered) - 1, len(ordered) * 99 // 100)],
        "min": ordered[0],
        "max": ordered[-1],
    }


# ---- the process --------------------------------------------------------------------------------

def cpu_ticks(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])  # utime, stime (fields 14 and 15)


def thread_ticks(pid):
    out = {}
    for tid in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/stat" % (pid, tid)) as f:
                text = f.read()
        except FileNotFoundError:
            continue
        name = text[text.index("(") + 1:text.rindex(")")]
        fields = text.rsplit(")", 1)[1].split()
        out["%s/%s" % (name, tid)] = int(fields[11]) + int(fields[12])
    return out


def status_kb(pid, field):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    return None


def idle_cpu(pid, seconds):
    """Percent of one core used by the process over `seconds`, and by each thread."""
    w0, c0, t0 = time.monotonic(), cpu_ticks(pid), thread_ticks(pid)
    time.sleep(seconds)
    w1, c1, t1 = time.monotonic(), cpu_ticks(pid), thread_ticks(pid)
    wall = w1 - w0
    threads = {k: round((t1[k] - t0.get(k, 0)) / CLK_TCK / wall * 100, 2) for k in t1}
    return {
        "percent": (c1 - c0) / CLK_TCK / wall * 100,
        "seconds": wall,
        "threads": {k: v for k, v in sorted(threads.items(), key=lambda kv: -kv[1]) if v > 0},
    }


class MapWatch:
    """bench/map_watch.cc on the session's display: MapNotify times on the monotonic clock."""

    def __init__(self, exe, env):
        self.p = subprocess.Popen([exe], env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                  text=True, bufsize=1)
        harness.check(self.p.stdout.readline().strip() == "ready", "the map watcher did not start")
        self.maps = []
        self.lock = threading.Lock()
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for line in self.p.stdout:
            parts = line.split()
            if len(parts) == 3 and parts[0] == "map":
                with self.lock:
                    self.maps.append(float(parts[1]))

    def first_map_after(self, t0, timeout=harness.START_TIMEOUT_S):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            with self.lock:
                later = [t for t in self.maps if t >= t0]
            if later:
                return later[0]
            time.sleep(0.005)
        raise harness.E2EFailure("no window mapped within %ds" % timeout)

    def close(self):
        self.p.stdin.close()
        self.p.wait(10)


class Bench:
    def __init__(self, build_dir, session):
        self.build = build_dir
        self.s = session
        self.preload = os.path.join(build_dir, "bench", "libperf_mixer_trace.so")
        self.protocol_log = os.path.join(session.speechd_dir, "logs", "protocol.log")
        self.runs = 0

    def start(self, traced=True):
        """Starts the game, with the trace shim unless told not to; returns (trace path, wall
        t0, monotonic t0, protocol log offset)."""
        self.runs += 1
        trace = os.path.join(self.s.tmp, "trace-%d.txt" % self.runs)
        self.s.extra_env["LD_PRELOAD"] = self.preload if traced else None
        self.s.extra_env["BRIVELO_MIXER_TRACE"] = trace if traced else None
        offset = os.path.getsize(self.protocol_log) if os.path.exists(self.protocol_log) else 0
        t0_wall, t0_mono = time.time(), time.monotonic()
        self.s.start_game()
        return trace, t0_wall, t0_mono, offset

    def wait_intro(self, offset, timeout=harness.START_TIMEOUT_S, started=None):
        """Wall time at which the daemon received the menu introduction. The daemon's stamp
        can name the previous second in a second's first milliseconds (screen_reader's
        COARSE_LAG_S); a stamp before `started` (the line came after the log's offset was
        taken, so it was written later) is read 1 s later."""
        deadline = time.time() + timeout
        while time.time() < deadline:
            harness.check(self.s.game.poll() is None, "the game ended during start-up")
            with open(self.protocol_log, "rb") as f:
                f.seek(offset)
                m = INTRO.search(f.read())
            if m:
                stamp, _, micros = m.group(1).decode().rpartition(" : ")
                when = time.mktime(time.strptime(stamp, "%a %b %d %H:%M:%S %Y")) + int(micros) / 1e6
                if started is not None and when < started and int(micros) < 20000:
                    when += 1.0
                return when
            time.sleep(0.02)
        raise harness.E2EFailure("no menu introduction within %ds" % timeout)

    def stop(self):
        """Ends the game at once: it saves nothing on the way out, so nothing is lost."""
        self.s.game.kill()
        self.s.game.wait(20)
        self.s.game = None

    # ---- figures ----

    def startup(self, runs):
        results = []
        for i in range(runs + 1):  # the first start warms the caches and is left out
            trace, t0_wall, t0_mono, offset = self.start()
            intro = self.wait_intro(offset, started=t0_wall)
            time.sleep(1.0)
            pid = self.s.game.pid
            figures = {"startup_s": intro - t0_wall}
            for field in ("VmHWM", "VmRSS", "RssAnon", "RssFile"):
                figures[field + "_kB"] = status_kb(pid, field)
            self.stop()
            events = read_trace(trace)
            figures.update(bank_figures(events, t0_mono))
            # The menu music's start against its introduction's arrival at the daemon, both
            # timed from the same spawn: what the player hears of the two together.
            if "boot_s" in figures:
                figures["music_after_intro_ms"] = (figures["boot_s"] - figures["startup_s"]) * 1e3
            # The menu music's chunk: the first looping sound, made by boot().
            loops = [int(e[4]) for e in events if e[0] == "play" and e[5] == "-1"]
            if loops:
                figures["music_chunk_kB"] = loops[0] / 1024
            harness.log("start %d: %.3f s to the intro, decoding %.3f s (%s)" % (
                i, figures["startup_s"], figures.get("decode_wall_s", float("nan")),
                "warm-up" if i == 0 else "kept"))
            if i > 0:
                results.append(figures)
        keys = [k for k in results[0] if isinstance(results[0][k], (int, float))]
        return {
            "runs": results,
            "median": {k: statistics.median([r[k] for r in results if k in r]) for k in keys},
        }

    def baseline(self, runs=3):
        exe = os.path.join(self.build, "bench", "perf_wx_baseline")
        values = []
        for _ in range(runs):
            out = subprocess.run([exe], env=self.s.game_env(), stdout=subprocess.PIPE,
                                 stderr=subprocess.DEVNULL, text=True, timeout=120).stdout
            m = re.search(r"VmHWM_kB (\d+) VmRSS_kB (\d+) RssAnon_kB (\d+) RssFile_kB (\d+)", out)
            harness.check(m is not None, "no figures from the baseline: %r" % out)
            values.append([int(v) for v in m.groups()])
        middle = sorted(values)[len(values) // 2]
        return {"VmHWM_kB": middle[0], "VmRSS_kB": middle[1], "RssAnon_kB": middle[2],
                "RssFile_kB": middle[3], "runs": values}

    def side_by_side(self, watch, runs):
        """The game (untraced) and the empty frame started in turn under the same X server."""
        exe = os.path.join(self.build, "bench", "perf_wx_baseline")

        def game():
            _, t0_wall, t0_mono, offset = self.start(traced=False)
            mapped = watch.first_map_after(t0_mono) - t0_mono
            word = self.wait_intro(offset, started=t0_wall) - t0_wall
            time.sleep(1.0)
            hwm = status_kb(self.s.game.pid, "VmHWM")
            self.stop()
            return {"mapped_s": mapped, "first_word_s": word, "VmHWM_kB": hwm}

        def frame():
            t0 = time.monotonic()
            p = subprocess.Popen([exe], env=self.s.game_env(), stdout=subprocess.PIPE,
                                 stderr=subprocess.DEVNULL, text=True)
            mapped = watch.first_map_after(t0) - t0
            out = p.communicate(timeout=120)[0]
            m = re.search(r"VmHWM_kB (\d+)", out)
            harness.check(m is not None, "no figures from the empty frame: %r" % out)
            return {"mapped_s": mapped, "VmHWM_kB": int(m.group(1))}

        games, frames = [], []
        for i in range(runs + 1):  # the first pair warms the caches and is left out
            pair = (game, frame) if i % 2 == 0 else (frame, game)
            results = {f: f() for f in pair}
            harness.log("pair %d: game mapped %.3f s, first word %.3f s; empty frame %.3f s%s" % (
                i, results[game]["mapped_s"], results[game]["first_word_s"],
                results[frame]["mapped_s"], " (warm-up)" if i == 0 else ""))
            if i > 0:
                games.append(results[game])
                frames.append(results[frame])

        def median(rows, key):
            return statistics.median(r[key] for r in rows)
        g = {k: median(games, k) for k in games[0]}
        f = {k: median(frames, k) for k in frames[0]}
        return {
            "game": g, "frame": f, "game_runs": games, "frame_runs": frames,
            "ratio_mapped": g["mapped_s"] / f["mapped_s"],
            "ratio_first_word": g["first_word_s"] / f["mapped_s"],
            "ratio_VmHWM": g["VmHWM_kB"] / f["VmHWM_kB"],
        }

    def play_session(self, idle_seconds, charge_seconds, timing_seconds):
        """Menu, first tee, one slow swing, the beacon at the new lie."""
        out = {}
        trace, _, t0_mono, offset = self.start()
        self.wait_intro(offset)
        self.s.open_window()
        pid = self.s.game.pid
        time.sleep(harness.INPUT_GATE_S + 1.5)
        out["VmHWM_after_startup_kB"] = status_kb(pid, "VmHWM")
        out["cpu_menu"] = idle_cpu(pid, idle_seconds)
        harness.log("menu: %.2f %% of a core" % out["cpu_menu"]["percent"])

        _, first = harness.start_round(self.s)
        tee_m = int(re.search(r"par \d+, (\d+) metros", first).group(1))
        time.sleep(1.0)
        tee_from = time.monotonic()
        out["cpu_hole"] = idle_cpu(pid, idle_seconds)
        tee_to = time.monotonic()
        harness.log("tee, beacon: %.2f %% of a core" % out["cpu_hole"]["percent"])

        # One swing held long in each phase, so that many power tones and ticks are timed.
        mark = self.s.mark()
        self.s.swing_keys(charge_seconds, timing_seconds)
        _, shot = self.s.wait_said(r"^Golpe con ", after=mark, what="shot announcement")
        harness.log("shot: %s" % shot)
        landed_from = time.monotonic() + 1.0
        time.sleep(idle_seconds / 2 + 1.0)
        mark = self.s.mark()
        self.s.key("i")
        _, status = self.s.wait_said(r"^Hoyo \d+, par \d+\. Golpes en este hoyo", after=mark)
        lie_m = harness.Status(status).dist
        landed_to = time.monotonic()
        out["VmHWM_after_hole_kB"] = status_kb(pid, "VmHWM")
        self.stop()

        events = read_trace(trace)
        out["bank"] = bank_figures(events, t0_mono)
        started, mixed = plays(events)
        by_kind = {}
        for p in started:
            kind = TONES.get(p[3])
            if kind is not None and p[4] == 0:
                by_kind.setdefault(kind, []).append(p[0])
        timers = {}
        for kind in ("power_tone", "timing_tick"):
            gaps = [g for chain in intervals(by_kind.get(kind, [])) for g in chain]
            timers[kind] = dict(summary(gaps), nominal=NOMINAL_MS[kind])
        beacon = by_kind.get("beacon", [])
        for name, lo, hi, metres, note in (
                ("beacon_tee", tee_from, tee_to, tee_m, "exact"),
                ("beacon_after_shot", landed_from, landed_to, lie_m, "distance spoken rounded")):
            gaps = [g for chain in intervals([t for t in beacon if lo <= t <= hi]) for g in chain]
            timers[name] = dict(summary(gaps), nominal=beacon_nominal_ms(metres),
                                distance_m=metres, nominal_note=note)
        out["timers_ms"] = timers

        latency = {}
        for p in started:
            if p[5] in mixed:
                kind = TONES.get(p[3], "one_shot")
                latency.setdefault(kind, []).append((mixed[p[5]] - p[0]) * 1e3)
        out["latency_ms"] = {k: summary(v) for k, v in latency.items()}
        out["latency_ms"]["all"] = summary([x for v in latency.values() for x in v])
        return out


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("build_dir")
    parser.add_argument("--runs", type=int, default=10)
    parser.add_argument("--idle-seconds", type=float, default=20.0)
    parser.add_argument("--charge-seconds", type=float, default=6.0)
    parser.add_argument("--timing-seconds", type=float, default=6.0)
    parser.add_argument("--json")
    parser.add_argument("--side-by-side-only", action="store_true",
                        help="only the start-ups of the game and the empty frame, in turn")
    args = parser.parse_args()
    build = os.path.abspath(args.build_dir)
    os.environ["BRIVELO_BIN_DIR"] = os.path.join(build, "bin")
    result = {"load_before": os.getloadavg()}
    with harness.Session("perf", audio_file="/dev/null") as s:
        bench = Bench(build, s)
        watch = MapWatch(os.path.join(build, "bench", "perf_map_watch"), s.game_env())
        try:
            result["baseline"] = bench.baseline()
            result["side_by_side"] = bench.side_by_side(watch, args.runs)
            if not args.side_by_side_only:
                result["startup"] = bench.startup(args.runs)
                result.update(bench.play_session(args.idle_seconds, args.charge_seconds,
                                                 args.timing_seconds))
        finally:
            watch.close()
    emit(result, args.json)


def emit(result, json_path):
    """Adds the load average after the run; prints the result as JSON, and writes it to
    json_path unless that is None."""
    result["load_after"] = os.getloadavg()
    text = json.dumps(result, indent=1)
    if json_path:
        with open(json_path, "w") as f:
            f.write(text + "\n")
    print(text)


if __name__ == "__main__":
    main()
