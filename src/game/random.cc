#include "game/random.h"

namespace brivelo {

StdUniformSource::StdUniformSource() {
  std::random_device entropy;
  std::seed_seq seed{entropy(), entropy(), entropy(), entropy()};
  _engine.seed(seed);
}

StdUniformSource::StdUniformSource(std::uint64_t seed) : _engine(seed) {}

double StdUniformSource::next() {
  // The top 53 bits scaled by 2^-53: every draw is a multiple of 2^-53 below 1.0.
  // (std::uniform_real_distribution may round up to 1.0 on some libraries.)
  constexpr double kScale = 1.0 / 9007199254740992.0;  // 2^-53
  return static_cast<double>(_engine() >> 11) * kScale;
}

}  // namespace brivelo
