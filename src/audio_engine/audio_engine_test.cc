// The engine on SDL's disk driver: every test reads back the real mixed output.
#include "audio_engine/audio_engine.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_mixer.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <complex>
#include <fstream>
#include <numbers>
#include <thread>

#include "audio_engine/testing/sound_fixtures.h"

namespace brivelo {
namespace {

using testing::FixtureSounds;
using Clock = std::chrono::steady_clock;
using Output = std::vector<std::int16_t>;

constexpr int BUFFER = AudioEngine::BUFFER_FRAMES;
// How far after the device's position when a call returns its sound may start: the pass in
// progress plus the next boundary. (The device runs about ten times faster than real time, so
// positions are always read after a call returns: a busy machine may pause the test between
// reading a position and making the call.)
constexpr std::uint64_t START_SLACK = 2 * BUFFER;
constexpr auto PATIENCE = std::chrono::seconds(60);  // a loaded machine is slow, never stuck

std::int16_t left(const Output& out, std::uint64_t frame) { return out[2 * frame]; }
std::int16_t right(const Output& out, std::uint64_t frame) { return out[2 * frame + 1]; }

// First frame at or after `from` with any non-zero sample; the frame count when none.
std::uint64_t first_sound(const Output& out, std::uint64_t from) {
  const std::uint64_t frames = out.size() / 2;
  for (std::uint64_t f = from; f < frames; ++f) {
    if (left(out, f) != 0 || right(out, f) != 0) return f;
  }
  return frames;
}

// Amplitude (full scale 1.0) of a sine of `hz` in the left channel over `count` frames.
double amplitude(const Output& out, std::uint64_t start, std::uint64_t count, double hz) {
  std::complex<double> sum = 0;
  for (std::uint64_t k = 0; k < count; ++k) {
    const double angle = -2.0 * std::numbers::pi * hz * static_cast<double>(k) / SAMPLE_RATE;
    sum += static_cast<double>(left(out, start + k)) * std::polar(1.0, angle);
  }
  return 2.0 * std::abs(sum) / static_cast<double>(count) / 32767.0;
}

double mean_left(const Output& out, std::uint64_t start, std::uint64_t count) {
  double sum = 0;
  for (std::uint64_t k = 0; k < count; ++k) sum += left(out, start + k);
  return sum / static_cast<double>(count);
}

ToneParams make_tone(double freq, double duration, const char* wave = "sine") {
  ToneParams tone;
  tone.freq = freq;
  tone.duration = duration;
  tone.wave = wave;
  return tone;
}

// A loop's expected level after SDL_mixer's 0..255 channel panning volume.
double channel_level(double level) { return std::lround(level * 255.0) / 255.0; }

class AudioEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::write_fixture_sounds(_dir.path());
    testing::use_disk_driver(output_path());
  }

  std::filesystem::path sound_dir() const { return _dir.path(); }
  std::filesystem::path output_path() const { return _dir.path() / "mixed.raw"; }

