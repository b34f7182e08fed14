/*
 * Passes texts and voice settings to one worker thread through State, whose mutex guards the
 * queue, the settings and the flags. The worker starts the output, then loops: it takes one piece
 * of work under the lock, releases the lock while the output runs, and takes it again to report
 * itself idle. New work, the idle wait and the shutdown wait share one condition variable, hence
 * notify_all.
 */
#include "speech/background_output.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

namespace brivelo {

struct BackgroundOutput::State {
  struct Request {
    std::string text;
    bool interrupt;
  };

  explicit State(std::unique_ptr<SpeechBackend> output) : out(std::move(output)) {}

  void run() {
    try {
      out->start();
    } catch (...) {
      // An output that cannot start fails its texts one by one.
    }
    std::unique_lock lock(mutex);
    busy = false;
    changed.notify_all();
    for (;;) {
      changed.wait(lock, [&] { return stop || !waiting.empty() || voice.has_value(); });
      if (stop) break;
      // Settings go before queued texts. Emptying voice under the lock lets a set_voice made
      // during the call below leave newer settings for the next round.
      if (voice) {
        const VoiceSettings settings = *std::exchange(voice, std::nullopt);
        busy = true;
        lock.unlock();
        try {
          out->set_voice(settings);
        } catch (...) {
          // Settings that cannot be applied leave the voice as it was.
        }
        lock.lock();
        busy = false;
        changed.notify_all();
        continue;
      }
      Request request = std::move(waiting.front());
      waiting.pop_front();
      busy = true;
      lock.unlock();
      try {
        out->say(request.text, request.interrupt);
      } catch (...) {
        // A failure while speaking loses this text only.
      }
      lock.lock();
      busy = false;
      changed.notify_all();
    }
    finished = true;
    changed.notify_all();
  }

  std::unique_ptr<SpeechBackend> out;
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<Request> waiting;
  std::optional<VoiceSettings> voice;  // settings not yet applied
  bool busy = true;  // the worker starts the output first
  bool stop = false;
  bool finished = false;
};

BackgroundOutput::BackgroundOutput(std::unique_ptr<SpeechBackend> out)
    : _state(std::make_shared<State>(std::move(out))) {
  // The thread holds its own reference to State, so a detached worker can still use it after this
  // object is gone.
  _worker = std::thread([state = _state] { state->run(); });
}

BackgroundOutput::~BackgroundOutput() {
  std::unique_lock lock(_state->mutex);
  _state->stop = true;
  _state->waiting.clear();
  _state->changed.notify_all();
  const bool done = _state->changed.wait_for(lock, STOP_WAIT, [&] { return _state->finished; });
  lock.unlock();
  if (done) {
    _worker.join();
  } else {
    _worker.detach();
  }
}

void BackgroundOutput::say(const std::string& text, bool interrupt) {
  std::lock_guard lock(_state->mutex);
  // Clearing comes before the size check, so an interrupting text is always accepted: with 64
  // waiting, a plain text is lost, an interrupting one leaves a queue of 1.
  if (interrupt) _state->waiting.clear();
  if (_state->waiting.size() >= MAX_WAITING) return;
  _state->waiting.push_back({text, interrupt});
  _state->changed.notify_all();
}

void BackgroundOutput::set_voice(const VoiceSettings& voice) {
  std::lock_guard lock(_state->mutex);
  _state->voice = voice;
  _state->changed.notify_all();
}

bool BackgroundOutput::wait_idle(std::chrono::milliseconds timeout) {
  std::unique_lock lock(_state->mutex);
  return _state->changed.wait_for(lock, timeout,
                                  [&] {
    // busy covers work already taken from the queue but still inside the output.
    return _state->waiting.empty() && !_state->voice && !_state->busy;
  });
}

}  // namespace brivelo
