// Asks the desktop's accessibility buses whether Orca runs and answers now. Each call blocks
// its caller for at most about ORCA_REPLY_TIMEOUT_MS per question once connected, so it runs on
// a thread of its own (ScreenReaderWatch), never on the UI thread. Not thread-safe: one thread
// uses a probe.
#pragma once

#include <memory>

namespace brivelo {

// How Orca is found: the session bus's accessibility service (org.a11y.Bus) gives the
// accessibility bus; its registry lists who listens for changes of an object's accessible
// description (the route the game speaks through); a listener whose application is named "orca"
// and that answers for its root object within the timeout is a running Orca. Orca 43 leaves
// org.a11y.Status.ScreenReaderEnabled false when started on its own, so that property alone
// cannot tell; a killed Orca leaves it as it was, and a stopped one still owns its bus name.
class ScreenReaderProbe {
 public:
  ScreenReaderProbe();
  ~ScreenReaderProbe();
  ScreenReaderProbe(const ScreenReaderProbe&) = delete;
  ScreenReaderProbe& operator=(const ScreenReaderProbe&) = delete;

  // True when a running Orca answers now. Any failure (no session bus, no accessibility bus,
  // no answer in time) is false; connections are kept between calls and remade when lost.
  bool orca_answers();
  // True when the accessibility bus's registry lists an application of this process (the
  // toolkit's bridge has registered the window): only from then on do its events reach Orca.
  bool this_process_registered();

  // A stopped (SIGSTOP) or busy Orca is taken as gone after this long; a live one answers within
  // a few milliseconds, tens on a loaded machine.
  static constexpr int ORCA_REPLY_TIMEOUT_MS = 300;

 private:
  struct Buses;
  std::unique_ptr<Buses> _buses;
};

}  // namespace brivelo
