// How long speak() itself takes (the call, not the speaking), against a private
// speech-dispatcher: median and worst case over a few hundred calls, as the game makes them
// (interrupting), as achievements make them (queued), and while the daemon is down (each call
// then tries one reconnect). Also, untimed by the call, how long the worker thread took to hand
// each text to the daemon (its answer included): the wait speak() no longer has.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "speech/speech.h"
#include "speech/testing/private_speechd.h"

namespace {

constexpr int CALLS = 300;
// The recording script's speaking time; short, since only the call is measured.
constexpr double SECONDS_PER_MESSAGE = 0.05;
const std::string TEXT = "Hoyo 3. Par 4. 356 metros. Viento suave de la izquierda. ¿Listo?";

void report(benchmark::State& state, const std::string& prefix, std::vector<double> micros) {
  std::sort(micros.begin(), micros.end());
  state.counters[prefix + "median_us"] = micros[micros.size() / 2];
  state.counters[prefix + "p99_us"] = micros[micros.size() * 99 / 100];
  state.counters[prefix + "worst_us"] = micros.back();
}

void run(benchmark::State& state, bool interrupt, bool daemon_down) {
  brivelo::PrivateSpeechd daemon(SECONDS_PER_MESSAGE);
  daemon.start();
  daemon.apply_env();
  brivelo::Speech speech;
  if (speech.backend() != brivelo::SpeechBackendKind::speech_dispatcher) {
    state.SkipWithError("did not reach the private daemon");
    return;
  }
  if (daemon_down) daemon.kill();
  std::vector<double> call, handover;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    speech.speak(TEXT, interrupt);
    const auto returned = std::chrono::steady_clock::now();
    state.PauseTiming();
    speech.wait_idle(std::chrono::seconds(30));
    const auto handed = std::chrono::steady_clock::now();
    state.ResumeTiming();
    call.push_back(std::chrono::duration<double, std::micro>(returned - start).count());
    handover.push_back(std::chrono::duration<double, std::micro>(handed - start).count());
  }
  report(state, "call_", std::move(call));
  report(state, "handover_", std::move(handover));
}

void BM_SpeakInterrupting(benchmark::State& state) { run(state, true, false); }
void BM_SpeakQueued(benchmark::State& state) { run(state, false, false); }
void BM_SpeakWhileDaemonDown(benchmark::State& state) { run(state, true, true); }

BENCHMARK(BM_SpeakInterrupting)->Iterations(CALLS)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SpeakQueued)->Iterations(CALLS)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SpeakWhileDaemonDown)->Iterations(CALLS)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
