// A UniformSource for tests: returns the queued draws in order, then a fixed value forever,
// and counts the draws taken (to check when the rules draw and when they do not).
#pragma once

#include <cstddef>
#include <deque>
#include <initializer_list>

#include "game/random.h"

namespace brivelo::testing {

class FixedDraws final : public UniformSource {
 public:
  // Draws come from `draws` in order; once they are used up, every draw is `then` (in [0, 1)).
  explicit FixedDraws(std::initializer_list<double> draws = {}, double then = 0.5)
      : _queue(draws), _then(then) {}

  double next() override {
    ++_taken;
    if (_queue.empty()) return _then;
    double draw = _queue.front();
    _queue.pop_front();
    return draw;
  }

  // Queues more draws behind the ones still pending.
  void push(std::initializer_list<double> draws) { _queue.insert(_queue.end(), draws); }
  // Draws queued and not yet taken.
  std::size_t pending() const { return _queue.size(); }
  // Draws taken so far, queued ones and fallback ones alike.
  std::size_t taken() const { return _taken; }

 private:
  std::deque<double> _queue;
  double _then;
  std::size_t _taken = 0;
};

}  // namespace brivelo::testing