  // Opens an engine and plays a short marker through it, so that the output file can be lined
  // up with the engine's frame counter (the device may play a few buffers before the counter
  // is installed). Returns once the marker has finished and every channel is idle.
  std::unique_ptr<AudioEngine> open_engine() {
    auto engine = std::make_unique<AudioEngine>(sound_dir());
    engine->watch_for_sound();
    engine->play_one_shot("swing_putt", -1.0);
    const auto deadline = Clock::now() + PATIENCE;
    while (!engine->first_sound_frame()) {
      if (Clock::now() > deadline) throw std::runtime_error("the marker never sounded");
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    _marker_frame = *engine->first_sound_frame();
    wait_until_quiet();
    return engine;
  }

  // Waits until the device has been handed `frames` frames.
  static void wait_for_output(const AudioEngine& engine, std::uint64_t frames) {
    const auto deadline = Clock::now() + PATIENCE;
    while (engine.output_frames() < frames) {
      ASSERT_LT(Clock::now(), deadline) << "the device stopped at " << engine.output_frames();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }

  // Waits until no channel plays.
  static void wait_until_quiet() {
    const auto deadline = Clock::now() + PATIENCE;
    while (Mix_Playing(-1) > 0) {
      ASSERT_LT(Clock::now(), deadline) << Mix_Playing(-1) << " channels still play";
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }

  // Closes the engine (which flushes the output file) and reads back everything it played,
  // from the marker on, silenced, and indexed like the engine's frame counter.
  Output finish(std::unique_ptr<AudioEngine>& engine) {
    engine.reset();
    Output out = testing::read_output(output_path());
    const std::uint64_t marker = first_sound(out, 0);
    EXPECT_GE(marker, _marker_frame);
    EXPECT_EQ(marker % BUFFER, 0u) << "the output does not line up with the counter";
    const std::uint64_t shift = marker - std::min(marker, _marker_frame);
    out.erase(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(2 * shift));
    // The marker (hard left, FixtureSounds::SHORT_FRAMES long) is not part of the test.
    const std::uint64_t marker_end =
        std::min<std::uint64_t>(_marker_frame + FixtureSounds::SHORT_FRAMES, out.size() / 2);
    for (std::uint64_t k = 0; _marker_frame + k < marker_end; ++k) {
      EXPECT_EQ(left(out, _marker_frame + k), 16383);
      out[2 * (_marker_frame + k)] = 0;
    }
    return out;
  }

 private:
  testing::TempDir _dir;
  std::uint64_t _marker_frame = 0;
};

// ---- The bank ----

TEST_F(AudioEngineTest, DecodesEverySoundIntoTheBank) {
  auto engine = std::make_unique<AudioEngine>(sound_dir());
  ASSERT_EQ(engine->buffers().size(), SOUND_FILES.size());
  for (const SoundFile& row : SOUND_FILES) {
    const std::string name(row.name);
    ASSERT_TRUE(engine->buffers().contains(name)) << name;
    const testing::Pcm pcm = testing::fixture_pcm(name);
    const BankClip& bank_clip = engine->buffers().at(name);
    // A mono file (or one whose sides are the same throughout) stays one column.
    bool same_sides = true;
    for (std::size_t i = 0; i + 1 < pcm.samples.size() && pcm.channels == 2; i += 2) {
      same_sides = same_sides && pcm.samples[i] == pcm.samples[i + 1];
    }
    EXPECT_EQ(bank_clip.channels, same_sides ? 1 : 2) << name;
    const StereoClip clip = to_stereo_float(bank_clip);
    const std::size_t frames = pcm.samples.size() / static_cast<std::size_t>(pcm.channels);
    ASSERT_EQ(clip.frame_count(), frames) << name;
    for (std::size_t f = 0; f < frames; ++f) {
      const std::int16_t l = pcm.samples[f * pcm.channels];
      const std::int16_t r = pcm.samples[f * pcm.channels + (pcm.channels - 1)];
      if (pcm.channels == 2) {
        ASSERT_EQ(clip.left(f), l / 32768.0f) << name << " frame " << f;
        ASSERT_EQ(clip.right(f), r / 32768.0f) << name << " frame " << f;
      } else {  // SDL's mono-to-stereo conversion may round the last frames by one step
        ASSERT_NEAR(clip.left(f), l / 32768.0f, 2.0 / 32768) << name << " frame " << f;
        ASSERT_EQ(clip.left(f), clip.right(f)) << name << " frame " << f;
      }
    }
  }
  EXPECT_FALSE(engine->muted());
  EXPECT_TRUE(engine->ambience_channels().empty());
  EXPECT_FALSE(engine->menu_music_channel());
  EXPECT_FALSE(engine->menu_music_playing());
  EXPECT_EQ(engine->last_wind_speed(), 0.0);
  EXPECT_EQ(Mix_Playing(-1), 0);  // building the engine plays nothing
  EXPECT_EQ(engine->sound_dir(), sound_dir());
}

// ---- One-shots, as heard ----

struct OneShotCase {
  const char* what;
  const char* name;
  double pan, gain, rate;
  std::int16_t left, right;  // every frame of the sound
  std::uint64_t frames;
};

TEST_F(AudioEngineTest, OneShotsArePannedScaledAndRepitchedInTheOutput) {
  using F = FixtureSounds;
  // 0.5 and 0.25 of full scale through the pan law, times 32767, truncated.
  const std::int16_t mono_centre =
      to_pcm16_sample(F::MONO_VALUE / 32768.0f * static_cast<float>(std::sqrt(0.5)));
  const OneShotCase cases[] = {
      {"hard left", "swing_driver", -1.0, 1.0, 1.0, 16383, 0, F::SHORT_FRAMES},
      {"centre", "swing_driver", 0.0, 1.0, 1.0, 11584, 5792, F::SHORT_FRAMES},
      {"pan 3 is full right", "swing_driver", 3.0, 1.0, 1.0, 0, 8191, F::SHORT_FRAMES},
      {"gain 2 clips", "swing_iron", 0.0, 2.0, 1.0, 32767, 32767, F::SHORT_FRAMES},
      {"mono file, both ears", "applause", 0.0, 1.0, 1.0, mono_centre, mono_centre,
       F::SHORT_FRAMES},
      {"rate 0.5 lasts twice as long", "swing_putt", -1.0, 1.0, 0.5, 16383, 0, 2 * F::SHORT_FRAMES},
      {"rate 2 lasts half as long", "swing_putt", -1.0, 1.0, 2.0, 16383, 0, F::SHORT_FRAMES / 2},
  };
  for (const OneShotCase& c : cases) {
    SCOPED_TRACE(c.what);
    auto engine = open_engine();
    const std::uint64_t called_at = engine->output_frames();
    engine->play_one_shot(c.name, c.pan, c.gain, c.rate);
    const std::uint64_t returned_at = engine->output_frames();
    EXPECT_EQ(engine->last_channel(), 0);  // nothing else plays: the lowest channel
    wait_for_output(*engine, returned_at + START_SLACK + c.frames + BUFFER);
    const Output out = finish(engine);
    const std::uint64_t start = first_sound(out, called_at);
    ASSERT_LE(start, returned_at + START_SLACK);
    ASSERT_GE(out.size() / 2, start + c.frames + BUFFER);
    for (std::uint64_t k = 0; k < c.frames; ++k) {
      ASSERT_EQ(left(out, start + k), c.left) << "frame " << k;
      ASSERT_EQ(right(out, start + k), c.right) << "frame " << k;
    }
    EXPECT_EQ(first_sound(out, start + c.frames), out.size() / 2) << "sound after its end";
  }
}

TEST_F(AudioEngineTest, UnknownNamesMakeNothing) {
  auto engine = open_engine();
  engine->play_one_shot("no_such_sound");
  engine->play_one_shot("swing_driver", 0.0, 1.0, 0.0);  // no playback speed
  engine->play_tone(make_tone(440.0, 0.0));              // no length
  engine->play_tone(make_tone(std::nan(""), 0.1));       // no pitch
  EXPECT_EQ(Mix_Playing(-1), 0);
  EXPECT_EQ(engine->live_chunk_count(), 0u);
}

// The mute is the ambience's and the menu music's: with it on, a swing and the power tone still
// sound (a hole must stay playable by ear), while the loops are silent.
TEST_F(AudioEngineTest, MutedTheSoundsOfPlayStillSound) {
  auto engine = open_engine();
  engine->start_ambience(true);
  EXPECT_TRUE(engine->toggle_mute());
  EXPECT_TRUE(engine->muted());
  EXPECT_EQ(Mix_Playing(-1), 0);
  const std::uint64_t muted_at = engine->watch_for_sound();
  engine->play_one_shot("swing_driver");
  engine->play_tone(make_tone(440.0, 0.2));
  EXPECT_EQ(Mix_Playing(-1), 2) << "the swing and the tone, and no loop";
  wait_for_output(*engine, muted_at + 8 * BUFFER);
  ASSERT_TRUE(engine->first_sound_frame()) << "nothing heard from a swing and a tone while muted";
  EXPECT_LE(*engine->first_sound_frame(), muted_at + START_SLACK);
  EXPECT_FALSE(engine->toggle_mute());
  EXPECT_EQ(Mix_Playing(0), 1);  // wind and birds (and rain) come back
  EXPECT_EQ(Mix_Playing(1), 1);
  EXPECT_EQ(Mix_Playing(3), 1);
}

// ---- Channel choice ----

TEST_F(AudioEngineTest, TakesTheLowestIdleChannelElseTheOneThatStartedEarliest) {
  auto engine = open_engine();
  engine->play_one_shot("ball_flight");  // 6 s: keeps its channel busy
  ASSERT_EQ(engine->last_channel(), 0);
  Mix_Chunk* earliest = Mix_GetChunk(0);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));  // start times are in ms
  for (int channel = 1; channel < AudioEngine::CHANNEL_COUNT; ++channel) {
    engine->play_one_shot("ball_flight", 0.0, 0.1);
    ASSERT_EQ(engine->last_channel(), channel);
    // Start times are in whole ms: each channel starts in a later one, so "earliest" is one.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_EQ(Mix_Playing(-1), AudioEngine::CHANNEL_COUNT);
  ASSERT_EQ(engine->live_chunk_count(), 24u);

  // Another long sound, so that channel 0 is still busy when the tone comes, however loaded.
  engine->play_one_shot("ball_flight");
  EXPECT_EQ(engine->last_channel(), 0);  // the earliest sound was stopped for it
  EXPECT_NE(Mix_GetChunk(0), earliest);
  EXPECT_EQ(Mix_Playing(-1), AudioEngine::CHANNEL_COUNT);
  EXPECT_EQ(engine->live_chunk_count(), 24u);  // the stopped one is freed

  engine->play_tone(ToneParams{});  // next earliest: channel 1
  EXPECT_EQ(engine->last_channel(), 1);
  EXPECT_EQ(engine->live_chunk_count(), 24u);
}

TEST_F(AudioEngineTest, ASilentOneShotStillHoldsItsChannelForItsLength) {
  auto engine = open_engine();
  const std::uint64_t from = engine->watch_for_sound();
  engine->play_one_shot("ball_flight", 0.0, 0.0);  // 6 s of zeros
  EXPECT_EQ(engine->last_channel(), 0);
  wait_for_output(*engine, from + 20 * BUFFER);
  EXPECT_EQ(Mix_Playing(0), 1);
  EXPECT_FALSE(engine->first_sound_frame());
  engine->play_tone(ToneParams{});
  EXPECT_EQ(engine->last_channel(), 1);
}

// ---- Loops ----

TEST_F(AudioEngineTest, LoopsSitOnTheirChannelsAndTheWindFollowsTheHole) {
  using F = FixtureSounds;
  constexpr std::uint64_t WINDOW = 4410;  // 0.1 s: whole cycles of every loop's sine
  auto engine = open_engine();
  engine->start_menu_music();
  engine->start_ambience(true);
  for (int channel = 0; channel < 4; ++channel) EXPECT_EQ(Mix_Playing(channel), 1) << channel;
  EXPECT_EQ(engine->ambience_channels(),
            (std::map<std::string, int>{
                {"wind_ambience", 0}, {"birds_ambience", 1}, {"rain_ambience", 3}}));
  EXPECT_EQ(engine->menu_music_channel(), 2);
  EXPECT_TRUE(engine->menu_music_playing());
  EXPECT_TRUE(engine->rain_active());

  // Where to look in the output, and the wind level expected there.
  std::vector<std::pair<std::uint64_t, double>> windows;
  auto measure = [&](double wind) {
    const std::uint64_t from = engine->output_frames() + START_SLACK;
    wait_for_output(*engine, from + WINDOW);
    windows.emplace_back(from, wind);
  };
  measure(AudioEngine::WIND_START_LEVEL);
  for (double speed : {0.0, 20.0, 25.0, 40.0, 6.0}) {
    engine->set_wind_level(speed);
    measure(wind_level(speed));
  }
  EXPECT_EQ(engine->last_wind_speed(), 6.0);
  const Output out = finish(engine);

  for (const auto& [from, wind] : windows) {
    SCOPED_TRACE("wind level " + std::to_string(wind));
    const double tolerance = 0.002;
    EXPECT_NEAR(amplitude(out, from, WINDOW, F::WIND_HZ), F::LOOP_AMPLITUDE * channel_level(wind),
                tolerance);
    EXPECT_NEAR(amplitude(out, from, WINDOW, F::BIRDS_HZ),
                F::LOOP_AMPLITUDE * channel_level(AudioEngine::BIRDS_LEVEL), tolerance);
    EXPECT_NEAR(amplitude(out, from, WINDOW, F::RAIN_HZ),
                F::LOOP_AMPLITUDE * channel_level(AudioEngine::RAIN_LEVEL), tolerance);
    EXPECT_NEAR(amplitude(out, from, WINDOW, F::MUSIC_HZ),
                F::LOOP_AMPLITUDE * channel_level(AudioEngine::MENU_MUSIC_LEVEL), tolerance);
  }
  // 20 km/h gives 0.424; 25 and above 0.5.
  EXPECT_NEAR(amplitude(out, windows[2].first, WINDOW, F::WIND_HZ), 0.5 * 0.424, 0.002);
  EXPECT_NEAR(amplitude(out, windows[3].first, WINDOW, F::WIND_HZ), 0.5 * 0.5, 0.002);
  EXPECT_NEAR(amplitude(out, windows[4].first, WINDOW, F::WIND_HZ), 0.5 * 0.5, 0.002);
}

TEST_F(AudioEngineTest, StoppingLoopsAndSettingWindWithoutAmbience) {
  auto engine = open_engine();
  engine->set_wind_level(20);  // nothing runs: only the speed is kept
  EXPECT_EQ(engine->last_wind_speed(), 20.0);
  EXPECT_EQ(Mix_Playing(-1), 0);
  engine->stop_ambience();  // nothing runs: bookkeeping only
  engine->stop_menu_music();
  EXPECT_EQ(Mix_Playing(-1), 0);
  EXPECT_FALSE(engine->menu_music_playing());

  engine->start_menu_music();
  Mix_Chunk* first = Mix_GetChunk(AudioEngine::MENU_MUSIC_CHANNEL);
  engine->start_menu_music();  // starts over with a new chunk; the old one is freed
  EXPECT_NE(Mix_GetChunk(AudioEngine::MENU_MUSIC_CHANNEL), first);
  EXPECT_EQ(engine->live_chunk_count(), 1u);

  engine->start_ambience(true);
  engine->stop_ambience();
  EXPECT_TRUE(engine->ambience_channels().empty());
  EXPECT_FALSE(engine->rain_active());
  EXPECT_EQ(Mix_Playing(-1), 1);  // the music is left alone
  EXPECT_EQ(engine->last_wind_speed(), 20.0);
  engine->stop_menu_music();
  EXPECT_EQ(Mix_Playing(-1), 0);
  EXPECT_FALSE(engine->menu_music_channel());
  EXPECT_EQ(engine->live_chunk_count(), 0u);
}

TEST_F(AudioEngineTest, MuteStopsTheLoopsAndUnmuteRestartsTheAmbienceFromItsBeginning) {
  using F = FixtureSounds;
  auto engine = open_engine();
  engine->start_menu_music();
  engine->start_ambience(true);
  engine->set_wind_level(20);
  wait_for_output(*engine, engine->output_frames() + 8 * BUFFER);

  EXPECT_TRUE(engine->toggle_mute());
  const std::uint64_t muted_at = engine->output_frames();
  EXPECT_EQ(Mix_Playing(-1), 0);  // at once
  EXPECT_EQ(engine->live_chunk_count(), 0u);
  EXPECT_EQ(engine->ambience_channels().size(), 3u);  // bookkeeping kept
  EXPECT_TRUE(engine->rain_active());
  EXPECT_TRUE(engine->menu_music_playing());
  EXPECT_EQ(engine->menu_music_channel(), 2);
  engine->set_wind_level(20);  // recorded, not applied
  wait_for_output(*engine, muted_at + 20 * BUFFER);

  const std::uint64_t unmuted_at = engine->watch_for_sound();
  EXPECT_FALSE(engine->toggle_mute());
  const std::uint64_t unmute_returned_at = engine->output_frames();
  EXPECT_EQ(Mix_Playing(0), 1);
  EXPECT_EQ(Mix_Playing(1), 1);
  EXPECT_EQ(Mix_Playing(2), 1);  // the menu music, which was running, too
  EXPECT_EQ(Mix_Playing(3), 1);
  wait_for_output(*engine, unmute_returned_at + START_SLACK + F::LOOP_FRAMES / 4);
  const std::optional<std::uint64_t> probe_start = engine->first_sound_frame();
  const Output out = finish(engine);

  // Silence while muted (after the buffer in progress).
  const std::uint64_t start = first_sound(out, muted_at + START_SLACK);
  ASSERT_GE(start, unmuted_at);  // nothing sounded while muted
  ASSERT_LE(start, unmute_returned_at + START_SLACK);
  EXPECT_EQ(probe_start, start);  // the output probe saw the same frame

  // Frame by frame: wind at the 20 km/h level, birds and rain, each from its first frame.
  const testing::Pcm wind = testing::fixture_pcm("wind_ambience");
  const testing::Pcm birds = testing::fixture_pcm("birds_ambience");
  const testing::Pcm rain = testing::fixture_pcm("rain_ambience");
  const testing::Pcm music = testing::fixture_pcm("menu_music");
  auto loop_sample = [](const testing::Pcm& pcm, std::size_t k, double level) {
    const std::int16_t chunk = to_pcm16_sample(pcm.samples[2 * k] / 32768.0f);
    const float volume = static_cast<float>(std::lround(level * 255.0)) / 255.0f;
    return static_cast<int>(static_cast<float>(chunk) * volume);
  };
  for (std::size_t k = 0; k < F::LOOP_FRAMES / 4; ++k) {
    const int expected = loop_sample(wind, k, wind_level(20)) +
                         loop_sample(birds, k, AudioEngine::BIRDS_LEVEL) +
                         loop_sample(rain, k, AudioEngine::RAIN_LEVEL) +
                         loop_sample(music, k, AudioEngine::MENU_MUSIC_LEVEL);
    ASSERT_NEAR(left(out, start + k), expected, 2) << "frame " << k;
    ASSERT_NEAR(right(out, start + k), expected, 2) << "frame " << k;
  }
}

TEST_F(AudioEngineTest, TheMasterVolumeScalesEverySoundSampleBySample) {
  using F = FixtureSounds;
  // Level asked for, and the mixer's master volume it becomes (out of 128).
  struct Case {
    double level;
    int steps;
  };
  const Case cases[] = {{1.0, 128}, {0.5, 64}, {0.25, 32}, {0.6, 77}, {0.0, 0}, {1.7, 128},
                        {-0.3, 0}};
  auto engine = open_engine();
  std::vector<std::uint64_t> starts;
  for (const Case& c : cases) {
    engine->set_master_volume(c.level);
    EXPECT_EQ(engine->master_volume(), std::clamp(c.level, 0.0, 1.0));
    starts.push_back(engine->output_frames());
    engine->play_one_shot("swing_putt", -1.0);  // 16383 on the left alone
    engine->play_tone(make_tone(0.0, 0.05, "square"));  // silent: a channel busy, nothing more
    wait_for_output(*engine, starts.back() + START_SLACK + F::SHORT_FRAMES + BUFFER);
    wait_until_quiet();
  }
  engine->set_master_volume(0.5);
  engine->start_menu_music();
  const std::uint64_t music_from = engine->output_frames();
  wait_for_output(*engine, music_from + START_SLACK + F::LOOP_FRAMES / 4);
  Output out = finish(engine);

  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].level);
    const std::uint64_t start = first_sound(out, starts[i]);
    if (cases[i].steps == 0) {
      EXPECT_GE(start, starts[i] + START_SLACK + F::SHORT_FRAMES) << "heard at level 0";
      continue;
    }
    ASSERT_LE(start, starts[i] + START_SLACK);
    for (std::uint64_t k = 0; k < F::SHORT_FRAMES; ++k) {
      ASSERT_EQ(left(out, start + k), 16383 * cases[i].steps / 128) << "frame " << k;
      ASSERT_EQ(right(out, start + k), 0) << "frame " << k;
    }
  }
  // A loop at its own level (0.25), then the whole mix at half of it.
  const std::uint64_t start = first_sound(out, music_from);
  ASSERT_LE(start, music_from + START_SLACK);
  const testing::Pcm music = testing::fixture_pcm("menu_music");
  for (std::size_t k = 0; k < F::LOOP_FRAMES / 4; ++k) {
    const double expected =
        to_pcm16_sample(music.samples[2 * k] / 32768.0f) * channel_level(0.25) * 0.5;
    ASSERT_NEAR(left(out, start + k), expected, 1.5) << "frame " << k;
  }
}

