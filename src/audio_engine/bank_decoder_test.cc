// Decoding the bank on several threads: stereo 44100 Hz MP3s through libmpg123 directly, every
// other file through the mixer; either way each clip is exactly what the mixer itself decodes.
// MP3 files are made with lame from generated PCM; without lame those tests are skipped.
#include "audio_engine/bank_decoder.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_mixer.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <chrono>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <numbers>
#include <optional>
#include <thread>

#include "audio_engine/audio_engine.h"
#include "audio_engine/testing/sound_fixtures.h"

namespace brivelo {
namespace {

namespace fs = std::filesystem;

// Two different sines, left and right, so that a swapped or mixed channel shows.
testing::Pcm stereo_tones(int frames, int channels = 2) {
  testing::Pcm pcm;
  pcm.channels = channels;
  pcm.samples.resize(static_cast<std::size_t>(frames) * channels);
  for (int f = 0; f < frames; ++f) {
    for (int c = 0; c < channels; ++c) {
      const double hz = c == 0 ? 440.0 : 660.0;
      pcm.samples[f * channels + c] = static_cast<std::int16_t>(
          std::lround(20000.0 * std::sin(2.0 * std::numbers::pi * hz * f / SAMPLE_RATE)));
    }
  }
  return pcm;
}

// A WAV file of unsigned 8-bit mono at `rate` Hz holding `samples` samples of a quiet square
// wave: a small file for a long sound.
void write_8bit_wav(const fs::path& path, std::uint32_t rate, std::uint32_t samples) {
  std::ofstream out(path, std::ios::binary);
  auto u32 = [&out](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.put(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  auto u16 = [&out](std::uint16_t v) {
    out.put(static_cast<char>(v & 0xFF));
    out.put(static_cast<char>(v >> 8));
  };
  out << "RIFF";
  u32(36 + samples);
  out << "WAVEfmt ";
  u32(16);
  u16(1);       // PCM
  u16(1);       // mono
  u32(rate);
  u32(rate);    // bytes per second
  u16(1);       // bytes per frame
  u16(8);       // bits per sample
  out << "data";
  u32(samples);
  for (std::uint32_t i = 0; i < samples; ++i) out.put(static_cast<char>(i % 40 < 20 ? 140 : 116));
}

bool have_lame() { return std::system("command -v lame >/dev/null 2>&1") == 0; }

class BankDecoderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
    ASSERT_EQ(Mix_OpenAudioDevice(SAMPLE_RATE, AUDIO_S16SYS, 2, 512, nullptr, 0), 0)
        << Mix_GetError();
  }
  void TearDown() override {
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }

  fs::path wav(const std::string& name, const testing::Pcm& pcm) {
    const fs::path path = _dir.path() / name;
    testing::write_wav(path, pcm);
    return path;
  }
  // The PCM encoded by lame (with its gapless tag) at `kilohertz`.
  fs::path mp3(const std::string& name, const testing::Pcm& pcm, const char* kilohertz = "44.1") {
    const fs::path source = wav(name + ".wav", pcm);
    const fs::path path = _dir.path() / (name + ".mp3");
    const std::string command = std::string("lame --quiet -b 128 --resample ") + kilohertz +
                                " '" + source.string() + "' '" + path.string() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return path;
  }

  // What the mixer's own loader makes of the file: interleaved 16-bit stereo.
  static std::vector<std::int16_t> mixer_pcm(const fs::path& file) {
    Mix_Chunk* chunk = Mix_LoadWAV(file.c_str());
    EXPECT_NE(chunk, nullptr) << Mix_GetError();
    if (chunk == nullptr) return {};
    const auto* samples = reinterpret_cast<const std::int16_t*>(chunk->abuf);
    std::vector<std::int16_t> pcm(samples, samples + chunk->alen / sizeof(std::int16_t) / 2 * 2);
    Mix_FreeChunk(chunk);
    return pcm;
  }
  // The same as a float clip, as the engine's float arithmetic sees it.
  static StereoClip mixer_decoding(const fs::path& file) {
    return to_stereo_float(mixer_pcm(file), 2);
  }

  // A short MP3 when lame is there, else a short WAV: either way a file that decodes.
  fs::path mp3_or_wav(const std::string& name) {
    if (have_lame()) return mp3(name, stereo_tones(4410));
    return wav(name + ".wav", stereo_tones(4410));
  }

  testing::TempDir _dir;
};

// Every kind of file the game may be given decodes, without the mixer, into exactly the samples
// the mixer's own loader makes of it; a sound whose sides are the same is kept as one column.
TEST_F(BankDecoderTest, EveryFileDecodesExactlyAsTheMixerDecodesItAndMonoStaysMono) {
  struct Case {
    fs::path file;
    int bank_channels;
    int steps = 0;  // how far a sample may be from the mixer's, in 16-bit steps
  };
  std::vector<Case> cases{{wav("stereo.wav", stereo_tones(4410)), 2},
                          {wav("mono.wav", stereo_tones(4410, 1)), 1}};
  const fs::path eight_bit = _dir.path() / "eight_bit.wav";
  write_8bit_wav(eight_bit, 22050, 3000);  // SDL converts its format and rate
  cases.push_back({eight_bit, 1});
  if (have_lame()) {
    constexpr int FRAMES = 3 * SAMPLE_RATE / 2;
    cases.push_back({mp3("loop", stereo_tones(FRAMES)), 2});
    cases.push_back({mp3("mono", stereo_tones(4410, 1)), 1});
    // Resampled by SDL's audio stream as in the mixer's player, which still rounds a few
    // samples the other way (none of the game's sounds is resampled: all are 44100 Hz).
    cases.push_back({mp3("slow", stereo_tones(8820), "22.05"), 2, 1});
  }
  for (const Case& c : cases) {
    const std::vector<std::int16_t> expected = mixer_pcm(c.file);
    ASSERT_FALSE(expected.empty()) << c.file;
    const std::vector<std::int16_t> decoded = decode_device_format(c.file);
    ASSERT_EQ(decoded.size(), expected.size()) << c.file;
    int furthest = 0;
    for (std::size_t i = 0; i < decoded.size(); ++i) {
      furthest = std::max(furthest, std::abs(decoded[i] - expected[i]));
    }
    EXPECT_LE(furthest, c.steps) << c.file;
    const BankClip clip = decode_sound_file(c.file);
    EXPECT_EQ(clip.channels, c.bank_channels) << c.file;
    EXPECT_EQ(clip.frame_count(), expected.size() / 2) << c.file;
    EXPECT_EQ(to_stereo_float(clip).samples, to_stereo_float(decoded, 2).samples) << c.file;
  }
  if (have_lame()) {  // gapless: neither the encoder's delay nor its padding
    EXPECT_EQ(decode_sound_file(_dir.path() / "loop.mp3").frame_count(), 3u * SAMPLE_RATE / 2);
  }
}

// A long sound is decoded in parts at once (three here): joined, they are sample for sample what
// the mixer decodes in one go, also at the lowest bit rate that still carries lame's gapless tag
// (a frame's data then begins frames back, in the bit reservoir) and in VBR. Without the tag
// (its length only guessed; lame writes none below 64 kbit/s) it is decoded whole, the same.
TEST_F(BankDecoderTest, ALongSoundDecodedInPartsIsTheMixersDecodingExactly) {
  if (!have_lame()) GTEST_SKIP() << "lame is needed to make MP3 files";
  // A rising tone on the left, noise on the right: no two MPEG frames alike.
  constexpr int FRAMES = 30 * SAMPLE_RATE;
  testing::Pcm pcm;
  pcm.channels = 2;
  pcm.samples.resize(2 * FRAMES);
  std::uint32_t noise = 1;
  for (int f = 0; f < FRAMES; ++f) {
    const double t = static_cast<double>(f) / SAMPLE_RATE;
    pcm.samples[2 * f] = static_cast<std::int16_t>(
        std::lround(12000.0 * std::sin(2.0 * std::numbers::pi * (200.0 + 150.0 * t) * t)));
    noise = noise * 1664525u + 1013904223u;
    pcm.samples[2 * f + 1] = static_cast<std::int16_t>(static_cast<std::int32_t>(noise >> 16) / 4 - 8192);
  }
  const fs::path source = wav("long.wav", pcm);
  for (const char* options : {"-b 64", "-b 128", "-V 6", "-b 32", "-b 128 -t"}) {
    const fs::path file = _dir.path() / (std::string("long ") + options + ".mp3");
    const std::string command =
        std::string("lame --quiet --resample 44.1 ") + options + " '" + source.string() + "' '" + file.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    ASSERT_TRUE(decodes_unconverted(file)) << options;
    const std::vector<std::int16_t> expected = mixer_pcm(file);
    ASSERT_GE(expected.size(), 2u * FRAMES) << options;
    const std::vector<std::int16_t> decoded = decode_device_format(file);
    ASSERT_EQ(decoded.size(), expected.size()) << options;
    std::size_t differing = 0;
    for (std::size_t i = 0; i < decoded.size(); ++i) differing += decoded[i] != expected[i];
    EXPECT_EQ(differing, 0u) << options;
  }
}

// The largest file (the menu music, the first sound the player hears) is decoded at the
// game's own priority, every other one below it, with one helper or several.
TEST_F(BankDecoderTest, OnlyTheLargestFileIsDecodedAtTheGamesOwnPriority) {
  const auto self = static_cast<id_t>(gettid());
  const int own = getpriority(PRIO_PROCESS, self);
  const std::vector<fs::path> files{wav("short.wav", stereo_tones(441)),
                                    wav("largest.wav", stereo_tones(44100)),
                                    wav("middle.wav", stereo_tones(4410))};
  for (unsigned threads : {1U, 3U}) {
    std::mutex mutex;
    std::map<std::string, int> nice;  // by file name: the decoding thread's priority
    BankLoader loader(files, threads, nullptr, [&](const fs::path& file) {
      const int value = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
      std::lock_guard lock(mutex);
      nice[file.filename().string()] = value;
      return BankClip{{0, 0}, 2};
    });
    loader.wait();
    const int lowered = std::min(own + DECODE_NICE_STEP, MAX_NICE);
    EXPECT_EQ(nice["largest.wav"], own) << threads << " threads";
    EXPECT_EQ(nice["middle.wav"], lowered) << threads << " threads";
    EXPECT_EQ(nice["short.wav"], lowered) << threads << " threads";
  }
  EXPECT_EQ(getpriority(PRIO_PROCESS, self), own);  // the caller's own thread is left alone
}

// Only a 16-bit stereo MP3 at the device's rate comes from libmpg123 as the bank holds it (the
// browser edition decodes those files itself and gets the bank's samples); every other file is
// converted on the way in.
TEST_F(BankDecoderTest, OnlyAStereoMp3AtTheDevicesRateDecodesUnconverted) {
  EXPECT_FALSE(decodes_unconverted(wav("stereo.wav", stereo_tones(4410))));
  EXPECT_FALSE(decodes_unconverted(_dir.path() / "missing.mp3"));
  if (!have_lame()) GTEST_SKIP() << "lame is needed to make MP3 files";
  EXPECT_TRUE(decodes_unconverted(mp3("stereo", stereo_tones(4410))));
  EXPECT_FALSE(decodes_unconverted(mp3("mono", stereo_tones(4410, 1))));
  EXPECT_FALSE(decodes_unconverted(mp3("slow", stereo_tones(8820), "22.05")));
}

// Decoding needs no audio device and no mixer: with SDL's audio shut, the same samples.
TEST_F(BankDecoderTest, DecodingNeedsNoAudioDevice) {
  const fs::path file = mp3_or_wav("any");
  const BankClip with_mixer = decode_sound_file(file);
  Mix_CloseAudio();
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  ASSERT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
  EXPECT_EQ(decode_bank({file, file}, 2)[1].samples, with_mixer.samples);
  EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);  // and it opened none
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
  ASSERT_EQ(Mix_OpenAudioDevice(SAMPLE_RATE, AUDIO_S16SYS, 2, 512, nullptr, 0), 0);
}

TEST_F(BankDecoderTest, ClipsComeBackInTheOrderGivenWhateverTheThreads) {
  std::vector<fs::path> files;
  for (int i = 1; i <= 4; ++i) {
    files.push_back(wav("short" + std::to_string(i) + ".wav", stereo_tones(1000 * i, 1 + i % 2)));
    if (have_lame()) files.push_back(mp3("long" + std::to_string(i), stereo_tones(20000 * i)));
  }
  std::vector<StereoClip> expected;
  for (const fs::path& file : files) expected.push_back(mixer_decoding(file));
  for (const unsigned threads : {1U, 2U, 3U, 8U}) {
    const std::vector<BankClip> clips = decode_bank(files, threads);
    ASSERT_EQ(clips.size(), files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
      EXPECT_EQ(to_stereo_float(clips[i]).samples, expected[i].samples)
          << files[i] << ", " << threads << " threads";
    }
  }
  EXPECT_GE(decode_threads(), 1U);
  EXPECT_LE(decode_threads(), MAX_DECODE_THREADS);
}

std::string error_of(const std::vector<fs::path>& files, unsigned threads) {
  try {
    decode_bank(files, threads);
  } catch (const SoundFileError& error) {
    return error.what();
  }
  return "no error";
}

TEST_F(BankDecoderTest, TheFirstBadFileInTheOrderGivenIsReported) {
  const fs::path good = wav("good.wav", stereo_tones(44100));
  const fs::path text = _dir.path() / "text.mp3";
  std::ofstream(text) << "this is not a sound at all, just text";
  // Begins like an MPEG frame header, then nothing that decodes.
  const fs::path fake = _dir.path() / "fake.mp3";
  std::ofstream(fake, std::ios::binary) << "\xFF\xFB\x90\x00" << std::string(4000, 'x');
  const fs::path missing = _dir.path() / "missing.mp3";
  const fs::path empty = wav("empty.wav", testing::Pcm{2, {}});

  for (const unsigned threads : {1U, 4U}) {
    // A missing file is found before anything is decoded, wherever it is in the list.
    const std::string gone = error_of({good, text, missing}, threads);
    EXPECT_NE(gone.find("sound file missing: " + missing.string()), std::string::npos) << gone;
    const std::string undecodable = error_of({good, text, fake}, threads);
    EXPECT_NE(undecodable.find("cannot decode sound file " + text.string()), std::string::npos)
        << undecodable;
    const std::string fake_first = error_of({fake, good, text}, threads);
    EXPECT_NE(fake_first.find(fake.string()), std::string::npos) << fake_first;
    const std::string silent = error_of({good, empty}, threads);
    EXPECT_NE(silent.find(empty.string()), std::string::npos) << silent;
  }
  EXPECT_EQ(error_of({good}, 2), "no error");
}

// What `check` says of the file: its SoundFileError's words, or "no error".
std::string refusal(void (*check)(const fs::path&), const fs::path& file) {
  try {
    check(file);
  } catch (const SoundFileError& error) {
    return error.what();
  }
  return "no error";
}

std::string bounds_error(const fs::path& file) { return refusal(check_sound_file_bounds, file); }

TEST_F(BankDecoderTest, FilesTooLargeOrTooLongAreRefusedBeforeTheyAreDecoded) {
  constexpr std::uint32_t RATE = 8000;
  const std::uint32_t limit = MAX_SOUND_SECONDS * RATE;
  // Larger than the bound, and sparse: a file this big (8 GiB) would never finish decoding.
  const fs::path huge = mp3_or_wav("huge");
  fs::resize_file(huge, 8ULL << 30);
  const fs::path just_over = wav("just_over.wav", stereo_tones(1));
  fs::resize_file(just_over, MAX_SOUND_FILE_BYTES + 1);
  const fs::path long_wav = _dir.path() / "long.wav";
  write_8bit_wav(long_wav, RATE, limit + 1);
  // A header that promises two minutes and a bit, over a file cut short.
  const fs::path cut_wav = _dir.path() / "cut.wav";
  write_8bit_wav(cut_wav, RATE, limit + RATE);
  fs::resize_file(cut_wav, 4000);
  struct Case {
    fs::path file;
    const char* error;
  };
  std::vector<Case> cases{{huge, "sound file too large (8589934592 bytes"},
                          {just_over, "sound file too large (16777217 bytes"},
                          {long_wav, "sound file too long (more than 120 s)"},
                          {cut_wav, "sound file too long (more than 120 s)"}};
  if (have_lame()) {
    // 121 s at a low bit rate: half a megabyte, with the encoder's tag (an exact length) and
    // without it (a length estimated from the file size).
    const testing::Pcm long_pcm = stereo_tones(121 * SAMPLE_RATE, 1);
    const fs::path source = wav("long_source.wav", long_pcm);
    for (const char* tag : {"", "-t"}) {
      const fs::path file = _dir.path() / (std::string("long") + tag + ".mp3");
      const std::string command = std::string("lame --quiet -b 32 ") + tag + " '" +
                                  source.string() + "' '" + file.string() + "'";
      ASSERT_EQ(std::system(command.c_str()), 0) << command;
      cases.push_back({file, "sound file too long (more than 120 s)"});
    }
  }
  for (const Case& c : cases) {
    const std::string expected = std::string(c.error);
    EXPECT_NE(bounds_error(c.file).find(expected), std::string::npos) << c.file;
    EXPECT_NE(bounds_error(c.file).find(c.file.string()), std::string::npos) << c.file;
    // The whole bank is refused, naming the file.
    const std::string bank = error_of({wav("good.wav", stereo_tones(100)), c.file}, 2);
    EXPECT_NE(bank.find(expected), std::string::npos) << bank;
    EXPECT_NE(bank.find(c.file.string()), std::string::npos) << bank;
  }
}

// Only regular files are read: a link to a device that never ends (/dev/urandom, /dev/zero), a
// pipe with no writer and a folder are refused at once, naming the file, before any is read.
TEST_F(BankDecoderTest, AnythingButARegularFileIsRefusedWithoutReadingIt) {
  const fs::path urandom = _dir.path() / "swing_putt.mp3";
  fs::create_symlink("/dev/urandom", urandom);
  const fs::path zero = _dir.path() / "ball_flight.mp3";
  fs::create_symlink("/dev/zero", zero);
  const fs::path pipe = _dir.path() / "applause.mp3";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const fs::path folder = _dir.path() / "rain_ambience.mp3";
  fs::create_directory(folder);
  const fs::path good = wav("good.wav", stereo_tones(100));
  for (const fs::path& file : {urandom, zero, pipe, folder}) {
    EXPECT_NE(bounds_error(file).find("sound file is not a regular file: " + file.string()), std::string::npos)
        << file;
    const std::string bank = error_of({good, file}, 2);
    EXPECT_NE(bank.find("not a regular file: " + file.string()), std::string::npos) << bank;
  }
  // A link to a regular file is read as that file.
  const fs::path link = _dir.path() / "link.wav";
  fs::create_symlink(good, link);
  EXPECT_EQ(bounds_error(link), "no error");
}

TEST_F(BankDecoderTest, ASoundOfExactlyTheLongestLengthIsKept) {
  const fs::path file = _dir.path() / "two_minutes.wav";
  write_8bit_wav(file, 8000, MAX_SOUND_SECONDS * 8000);
  EXPECT_EQ(bounds_error(file), "no error");
  // The mixer turns it into 44100 Hz frames: exactly the limit, so it is kept.
  EXPECT_EQ(decode_sound_file(file).frame_count(),
            static_cast<std::size_t>(MAX_SOUND_SECONDS) * SAMPLE_RATE);
}

}  // namespace
}  // namespace brivelo

