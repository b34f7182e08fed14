// Test support for the audio engine: a folder of small generated WAV files under the fourteen
// names of SOUND_FILES (the mixer decodes WAV whatever the extension), SDL's disk driver set
// up to record the mixed output into a file, and helpers to read that output back.
// Used by the engine's tests and benchmark only; single-threaded.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace brivelo::testing {

// What each fixture file holds (signed 16-bit values, 44100 Hz).
struct FixtureSounds {
  // One-shots: constant left/right values, SHORT_FRAMES long.
  static constexpr int SHORT_FRAMES = 4410;          // 0.1 s
  static constexpr std::int16_t LEFT_VALUE = 16384;  // 0.5 of full scale
  static constexpr std::int16_t RIGHT_VALUE = 8192;  // 0.25
  // "swing_iron" is loud: 0.75 on both sides, for clipping.
  static constexpr std::int16_t LOUD_VALUE = 24576;
  // "applause" is a mono file of this value.
  static constexpr std::int16_t MONO_VALUE = 13107;  // 0.4
  // "ball_flight" lasts LONG_FRAMES, to keep channels busy.
  static constexpr int LONG_FRAMES = 6 * 44100;
  // Loops: one second (a whole number of cycles, so they loop seamlessly) of a sine of
  // LOOP_AMPLITUDE starting at phase LOOP_PHASE (so their first frame is not silent).
  static constexpr int LOOP_FRAMES = 44100;
  static constexpr double LOOP_AMPLITUDE = 0.5;
  static constexpr double LOOP_PHASE = 0.5;  // radians
  static constexpr double WIND_HZ = 200.0;
  static constexpr double BIRDS_HZ = 500.0;
  static constexpr double RAIN_HZ = 800.0;
  static constexpr double MUSIC_HZ = 1300.0;
};

// Interleaved 16-bit samples, `channels` per frame.
struct Pcm {
  int channels = 2;
  std::vector<std::int16_t> samples;
};

// Writes a 44100 Hz 16-bit PCM WAV file.
void write_wav(const std::filesystem::path& path, const Pcm& pcm);

// The samples a fixture file of this sound name holds.
Pcm fixture_pcm(const std::string& name);

// A fresh temporary folder, removed with the object.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return _path; }

 private:
  std::filesystem::path _path;
};

// Writes all fourteen fixture files into `dir`.
void write_fixture_sounds(const std::filesystem::path& dir);

// Points SDL at its disk driver writing to `output` (fast: about ten times real time).
void use_disk_driver(const std::filesystem::path& output);
// Points SDL at its dummy driver (plays nothing, keeps time).
void use_dummy_driver();

// The mixed output recorded by the disk driver: interleaved stereo 16-bit frames.
std::vector<std::int16_t> read_output(const std::filesystem::path& output);

}  // namespace brivelo::testing
