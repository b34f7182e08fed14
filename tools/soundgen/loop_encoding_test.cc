// The way loops are encoded, end to end: a loop rendered with its own tail before it and
// its head after it, encoded by lame and trimmed through the LAME tag, decodes through
// SDL2_mixer (libmpg123, as the game loads it) to exactly one period, in place, with no
// burst at the wrap; the same loop encoded plainly carries the burst the encoder makes
// where it saw silence. Needs the lame program.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>
#include <string>

#include "soundgen/analysis.h"
#include "soundgen/decode.h"
#include "soundgen/lame_tag.h"
#include "soundgen/sounds.h"
#include "soundgen/wav.h"

namespace brivelo::soundgen {
namespace {

// The wrap passes at 3 dB over the loop's own level above 6 kHz; a plainly encoded tonal
// loop shows a burst well over it (about 11 dB with lame 3.100).
constexpr double WRAP_EXCESS_MAX_DB = 3.0;
constexpr double PLAIN_BURST_MIN_DB = 6.0;
// Coding error against the source: a loop in place stays 30 dB under the signal; a loop
// one frame out of place would be about 17 dB under it.
constexpr double ALIGNED_ERROR_MAX_DB = -30.0;

// Two seconds of a soft chord with nothing above 1 kHz: any energy above 6 kHz at the
// wrap is the encoder's.
Clip tonal_loop() {
  Clip loop = Clip::silence(frames_of(2.0), true);
  for (std::size_t i = 0; i < loop.frames(); ++i) {
    const double t = static_cast<double>(i) / SAMPLE_RATE;
    const double x = 0.2 * std::sin(2.0 * PI * 440.0 * t) + 0.15 * std::sin(2.0 * PI * 660.0 * t) +
                     0.1 * std::sin(2.0 * PI * 990.0 * t);
    loop.left[i] = loop.right[i] = static_cast<float>(x);
  }
  return loop;
}

class LoopEncodingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(std::system("command -v lame >/dev/null"), 0) << "the lame program is needed";
    _dir = std::filesystem::path(::testing::TempDir()) /
           ("loop_encoding_" + std::to_string(static_cast<long>(::getpid())));
    std::filesystem::create_directories(_dir);
    ASSERT_EQ(_mixer.error(), "");
  }
  void TearDown() override { std::filesystem::remove_all(_dir); }

  // Writes `clip`, encodes it as regenerate.sh does, and returns the MP3's path.
  std::string encode(const Clip& clip, const std::string& name) {
    const std::string wav = (_dir / (name + ".wav")).string();
    const std::string mp3 = (_dir / (name + ".mp3")).string();
    EXPECT_TRUE(write_wav(wav, clip));
    const std::string command = "lame --quiet --resample 44.1 -V 4 '" + wav + "' '" + mp3 + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return mp3;
  }

  std::filesystem::path _dir;
  MixerSession _mixer;
};

double error_db(const Clip& decoded, const Clip& source) {
  Clip error = source;
  for (std::size_t i = 0; i < source.frames() && i < decoded.frames(); ++i) {
    error.left[i] = decoded.left[i] - source.left[i];
    error.right[i] = decoded.right[i] - source.right[i];
  }
  return to_db(rms(error)) - to_db(rms(source));
}

TEST_F(LoopEncodingTest, ContextAroundTheWrapRemovesTheEncodersBurst) {
  const Clip loop = tonal_loop();

  const auto plain = decode_with_mixer(encode(loop, "plain"));
  ASSERT_TRUE(plain.has_value());
  ASSERT_EQ(plain->frames(), loop.frames());
  EXPECT_GE(wrap_excess_db(*plain), PLAIN_BURST_MIN_DB);

  const std::string mp3 = encode(with_loop_context(loop, LOOP_CONTEXT_FRAMES), "context");
  std::ifstream in(mp3, std::ios::binary);
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  std::string error;
  ASSERT_TRUE(extend_gapless_trim(bytes, LOOP_CONTEXT_FRAMES, LOOP_CONTEXT_FRAMES, error)) << error;
  std::ofstream(mp3, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));

  const auto sealed = decode_with_mixer(mp3);
  ASSERT_TRUE(sealed.has_value());
  ASSERT_EQ(sealed->frames(), loop.frames());
  EXPECT_LE(error_db(*sealed, loop), ALIGNED_ERROR_MAX_DB);
  EXPECT_LE(wrap_excess_db(*sealed), WRAP_EXCESS_MAX_DB);
}

}  // namespace
}  // namespace brivelo::soundgen
