#include "speech/screen_reader_watch.h"

#include <condition_variable>
#include <mutex>
#include <utility>

#include "speech/screen_reader_probe.h"

namespace brivelo {

struct ScreenReaderWatch::State {
  Probe probe;
  std::chrono::milliseconds interval;
  std::mutex mutex;
  std::condition_variable changed;
  Listener listener;
  bool answered = false;
  bool stop = false;
  std::atomic<bool> running{false};
  std::atomic<bool> registered{false};
  std::atomic<std::uint64_t> comings{0};

  void run() {
    std::unique_lock lock(mutex);
    while (!stop) {
      lock.unlock();
      Answer answer;
      try {
        answer = probe();
      } catch (...) {
        answer = {};  // a probe that fails says nothing runs
      }
      const bool now = answer.running;
      lock.lock();
      if (stop) break;
      registered = answer.registered;
      const bool was = running.exchange(now);
      if (now && !was) ++comings;
      const bool first = !answered;
      answered = true;
      changed.notify_all();
      // Told under the lock, so that set_listener() returns only once no call is under way.
      if (!first && was != now && listener) listener(now);
      changed.wait_for(lock, interval, [&] { return stop; });
    }
  }
};

ScreenReaderWatch::ScreenReaderWatch()
    : ScreenReaderWatch([probe = std::make_shared<ScreenReaderProbe>(), known = false]() mutable {
        Answer answer;
        answer.running = probe->orca_answers();
        // Once listed, the window stays listed for the bus's life.
        known = known || (answer.running && probe->this_process_registered());
        answer.registered = known;
        return answer;
      }) {}

ScreenReaderWatch::ScreenReaderWatch(Probe probe, std::chrono::milliseconds interval)
    : _state(std::make_shared<State>()) {
  _state->probe = std::move(probe);
  _state->interval = interval;
  _thread = std::thread([state = _state] { state->run(); });
}

ScreenReaderWatch::~ScreenReaderWatch() {
  {
    std::lock_guard lock(_state->mutex);
    _state->stop = true;
    _state->listener = nullptr;
    _state->changed.notify_all();
  }
  // The thread owns what it uses; one stuck in a hung bus must not hold up the game's exit.
  _thread.detach();
}

bool ScreenReaderWatch::running() const { return _state->running.load(); }

std::uint64_t ScreenReaderWatch::session() const {
  if (!_state->running.load() || !_state->registered.load()) return 0;
  return _state->comings.load();
}

bool ScreenReaderWatch::first_answer(std::chrono::milliseconds timeout) {
  std::unique_lock lock(_state->mutex);
  _state->changed.wait_for(lock, timeout, [&] { return _state->answered; });
  return _state->running.load();
}

void ScreenReaderWatch::set_listener(Listener listener) {
  std::lock_guard lock(_state->mutex);
  _state->listener = std::move(listener);
}

}  // namespace brivelo
