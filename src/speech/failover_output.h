// Keeps the player hearing the game when the speech service goes away: speech-dispatcher while
// it answers, the espeak-ng fallback while it does not, and back to the service once it answers
// again. Used by one thread at a time (Speech's worker thread), which also runs the probes, so
// nothing here ever runs on the UI thread.
//
// The rules, in the order a text meets them:
// - start() connects to the service (on the worker thread, so building Speech never waits for
//   it); when that fails the fallback speaks from the first text on.
// - A service that takes connections or commands but does not answer within its timeout (hung,
//   stopped) is tried once more on a new connection that must answer within
//   RETRY_ANSWER_WITHIN (a late reply is not always a hung daemon: one seen here answered a
//   cancel after more than a second now and then), never with autospawn; failing that
//   the fallback speaks the text, and the service is probed at most every HUNG_PROBE_SPACING,
//   each probe waiting at most PROBE_ANSWER_WITHIN.
// - On the service, a text that cannot be handed over because the connection broke (the daemon
//   died) is tried once more on a new connection, then once with a daemon started for it (at most once every
//   AUTOSPAWN_SPACING: a daemon that dies again at once, as speech-dispatcher 0.11.4 does when its
//   sound server is gone, is not started over and over); failing that the output switches to
//   the fallback and that same text is spoken there. No text is lost to the switch.
// - On the fallback, every interrupting text first probes the service (one local connect, then
//   the first command of a new connection), at most once per probe interval; when it answers, the fallback is cut off and the text goes to
//   the service. Queued texts stay on the fallback, so that two voices never talk at once.
// - The probe interval starts at PROBE_INTERVAL and doubles (up to PROBE_INTERVAL_MAX) each time
//   the service is lost again within FLAP_WINDOW of coming back (a daemon that dies at its first
//   message costs that message at every return); a service that stayed up longer than that
//   brings it back to PROBE_INTERVAL.
// - A fallback that cannot be started, or that has no sound device, leaves the route `none`:
//   texts are still tried on it and the service is still probed, so speech comes back by itself.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "speech/dispatcher_output.h"
#include "speech/speech_backend.h"

namespace brivelo {

// Where texts go now.
enum class SpeechRoute { service, fallback, none };
// "speech-dispatcher", "espeak-ng" or "none", for logs and tests.
const char* route_name(SpeechRoute route);

class FailoverOutput final : public SpeechBackend {
 public:
  using SteadyTime = std::chrono::steady_clock::time_point;
  // Throws SpeechSetupError when the fallback cannot be made.
  using FallbackFactory = std::function<std::unique_ptr<FallbackOutput>()>;
  // Told, on the worker thread, each time the route changes, with why (empty for service).
  using RouteListener = std::function<void(SpeechRoute route, const std::string& why)>;

  // service: connected when service_up, or to be connected by start(); else unconnected
  // (nothing accepted a connection). fallback: made now when the service is down (so that
  // start-up can report that neither works), else at the first loss.
  // Throws SpeechSetupError when the service is down and the fallback cannot be made.
  FailoverOutput(std::unique_ptr<ServiceOutput> service, bool service_up,
                 FallbackFactory make_fallback, RouteListener listener = {},
                 std::function<SteadyTime()> now = std::chrono::steady_clock::now);
  ~FailoverOutput() override;

  // Opens the connection to the service (starting a daemon when none runs), or sends texts to
  // the fallback when that fails.
  void start() override;
  void say(const std::string& text, bool interrupt) override;
  void set_voice(const VoiceSettings& voice) override;

  // Readable from any thread.
  SpeechRoute route() const { return _route.load(); }
  std::chrono::milliseconds probe_interval() const { return _probe_interval; }

  // Often enough that the service is back for the next interrupting text after a restart, while
  // a key mashed every few milliseconds costs one connect per interval.
  static constexpr std::chrono::milliseconds PROBE_INTERVAL{250};
  static constexpr std::chrono::milliseconds PROBE_INTERVAL_MAX{30000};
  static constexpr std::chrono::seconds FLAP_WINDOW{10};
  static constexpr std::chrono::seconds AUTOSPAWN_SPACING{60};
  // A hung service is asked again this often: it is heard again within about this long of
  // answering, while the fallback text that probes it waits at most PROBE_ANSWER_WITHIN
  // (a live daemon answers a new connection in a few milliseconds).
  static constexpr std::chrono::seconds HUNG_PROBE_SPACING{2};
  static constexpr std::chrono::milliseconds PROBE_ANSWER_WITHIN{250};
  // The text that found the service late waits this much more before the fallback speaks it:
  // with the reply's own second, a hung service is still left within about 1.5 s.
  static constexpr std::chrono::milliseconds RETRY_ANSWER_WITHIN{500};

 private:
  bool _recover_service(const std::string& text, bool interrupt);
  bool _try_switch_back(const std::string& text, bool interrupt);
  // Switches the probes to their rhythm after a loss (the flap rule, a hung service's spacing).
  void _leave_service(SteadyTime now);
  // How long after a failed probe or loss the service is asked again.
  std::chrono::milliseconds _probe_wait() const;
  bool _ensure_fallback();
  void _say_on_fallback(const std::string& text, bool interrupt);
  void _set_route(SpeechRoute route, const std::string& why);

  std::unique_ptr<ServiceOutput> _service;
  FallbackFactory _make_fallback;
  std::unique_ptr<FallbackOutput> _fallback;
  std::string _fallback_error;  // why the fallback could not be made
  RouteListener _listener;
  std::function<SteadyTime()> _now;
  VoiceSettings _voice;
  std::atomic<SpeechRoute> _route{SpeechRoute::service};
  std::chrono::milliseconds _probe_interval = PROBE_INTERVAL;
  SteadyTime _next_probe{};
  SteadyTime _service_since{};  // when the service last came back
  bool _came_back = false;
  SteadyTime _last_autospawn{};
  bool _autospawned = false;
};

}  // namespace brivelo
