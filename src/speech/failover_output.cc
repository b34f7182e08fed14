/*
 * Hands each text to the speech service or to a fallback synthesiser and moves between them as the
 * service fails and answers again. The stored route decides where say() begins: a failed send on
 * the service leads to a retry or recovery and then to the fallback, while on the fallback an
 * interrupting text may probe the service first. A loss sets the time of the next probe, measured
 * on the injected clock. Route changes all pass through _set_route, which tells the listener.
 */
#include "speech/failover_output.h"

#include <algorithm>
#include <utility>

namespace brivelo {

const char* route_name(SpeechRoute route) {
  switch (route) {
    case SpeechRoute::service: return "speech-dispatcher";
    case SpeechRoute::fallback: return "espeak-ng";
    case SpeechRoute::none: return "none";
  }
  return "?";
}

FailoverOutput::FailoverOutput(std::unique_ptr<ServiceOutput> service, bool service_up,
                               FallbackFactory make_fallback, RouteListener listener,
                               std::function<SteadyTime()> now)
    : _service(std::move(service)),
      _make_fallback(std::move(make_fallback)),
      _listener(std::move(listener)),
      _now(std::move(now)) {
  // The route already starts as service, so the listener hears nothing here.
  if (service_up) return;
  _fallback = _make_fallback();
  const std::string fault = _fallback->fault();
  _set_route(fault.empty() ? SpeechRoute::fallback : SpeechRoute::none, fault);
  _next_probe = _now() + _probe_interval;
}

FailoverOutput::~FailoverOutput() = default;

void FailoverOutput::set_voice(const VoiceSettings& voice) {
  _voice = voice;
  _service->set_voice(voice);
  if (_fallback) _fallback->set_voice(voice);
}

void FailoverOutput::start() {
  // Read before open(): on any other route the constructor has already made the fallback, so a
  // failed open() changes nothing.
  const bool reachable = route() == SpeechRoute::service;
  if (_service->open(true, DispatcherOutput::REPLY_TIMEOUT)) {
    _set_route(SpeechRoute::service, "");
    return;
  }
  if (!reachable) return;  // the fallback already speaks
  _leave_service(_now());
  if (_ensure_fallback()) {
    const std::string fault = _fallback->fault();
    _set_route(fault.empty() ? SpeechRoute::fallback : SpeechRoute::none, fault);
  }
}

void FailoverOutput::say(const std::string& text, bool interrupt) {
  if (route() == SpeechRoute::service) {
    // hung() describes the latest attempt, so it is read right after the failed send, before
    // another open() can change it.
    if (_service->send(text, interrupt)) return;
    // A reply that came too late may only be a slow one: one new connection that must answer
    // within RETRY_ANSWER_WITHIN, never a daemon started over a hung one.
    const bool again = _service->hung() ? _service->open(false, RETRY_ANSWER_WITHIN) &&
                                              _service->send(text, interrupt)
                                        : _recover_service(text, interrupt);
    if (again) return;
    _leave_service(_now());
    _say_on_fallback(text, interrupt);
    return;
  }
  if (interrupt && _try_switch_back(text, interrupt)) return;
  _say_on_fallback(text, interrupt);
}

void FailoverOutput::_leave_service(SteadyTime now) {
  // With returns that each last 1 s, the interval goes 250, 500, 1000 ms and so on; 16000 doubled
  // is capped at 30000. The first loss is no flap, because _came_back is still false.
  _probe_interval = _came_back && now - _service_since < FLAP_WINDOW
                        ? std::min(_probe_interval * 2, PROBE_INTERVAL_MAX)
                        : PROBE_INTERVAL;
  _next_probe = now + _probe_wait();
}

std::chrono::milliseconds FailoverOutput::_probe_wait() const {
  // A hung service with a 250 ms interval waits 2 s; one already at 30 s keeps its 30 s.
  return _service->hung() ? std::max<std::chrono::milliseconds>(_probe_interval, HUNG_PROBE_SPACING)
                          : _probe_interval;
}

bool FailoverOutput::_recover_service(const std::string& text, bool interrupt) {
  if (_service->open(false, DispatcherOutput::REPLY_TIMEOUT) && _service->send(text, interrupt)) {
    return true;
  }
  if (_service->hung()) return false;  // replaced by one that does not answer
  const SteadyTime now = _now();
  // The flag lets the first autospawn through whatever the clock reads, since _last_autospawn
  // holds no real time until then.
  if (_autospawned && now - _last_autospawn < AUTOSPAWN_SPACING) return false;
  _autospawned = true;
  _last_autospawn = now;
  return _service->open(true, DispatcherOutput::REPLY_TIMEOUT) && _service->send(text, interrupt);
}

bool FailoverOutput::_try_switch_back(const std::string& text, bool interrupt) {
  const SteadyTime now = _now();
  if (now < _next_probe) return false;
  // Set before the attempt, so that a failed probe also uses up its interval; a failed open()
  // below may lengthen it.
  _next_probe = now + _probe_interval;
  if (!_service->reachable()) return false;
  if (!_service->open(false, PROBE_ANSWER_WITHIN)) {
    _next_probe = now + _probe_wait();
    return false;
  }
  // Silenced before the send, so the two voices do not overlap. If the send then fails, the route
  // is unchanged and say() gives the text to the fallback.
  if (_fallback) _fallback->cancel();
  if (!_service->send(text, interrupt)) return false;
  _service_since = _now();
  _came_back = true;
  _set_route(SpeechRoute::service, "");
  return true;
}

bool FailoverOutput::_ensure_fallback() {
  if (!_fallback) {
    try {
      _fallback = _make_fallback();
      _fallback->set_voice(_voice);
      _fallback_error.clear();
    } catch (const SpeechSetupError& e) {
      _fallback_error = e.what();
    } catch (...) {
      _fallback_error = "the synthesiser could not be started";
    }
  }
  if (!_fallback) _set_route(SpeechRoute::none, _fallback_error);
  return _fallback != nullptr;
}

void FailoverOutput::_say_on_fallback(const std::string& text, bool interrupt) {
  if (!_ensure_fallback()) return;
  _fallback->say(text, interrupt);
  // Asked after every text, so the route follows a sound device that goes or returns.
  const std::string fault = _fallback->fault();
  _set_route(fault.empty() ? SpeechRoute::fallback : SpeechRoute::none, fault);
}

void FailoverOutput::_set_route(SpeechRoute route, const std::string& why) {
  // Stores the new route and compares the old one in one step; a new reason for the same route is
  // not reported.
  if (_route.exchange(route) == route) return;
  if (_listener) _listener(route, why);
}

}  // namespace brivelo