TEST_F(AudioEngineTest, LoopsStartedWhileMutedRunSilently) {
  auto engine = open_engine();
  EXPECT_TRUE(engine->toggle_mute());
  const std::uint64_t from = engine->watch_for_sound();
  engine->start_menu_music();
  engine->start_ambience(false);
  engine->set_wind_level(30);
  EXPECT_EQ(Mix_Playing(-1), 3);
  EXPECT_TRUE(engine->menu_music_playing());
  wait_for_output(*engine, from + 40 * BUFFER);
  EXPECT_FALSE(engine->first_sound_frame());
  EXPECT_EQ(engine->last_wind_speed(), 30.0);
}

TEST_F(AudioEngineTest, ALoopsLevelDoesNotCarryOverToALaterOneShot) {
  constexpr std::uint64_t WINDOW = 4410;
  // The lowest idle channel after each setup, which held a loop at a reduced level.
  struct Setup {
    const char* what;
    void (*run)(AudioEngine&);
    int channel;
  };
  const Setup setups[] = {
      {"wind at 0.12, then stopped",
       [](AudioEngine& e) {
         e.start_ambience();
         e.set_wind_level(0);
         e.stop_ambience();
       },
       0},
      {"menu music started while muted at level 0, then stopped",
       [](AudioEngine& e) {
         e.toggle_mute();
         e.start_menu_music();
         e.stop_menu_music();
         e.toggle_mute();  // brings wind and birds back on 0 and 1
       },
       2},
  };
  for (const Setup& setup : setups) {
    SCOPED_TRACE(setup.what);
    auto engine = open_engine();
    setup.run(*engine);
    engine->play_one_shot("ball_flight");  // 0.5 and 0.25 of full scale, centred
    ASSERT_EQ(engine->last_channel(), setup.channel);
    const std::uint64_t from = engine->output_frames() + START_SLACK;
    wait_for_output(*engine, from + WINDOW);
    const Output out = finish(engine);
    // Any loops still running average out over whole cycles; the one-shot is at full level.
    EXPECT_NEAR(mean_left(out, from, WINDOW), 11584, 2.0);
  }
}

