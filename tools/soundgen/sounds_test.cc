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
// The driver and the ball's sounds are levelled by the loudness of their loudest 100 ms,
// weighted as the ear weighs them; they must agree that closely, and their plain RMS
// within a few dB.
constexpr double ONE_SHOT_LOUDNESS_SPREAD_DB = 1.5;
constexpr double ONE_SHOT_RMS_SPREAD_DB = 5.0;
// The strike is heard at the key press: its peak within 30 ms of the swing's start.
constexpr double STRIKE_PEAK_LIMIT_MS = 30.0;
// Each club at least 1 dB lighter than the one before; the putter 8 to 10 dB under the
// driver.
constexpr double LADDER_STEP_MIN_DB = 1.0;
constexpr double PUTT_UNDER_DRIVER_MIN_DB = 8.0;
constexpr double PUTT_UNDER_DRIVER_MAX_DB = 10.0;
// 0.35 s into the flight (the earliest landing) it is at least 6 dB under its peak.
constexpr double FLIGHT_RECEDED_MIN_DB = 6.0;
// The bounce at the earliest landing at least 10 dB over the flight still sounding then.
constexpr double BOUNCE_OVER_FLIGHT_MIN_DB = 10.0;
// Turf swallows the landing: 20 dB down before the first rebound.
constexpr double BOUNCE_SILENCE_BEFORE_REBOUND_DB = 20.0;
// The game's voice, and how far under it ambience and applause stay in the speech band.
constexpr double SPEECH_REFERENCE_DBFS = -20.0;
constexpr double AMBIENCE_UNDER_SPEECH_AVERAGE_DB = 12.0;
constexpr double AMBIENCE_UNDER_SPEECH_LOUDEST_DB = 8.0;
constexpr double APPLAUSE_UNDER_SPEECH_DB = 8.0;
// A loop's wrap: no more than 3 dB above the loop's own level above 6 kHz.
constexpr double WRAP_EXCESS_MAX_DB = 3.0;
// Rain drops: the loudest 1 % of 5 ms windows above 1 kHz at least 8 dB over the median.
constexpr double RAIN_DROPS_OVER_BED_MIN_DB = 8.0;
// Birds on either side within 1 dB of each other.
constexpr double BIRDS_SIDE_BALANCE_DB = 1.0;
// The menu music: light (at most -21 dBFS RMS) and with air up to 8 kHz.
constexpr double MENU_MUSIC_MAX_DBFS = -21.0;
constexpr double MENU_MUSIC_AIR_MIN_DB = -24.0;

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

