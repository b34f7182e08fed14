// Checks the committed game sounds as the game loads them: decoded by SDL2_mixer in the
// device format (44100 Hz, signed 16-bit, stereo) with the dummy audio driver.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "soundgen/analysis.h"
#include "soundgen/decode.h"

namespace brivelo::soundgen {
namespace {

const std::vector<std::string> GAME_SOUNDS = {
    "swing_driver", "swing_wood3",  "swing_iron", "swing_short_iron", "swing_chip",
    "swing_putt",   "ball_flight",  "ball_bounce", "water_splash",    "applause",
    "wind_ambience", "birds_ambience", "rain_ambience", "menu_music"};
const std::set<std::string> LOOPS = {"wind_ambience", "birds_ambience", "rain_ambience", "menu_music"};
// The swings from the longest, deepest club to the putter.
const std::vector<std::string> SWINGS = {"swing_driver", "swing_wood3", "swing_iron",
                                         "swing_short_iron", "swing_chip", "swing_putt"};

constexpr double PEAK_LIMIT_DBFS = -1.0;
// A whole sound this quiet would be inaudible at the game's levels.
constexpr double SILENT_DBFS = -45.0;
// A loop's first or last 10 ms this quiet is a gap heard at each repeat (an MP3 encoded
// without its tag starts with 25 ms of silence).
constexpr double LOOP_EDGE_SILENT_DBFS = -60.0;
// One-shots are levelled by the loudness of their loudest 100 ms, weighted as the ear
// weighs them; they must agree that closely, and their plain RMS within a few dB.
constexpr double ONE_SHOT_LOUDNESS_SPREAD_DB = 1.5;
constexpr double ONE_SHOT_RMS_SPREAD_DB = 5.0;

struct Bank {
  std::unique_ptr<MixerSession> mixer;
  std::map<std::string, std::size_t> generated_frames;
  std::map<std::string, Clip> decoded;
  std::vector<std::string> undecodable;
};

const Bank& bank() {
  static const Bank loaded = [] {
    Bank b;
    b.mixer = std::make_unique<MixerSession>();
    const std::string dir = BRIVELO_SOUNDS_DIR;
    if (const auto manifest = read_manifest(dir + "/manifest.tsv")) {
      for (const ManifestEntry& e : *manifest) b.generated_frames[e.name] = e.frames;
    }
    if (!b.mixer->error().empty()) return b;
    for (const std::string& name : GAME_SOUNDS) {
      if (auto clip = decode_with_mixer(dir + "/" + name + ".mp3")) {
        b.decoded.emplace(name, std::move(*clip));
      } else {
        b.undecodable.push_back(name);
      }
    }
    return b;
  }();
  return loaded;
}

class SoundsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(bank().mixer->error(), "");
    // Every check below looks at all fourteen sounds; none may pass on a missing one.
    ASSERT_EQ(bank().decoded.size(), GAME_SOUNDS.size())
        << "undecodable: " << (bank().undecodable.empty() ? "" : bank().undecodable.front());
  }
  const Clip& sound(const std::string& name) {
    static const Clip empty;
    const auto it = bank().decoded.find(name);
    return it == bank().decoded.end() ? empty : it->second;
  }
};

TEST_F(SoundsTest, EveryGameSoundDecodesAndIsInTheManifest) {
  EXPECT_TRUE(bank().undecodable.empty()) << "first undecodable: " << bank().undecodable.front();
  for (const std::string& name : GAME_SOUNDS) {
    EXPECT_TRUE(bank().generated_frames.count(name)) << name << " missing from manifest.tsv";
  }
  EXPECT_EQ(bank().generated_frames.size(), GAME_SOUNDS.size());
}

TEST_F(SoundsTest, DecodedLengthEqualsGeneratedLength) {
  // A lost encoder tag or a resampled file shows up here as extra or missing frames.
  for (const auto& [name, clip] : bank().decoded) {
    const auto it = bank().generated_frames.find(name);
    ASSERT_NE(it, bank().generated_frames.end()) << name;
    EXPECT_EQ(clip.frames(), it->second) << name;
  }
}

