// Follows whether the player's screen reader (Orca) runs, on a thread of its own that asks the
// accessibility buses every POLL_INTERVAL (ScreenReaderProbe), so that no bus, absent, slow or
// hung, ever holds up the UI thread. Built and read on the UI thread; the listener is told on
// the watch's thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace brivelo {

class ScreenReaderWatch {
 public:
  // What one look at the buses found.
  struct Answer {
    bool running = false;     // the screen reader runs and answers
    bool registered = false;  // this process's window is known on the accessibility bus
  };
  // Looks at the buses; may block for a while (it runs on the watch's thread only).
  using Probe = std::function<Answer()>;
  // Told on the watch's thread each time the answer changes (not for the first answer); must
  // return quickly and not call back into the watch.
  using Listener = std::function<void(bool running)>;

  // The real probe of the desktop's buses.
  ScreenReaderWatch();
  explicit ScreenReaderWatch(Probe probe, std::chrono::milliseconds interval = POLL_INTERVAL);
  // Stops the thread; a probe stuck in a hung bus is left to end on its own.
  ~ScreenReaderWatch();
  ScreenReaderWatch(const ScreenReaderWatch&) = delete;
  ScreenReaderWatch& operator=(const ScreenReaderWatch&) = delete;

  // The latest answer; false until the first probe has answered.
  bool running() const;
  // 0 until this process's window is known on the accessibility bus while the screen reader
  // runs; then a number that changes each time the screen reader comes (back), so that the
  // window can show the newcomer where the focus is.
  std::uint64_t session() const;
  // Waits at most timeout for the first answer; returns the latest answer by then (false when
  // none came in time).
  bool first_answer(std::chrono::milliseconds timeout);
  // Replaces the listener (may be empty); once it returns, the old one is never called again.
  void set_listener(Listener listener);

  // A screen reader that dies or stops answering is noticed within about
  // POLL_INTERVAL + ScreenReaderProbe::ORCA_REPLY_TIMEOUT_MS, and one that starts within
  // POLL_INTERVAL; each poll costs three local bus calls.
  static constexpr std::chrono::milliseconds POLL_INTERVAL{200};

 private:
  struct State;
  std::shared_ptr<State> _state;
  std::thread _thread;
};

}  // namespace brivelo