// ---- Chunk lifetime ----

TEST_F(AudioEngineTest, ThousandsOfOneShotsAndTonesLeaveNoChunkBehind) {
  auto engine = open_engine();
  engine->start_ambience();
  for (int i = 0; i < 3000; ++i) {
    engine->play_one_shot(i % 3 == 0 ? "swing_putt" : "ball_bounce", -1.0 + (i % 21) * 0.1, 0.5,
                          0.65 + (i % 6) * 0.1);
    engine->play_tone(make_tone(300.0 + i % 500, 0.05, i % 2 ? "square" : "triangle"));
    ASSERT_LE(engine->live_chunk_count(), 24u) << "after " << i;
  }
  engine->stop_ambience();
  wait_until_quiet();
  EXPECT_EQ(engine->live_chunk_count(), 0u);
  // Starting, replacing and stopping loops leaves none either.
  for (int i = 0; i < 200; ++i) {
    engine->start_ambience(i % 2 == 0);
    engine->start_menu_music();
    if (i % 3 == 0) engine->toggle_mute();
  }
  engine->stop_ambience();
  engine->stop_menu_music();
  EXPECT_EQ(Mix_Playing(-1), 0);
  EXPECT_EQ(engine->live_chunk_count(), 0u);
}

TEST_F(AudioEngineTest, ClosingWhileSoundsPlayFreesEverythingAndCanReopen) {
  for (int round = 0; round < 3; ++round) {
    auto engine = open_engine();
    engine->start_menu_music();
    engine->start_ambience(true);
    for (int i = 0; i < 30; ++i) engine->play_one_shot("ball_flight", 0.0, 0.05);
    engine->play_tone(make_tone(440.0, 2.0));
    engine.reset();  // halts every channel and frees every chunk (checked by LeakSanitizer)
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
  }
}