TEST_F(SoundsTest, PeaksStayAtOrUnderMinusOneDbfs) {
  for (const auto& [name, clip] : bank().decoded) {
    EXPECT_LE(to_db(peak(clip)), PEAK_LIMIT_DBFS) << name;
  }
}

TEST_F(SoundsTest, NoSoundIsSilent) {
  for (const auto& [name, clip] : bank().decoded) {
    EXPECT_GT(to_db(rms(clip)), SILENT_DBFS) << name;
  }
}

TEST_F(SoundsTest, LoopsMeetThemselvesWithoutGapOrStep) {
  for (const std::string& name : LOOPS) {
    const Clip& clip = sound(name);
    ASSERT_GT(clip.frames(), 0u) << name;
    const SeamReport seam = seam_report(clip);
    EXPECT_GT(to_db(seam.head_rms), LOOP_EDGE_SILENT_DBFS) << name << " starts with silence";
    EXPECT_GT(to_db(seam.tail_rms), LOOP_EDGE_SILENT_DBFS) << name << " ends with silence";
    // The step from the last frame back to the first is no bigger than an ordinary step.
    EXPECT_LE(seam.jump, seam.typical) << name;
  }
}

TEST_F(SoundsTest, LoopsAreLongEnoughNotToBeHeardRepeating) {
  for (const std::string& name : LOOPS) {
    EXPECT_GE(sound(name).frames(), 20u * 44100u) << name;
  }
  // The tune: 30 to 60 s of whole 4/4 bars at 90 beats a minute (29400 frames a beat), so
  // the phrase runs on across the loop point.
  const std::size_t music = sound("menu_music").frames();
  EXPECT_GE(music, 30u * 44100u);
  EXPECT_LE(music, 60u * 44100u);
  EXPECT_EQ(music % (4u * 29400u), 0u);
}

TEST_F(SoundsTest, OneShotsShareOneLoudness) {
  std::vector<double> loudness;
  std::vector<double> rms_levels;
  for (const std::string& name : GAME_SOUNDS) {
    if (LOOPS.count(name)) continue;
    loudness.push_back(loudest_window_lufs(sound(name), 0.1));
    rms_levels.push_back(to_db(max_window_rms(sound(name), 0.1)));
  }
  const auto spread = [](const std::vector<double>& v) {
    const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
    return *hi - *lo;
  };
  EXPECT_LE(spread(loudness), ONE_SHOT_LOUDNESS_SPREAD_DB);
  EXPECT_LE(spread(rms_levels), ONE_SHOT_RMS_SPREAD_DB);
}

TEST_F(SoundsTest, SwingsShortenAndBrightenFromDriverToWedge) {
  // By ear: the driver is the longest and deepest, the putter the shortest.
  for (std::size_t i = 1; i < SWINGS.size(); ++i) {
    EXPECT_GT(sound(SWINGS[i - 1]).frames(), sound(SWINGS[i]).frames()) << SWINGS[i - 1];
  }
  // Brightness climbs from driver to wedge; the putter's soft tock stays brighter than the
  // driver's thwack.
  for (std::size_t i = 1; i + 1 < SWINGS.size(); ++i) {
    EXPECT_LT(spectral_centroid_hz(sound(SWINGS[i - 1])), spectral_centroid_hz(sound(SWINGS[i])))
        << SWINGS[i - 1] << " vs " << SWINGS[i];
  }
  EXPECT_GT(spectral_centroid_hz(sound("swing_putt")), spectral_centroid_hz(sound("swing_driver")));
}

TEST_F(SoundsTest, AmbienceApplauseAndMusicAreStereo) {
  for (const char* name : {"applause", "wind_ambience", "birds_ambience", "rain_ambience", "menu_music"}) {
    const Clip& clip = sound(name);
    double differing = 0.0;
    for (std::size_t i = 0; i < clip.frames(); ++i) differing += std::fabs(clip.left[i] - clip.right[i]);
    EXPECT_GT(differing / static_cast<double>(std::max<std::size_t>(clip.frames(), 1)), 1e-3) << name;
  }
}

}  // namespace
}  // namespace brivelo::soundgen
