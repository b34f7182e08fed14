#include "shell/key_time.h"

namespace brivelo {

std::optional<double> KeyTimeMapper::event_time(std::uint32_t event_ms, double handled_at) {
  if (event_ms == 0) return std::nullopt;
  if (!_tied) {
    _tied = true;
    _last_ms = event_ms;
    _unwrapped_ms = 0;
    _gap_s = handled_at;
    return handled_at;
  }
  // The signed difference from the last stamp carries the count across the 32-bit wrap.
  _unwrapped_ms += static_cast<std::int32_t>(event_ms - _last_ms);
  _last_ms = event_ms;
  const double event_s = static_cast<double>(_unwrapped_ms) / 1000.0;
  const double gap = handled_at - event_s;
  if (gap < _gap_s) {
    _gap_s = gap;  // the quickest delivery yet
  } else if (gap - _gap_s > MAX_DELIVERY_S) {
    _gap_s = gap;  // learnt again from this event, which is not trusted itself
    return std::nullopt;
  }
  return event_s + _gap_s;
}

}  // namespace brivelo