TEST_F(AudioEngineTest, OnlyOneEngineAtATime) {
  auto engine = open_engine();
  EXPECT_THROW(AudioEngine second(sound_dir()), AudioDeviceError);
  engine->play_one_shot("swing_driver");  // the first is untouched
  EXPECT_EQ(Mix_Playing(-1), 1);
}

// ---- Latency probe ----

TEST_F(AudioEngineTest, OutputProbeReportsTheFirstSoundingFrame) {
  auto engine = open_engine();
  const std::uint64_t from = engine->watch_for_sound();
  EXPECT_LE(from, engine->output_frames());
  engine->play_tone(ToneParams{1000.0, 920.0, 0.15, "sine", 0.5, 0.13});  // the beacon
  const std::uint64_t returned_at = engine->output_frames();
  wait_for_output(*engine, returned_at + 4 * BUFFER);
  const std::optional<std::uint64_t> first = engine->first_sound_frame();
  ASSERT_TRUE(first);
  EXPECT_GE(*first, from);
  EXPECT_LE(*first, returned_at + START_SLACK);
  const Output out = finish(engine);
  EXPECT_EQ(first_sound(out, from), *first);  // the probe's frames are the output's frames
}

// ---- Failures while building ----

class AudioEngineFailureTest : public AudioEngineTest {
 protected:
  // Builds an engine that must fail with E; returns its message. SDL audio is down afterwards
  // and a good engine can be built again.
  template <typename E>
  std::string failure() {
    std::string message;
    try {
      AudioEngine engine(sound_dir());
      ADD_FAILURE() << "the engine was built";
    } catch (const E& error) {
      message = error.what();
    }
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
    return message;
  }