namespace brivelo {
namespace {

// A held sound's start is checked with the first block only: what decoding would refuse at
// once is refused, what decodes is passed.
TEST_F(BankDecoderTest, TheStartOfAFileIsCheckedAsItsDecodingWouldFindIt) {
  const fs::path good = mp3_or_wav("good");
  const fs::path good_wav = wav("good.wav", stereo_tones(4410));
  const fs::path text = _dir.path() / "text.mp3";
  std::ofstream(text) << "this is not a sound at all, just text";
  const fs::path fake = _dir.path() / "fake.mp3";
  std::ofstream(fake, std::ios::binary) << "\xFF\xFB\x90\x00" << std::string(4000, 'x');
  const fs::path empty_file = _dir.path() / "empty.mp3";
  std::ofstream{empty_file};
  const fs::path silent = wav("silent.wav", testing::Pcm{2, {}});
  struct Case {
    const fs::path& file;
    const char* error;  // nullptr: passes
  };
  const Case cases[] = {
      {good, nullptr},
      {good_wav, nullptr},
      {text, "cannot decode sound file "},
      {fake, "cannot decode sound file "},
      {empty_file, "cannot decode sound file "},
      {silent, "sound file holds no audio: "},
  };
  for (const Case& c : cases) {
    const std::string got = refusal(check_sound_file_start, c.file);
    if (c.error == nullptr) {
      EXPECT_EQ(got, "no error") << c.file;
    } else {
      EXPECT_NE(got.find(std::string(c.error) + c.file.string()), std::string::npos) << got;
      // decoding the whole file says the same
      try {
        decode_sound_file(c.file);
        ADD_FAILURE() << "decoded " << c.file;
      } catch (const SoundFileError& whole) {
        EXPECT_EQ(std::string(whole.what()).substr(0, std::strlen(c.error)), c.error) << c.file;
      }
    }
  }
}

// Held files wait for release_held(): meanwhile only their starts are checked, and one that
// fails is handed over at once with its error and never decoded.
TEST_F(BankDecoderTest, HeldFilesAreCheckedAtOnceAndDecodedOnlyOnceReleased) {
  const fs::path menu = wav("menu.wav", stereo_tones(4410));
  const fs::path round = wav("round.wav", stereo_tones(2205));
  const fs::path broken = _dir.path() / "broken.mp3";
  std::ofstream(broken) << "this is not a sound at all, just text";
  std::mutex mutex;
  std::vector<std::string> decoded;
  BankLoader loader({menu, round, broken}, 2, nullptr,
                    [&](const fs::path& file) {
                      {
                        std::lock_guard lock(mutex);
                        decoded.push_back(file.filename().string());
                      }
                      return decode_sound_file(file);
                    },
                    {false, true, true});
  std::vector<BankLoader::Decoded> done;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (done.size() < 2) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the menu's file and the broken one";
    for (auto& d : loader.take_decoded()) done.push_back(std::move(d));
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // nothing else comes meanwhile
  for (auto& d : loader.take_decoded()) done.push_back(std::move(d));
  ASSERT_EQ(done.size(), 2u);
  std::sort(done.begin(), done.end(), [](auto& a, auto& b) { return a.index < b.index; });
  EXPECT_EQ(done[0].index, 0u);
  EXPECT_FALSE(done[0].error);
  EXPECT_EQ(done[1].index, 2u);
  ASSERT_TRUE(done[1].error);
  EXPECT_FALSE(loader.finished());
  {
    std::lock_guard lock(mutex);
    EXPECT_EQ(decoded, std::vector<std::string>{"menu.wav"});
  }

  loader.release_held();
  loader.wait();
  EXPECT_TRUE(loader.finished());
  const std::vector<BankLoader::Decoded> rest = loader.take_decoded();
  ASSERT_EQ(rest.size(), 1u);
  EXPECT_EQ(rest[0].index, 1u);
  EXPECT_GT(rest[0].clip.frame_count(), 0u);
  std::lock_guard lock(mutex);
  EXPECT_EQ(decoded, (std::vector<std::string>{"menu.wav", "round.wav"}));  // never the broken one
}

// wait() begins what is held: it never waits for a release that would not come.
TEST_F(BankDecoderTest, WaitingForEveryFileReleasesTheHeldOnes) {
  const fs::path menu = wav("menu.wav", stereo_tones(4410));
  const fs::path round = wav("round.wav", stereo_tones(2205));
  BankLoader loader({menu, round}, 1, nullptr, nullptr, {false, true});
  loader.wait();
  EXPECT_EQ(loader.take_decoded().size(), 2u);
}

}  // namespace
}  // namespace brivelo