TEST_F(SoundsTest, LandingAndFlightSoundsShareTheDriversLoudness) {
  // The swings form a ladder below; the ball's own sounds stand with the driver.
  std::vector<double> loudness;
  std::vector<double> rms_levels;
  for (const char* name : {"swing_driver", "ball_flight", "ball_bounce", "water_splash"}) {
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

TEST_F(SoundsTest, EverySwingStrikesAtOnce) {
  // The swing plays at the key press that strikes: its loudest instant, the club meeting
  // the ball, comes first, before the follow-through.
  for (const std::string& name : SWINGS) {
    const double peak_ms = 1000.0 * static_cast<double>(peak_frame(sound(name))) / SAMPLE_RATE;
    EXPECT_LE(peak_ms, STRIKE_PEAK_LIMIT_MS) << name;
  }
}

TEST_F(SoundsTest, SwingsFormAWeightLadder) {
  for (std::size_t i = 1; i < SWINGS.size(); ++i) {
    const double step = loudest_window_lufs(sound(SWINGS[i - 1]), 0.1) - loudest_window_lufs(sound(SWINGS[i]), 0.1);
    EXPECT_GE(step, LADDER_STEP_MIN_DB) << SWINGS[i] << " under " << SWINGS[i - 1];
  }
  const double putt_under_driver =
      loudest_window_lufs(sound("swing_driver"), 0.1) - loudest_window_lufs(sound("swing_putt"), 0.1);
  EXPECT_GE(putt_under_driver, PUTT_UNDER_DRIVER_MIN_DB);
  EXPECT_LE(putt_under_driver, PUTT_UNDER_DRIVER_MAX_DB);
}

TEST_F(SoundsTest, TheFlightRecedesBeforeTheEarliestLanding) {
  // The earliest landing comes 0.35 s into the flight; at the slowest rate the game draws
  // (0.9) the flight recedes least by then.
  EXPECT_GE(recession_db(sound("ball_flight"), 0.9, 0.35), FLIGHT_RECEDED_MIN_DB);
}

TEST_F(SoundsTest, TheEarliestBounceStandsClearOfTheFlight) {
  // Both at gain 0.8 and the same pan: the bounce's loudest 50 ms against the 50 ms of the
  // flight (at its slowest rate, 0.9) around the earliest landing, 0.35 s in.
  const Clip flight = resample(sound("ball_flight"), 0.9);
  const double flight_there = to_db(span_rms(flight, frames_of(0.325), frames_of(0.05)));
  const double bounce = to_db(loudest_window_rms(sound("ball_bounce"), 0.05));
  EXPECT_GE(bounce - flight_there, BOUNCE_OVER_FLIGHT_MIN_DB);
}

TEST_F(SoundsTest, TheLandingIsAThudThatDoesNotRing) {
  // Between the landing's thud and the first rebound (from 80 to 140 ms) the turf has
  // swallowed the sound; a ringing body would still be heard there.
  const Clip& bounce = sound("ball_bounce");
  const double between = span_rms(bounce, frames_of(0.08), frames_of(0.06));
  EXPECT_GE(to_db(loudest_window_rms(bounce, 0.05)) - to_db(between), BOUNCE_SILENCE_BEFORE_REBOUND_DB);
}

TEST_F(SoundsTest, WorstCaseAmbienceStaysUnderTheVoice) {
  // The strongest wind (level 0.5), birds (0.22) and rain (0.2) together, as the engine
  // mixes them, against the game's voice at -20 dBFS RMS, in the speech band.
  const Clip mix = mix_loops({{&sound("wind_ambience"), 0.5}, {&sound("birds_ambience"), 0.22},
                              {&sound("rain_ambience"), 0.2}});
  const SpeechBandLevel level = speech_band_level(mix);
  EXPECT_GE(SPEECH_REFERENCE_DBFS - level.average_db, AMBIENCE_UNDER_SPEECH_AVERAGE_DB);
  EXPECT_GE(SPEECH_REFERENCE_DBFS - level.loudest_400ms_db, AMBIENCE_UNDER_SPEECH_LOUDEST_DB);
}

TEST_F(SoundsTest, ApplauseLeavesTheHoleResultClear) {
  // Played 120 ms after the hole at gain 0.7 through the centre (0.7071 a side); the
  // result is spoken from 700 ms, 0.58 s into the applause.
  Clip applause = sound("applause");
  applause.scale(0.7 * 0.70710678);
  const SpeechBandLevel level = speech_band_level(applause, 0.58);
  EXPECT_GE(SPEECH_REFERENCE_DBFS - level.loudest_400ms_db, APPLAUSE_UNDER_SPEECH_DB);
}

TEST_F(SoundsTest, LoopWrapsCarryNoBurst) {
  for (const std::string& name : LOOPS) {
    EXPECT_LE(wrap_excess_db(sound(name)), WRAP_EXCESS_MAX_DB) << name;
  }
}

TEST_F(SoundsTest, BirdsAreBalancedAcrossTheField) {
  const Clip& birds = sound("birds_ambience");
  const Clip left{birds.left, birds.left, false};
  const Clip right{birds.right, birds.right, false};
  EXPECT_LE(std::fabs(to_db(rms(left)) - to_db(rms(right))), BIRDS_SIDE_BALANCE_DB);
}

TEST_F(SoundsTest, RainDropsStandOutOverASoftBed) {
  // Above 1 kHz, where the drops tick, the loudest 5 ms stand well over the bed; a steady
  // hiss would read as static.
  EXPECT_GE(burstiness_db(band_limited(sound("rain_ambience"), 1000.0, 0.0), 0.005), RAIN_DROPS_OVER_BED_MIN_DB);
}

TEST_F(SoundsTest, MenuMusicIsLightAndBright) {
  const Clip& music = sound("menu_music");
  EXPECT_LE(to_db(rms(music)), MENU_MUSIC_MAX_DBFS);
  // Air on top: the band from 4 to 8 kHz carries a share of the music a listener hears.
  EXPECT_GE(to_db(rms(band_limited(music, 4000.0, 8000.0))) - to_db(rms(music)), MENU_MUSIC_AIR_MIN_DB);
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