  void expect_good_engine_again() {
    testing::write_fixture_sounds(sound_dir());
    testing::use_disk_driver(output_path());
    AudioEngine engine(sound_dir());
    EXPECT_EQ(engine.buffers().size(), 14u);
  }
};

TEST_F(AudioEngineFailureTest, MissingSoundFile) {
  std::filesystem::remove(sound_dir() / "rain_ambience.mp3");
  const std::string message = failure<SoundFileError>();
  EXPECT_NE(message.find("sound file missing"), std::string::npos) << message;
  EXPECT_NE(message.find((sound_dir() / "rain_ambience.mp3").string()), std::string::npos)
      << message;
  expect_good_engine_again();
}

TEST_F(AudioEngineFailureTest, UndecodableSoundFile) {
  std::ofstream(sound_dir() / "ball_bounce.mp3") << "this is not a sound at all, just text";
  const std::string message = failure<SoundFileError>();
  EXPECT_NE(message.find("cannot decode sound file"), std::string::npos) << message;
  EXPECT_NE(message.find("ball_bounce.mp3: "), std::string::npos) << message;
  EXPECT_NE(message.find("neither an MP3 nor a WAV file"), std::string::npos) << message;
  expect_good_engine_again();
}

TEST_F(AudioEngineFailureTest, SoundFileWithoutAudio) {
  testing::write_wav(sound_dir() / "swing_chip.mp3", testing::Pcm{2, {}});
  const std::string message = failure<SoundFileError>();
  EXPECT_NE(message.find("swing_chip.mp3"), std::string::npos) << message;
  expect_good_engine_again();
}

