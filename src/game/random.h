// Uniform random draws in [0, 1) for the rules. The rules never seed or own a generator:
// they take a UniformSource from the caller, so tests can supply fixed draws.
// Used on the UI thread only; a source is not safe to share between threads.
#pragma once

#include <cstdint>
#include <random>

namespace brivelo {

class UniformSource {
 public:
  virtual ~UniformSource() = default;
  // The next draw, uniform in [0, 1) (1.0 never comes up).
  virtual double next() = 0;
};

// Draws from a 64-bit Mersenne Twister, 53 random bits per draw.
class StdUniformSource final : public UniformSource {
 public:
  // Seeded once from the system's entropy (std::random_device): every run plays differently.
  StdUniformSource();
  // Seeded with a fixed value: the same sequence every time (for statistical tests).
  explicit StdUniformSource(std::uint64_t seed);

  double next() override;

 private:
  std::mt19937_64 _engine;
};

}  // namespace brivelo
