#!/bin/bash
# Builds the performance benchmarks and the game in a Release build, runs every measurement and
# prints the table of docs/performance.md (figure, goal, verdict, command).
#
# Usage: bench/run_all.sh [BUILD_DIR] [OUT_DIR]
#   BUILD_DIR  default build-perf beside this folder (configured Release if new)
#   OUT_DIR    where the raw JSON outputs go; default BUILD_DIR/perf-results
# Environment: RUNS (start-ups timed, default 10), IDLE_SECONDS (default 20), EAR_RUNS (runs
# of 8 key presses per sound server, default 3), LISTEN_SECONDS (music heard for dropouts per
# run, default 20).
#
# Needs Xvfb, xdotool, speech-dispatcher and Debian's python3-numpy (scripts/packages-test.txt).
# Timings depend on what else the machine runs: the load average is printed with the table.
set -euo pipefail

HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
REPO=$(dirname "$HERE")
BUILD=$(realpath -m "${1:-$REPO/build-perf}")
OUT=$(realpath -m "${2:-$BUILD/perf-results}")
RUNS=${RUNS:-10}
IDLE_SECONDS=${IDLE_SECONDS:-20}
# Debian's interpreter, which has python3-numpy (a pyenv python3 on PATH may not).
PYTHON=/usr/bin/python3

mkdir -p "$OUT"
if [ ! -f "$BUILD/CMakeCache.txt" ]; then
  cmake -S "$REPO" -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DBRIVELO_GUI=ON -DBRIVELO_BENCH=ON >&2
fi
cmake --build "$BUILD" -j2 --target brivelo perf_engine_bench perf_mixer_trace \
  perf_wx_baseline perf_map_watch audio_engine_bench >&2

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)" >&2
# Bank load and key-to-sound latency (real sounds, dummy driver).
"$BUILD/bench/perf_engine_bench" --benchmark_format=json --benchmark_out="$OUT/engine.json" \
  --benchmark_out_format=json >/dev/null
# Render cost of the engine, then the same three operations with numpy, back to back.
"$BUILD/bench/audio_engine_bench" --benchmark_repetitions=10 \
  --benchmark_filter='RenderOneShot/(115|65)$|RenderBeaconTone|PlayOneShot|PlayBeaconTone' \
  --benchmark_out="$OUT/render.json" --benchmark_out_format=json >/dev/null
"$PYTHON" "$HERE/render_numpy.py" --json "$OUT/numpy.json" >/dev/null
# The real game: start-up side by side with the empty frame, timers, idle CPU, memory.
"$PYTHON" "$HERE/process_bench.py" "$BUILD" --runs "$RUNS" --idle-seconds "$IDLE_SECONDS" \
  --json "$OUT/process.json" >/dev/null
# Key to ear through PulseAudio and PipeWire (both of SDL's drivers), and dropouts.
"$PYTHON" "$HERE/key_to_ear.py" "$BUILD" --runs "${EAR_RUNS:-3}" \
  --listen-seconds "${LISTEN_SECONDS:-20}" --json "$OUT/ear.json" >/dev/null
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)" >&2

"$PYTHON" "$HERE/perf_report.py" "$OUT"