TEST_F(AudioEngineFailureTest, SoundFileTooLarge) {
  // 100 MB where the menu music should be (sparse: reading it would take long and much memory).
  std::filesystem::resize_file(sound_dir() / "menu_music.mp3", 100'000'000);
  const std::string message = failure<SoundFileError>();
  EXPECT_NE(message.find("sound file too large (100000000 bytes"), std::string::npos) << message;
  EXPECT_NE(message.find("menu_music.mp3"), std::string::npos) << message;
  expect_good_engine_again();
}

TEST_F(AudioEngineFailureTest, NoAudioDevice) {
  setenv("SDL_AUDIODRIVER", "nonexistent", 1);
  const std::string message = failure<AudioDeviceError>();
  EXPECT_NE(message.find("cannot start SDL audio"), std::string::npos) << message;
  EXPECT_NE(message.find("'nonexistent' not available"), std::string::npos) << message;
  expect_good_engine_again();
}

TEST_F(AudioEngineFailureTest, FailuresAreAudioEngineErrorsAndRuntimeErrors) {
  std::filesystem::remove(sound_dir() / "swing_driver.mp3");
  EXPECT_FALSE(failure<AudioEngineError>().empty());
  EXPECT_FALSE(failure<std::runtime_error>().empty());
}

}  // namespace
}  // namespace brivelo
