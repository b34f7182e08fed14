// The espeak-ng fallback as the game runs it: in the brivelo-espeak helper process. No speech
// service answers here, and there is no sound card: ALSA's default device is a file (a private
// ~/.asoundrc), so the tests hear exactly what the player would, and espeak-ng's reports tell
// which words were played. This test binary does not link libespeak-ng; it is also run under
// valgrind (fallback_valgrind_test.sh) to show that the game's process never runs its code.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "speech/espeak_process.h"
#include "speech/speech.h"

namespace brivelo {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class Heard {
 public:
  EspeakListener listener() {
    return [this](const EspeakEvent& e) {
      std::lock_guard lock(_mutex);
      _events.push_back({e, Clock::now()});
      _changed.notify_all();
    };
  }
  // Waits (generously: the machine is shared) until the message has ended; false on timeout.
  bool wait_ended(int message) { return wait(message, EspeakEvent::Kind::ended); }
  bool wait_word(int message) { return wait(message, EspeakEvent::Kind::word); }
  int words(int message) {
    std::lock_guard lock(_mutex);
    int n = 0;
    for (const auto& [e, at] : _events) n += e.message == message && e.kind == EspeakEvent::Kind::word;
    return n;
  }
  Clock::time_point first_word_at(int message) {
    std::lock_guard lock(_mutex);
    for (const auto& [e, at] : _events) {
      if (e.message == message && e.kind == EspeakEvent::Kind::word) return at;
    }
    return {};
  }

 private:
  bool wait(int message, EspeakEvent::Kind kind) {
    std::unique_lock lock(_mutex);
    return _changed.wait_for(lock, 30s, [&] {
      for (const auto& [e, at] : _events) {
        if (e.message == message && e.kind == kind) return true;
      }
      return false;
    });
  }
  std::mutex _mutex;
  std::condition_variable _changed;
  std::vector<std::pair<EspeakEvent, Clock::time_point>> _events;
};

class SpeechFallbackTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    home = std::filesystem::temp_directory_path() / ("brivelo-fallback-" + std::to_string(getpid()));
    std::filesystem::create_directories(home);
    capture = home / "heard.raw";
    // Each text opens the device anew, and the file plugin starts the file again: after a
    // text has ended, the file holds exactly that text's sound (16-bit mono).
    std::ofstream(home / ".asoundrc")
        << "pcm.!default { type file slave.pcm \"null\" file \"" << capture.string()
        << "\" format \"raw\" }\n";
    setenv("HOME", home.c_str(), 1);
    setenv("PULSE_SERVER", "unix:/nonexistent/brivelo/pulse", 1);
    setenv("SPEECHD_ADDRESS", "unix_socket:/nonexistent/brivelo/speechd.sock", 1);
    setenv("SPEECHD_CMD", "/bin/false", 1);
  }
  static void TearDownTestSuite() { std::filesystem::remove_all(home); }
  static inline std::filesystem::path home, capture;

  static SpeechOptions options(Heard& heard) {
    SpeechOptions o;
    o.espeak_listener = heard.listener();
    o.espeak_helper = BRIVELO_ESPEAK_HELPER;
    return o;
  }

  // The samples of the last text played.
  static std::vector<int16_t> heard_sound() {
    std::ifstream in(capture, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
  }

  Heard heard;
};

// The helper processes of this test process (their comm is the helper's name).
std::vector<pid_t> helpers() {
  std::vector<pid_t> found;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream children(task.path() / "children");
    for (pid_t pid; children >> pid;) {
      std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
      std::string name;
      std::getline(comm, name);
      if (name == "brivelo-espeak") found.push_back(pid);
    }
  }
  return found;
}

bool maps_libespeak() {
  std::ifstream maps("/proc/self/maps");
  const std::string all((std::istreambuf_iterator<char>(maps)), std::istreambuf_iterator<char>());
  return all.find("libespeak-ng") != std::string::npos;
}

// The game's own pattern with the texts that make libespeak-ng 1.51 read past a word's end
// (clause-final plurals): all spoken whole, through a helper, and the library never enters
// this process.
TEST_F(SpeechFallbackTest, SpanishPluralsAreSpokenWholeByTheHelperAndNeverInThisProcess) {
  Speech speech(options(heard));
  ASSERT_EQ(speech.route(), SpeechRoute::fallback);
  ASSERT_EQ(helpers().size(), 1u);
  const std::vector<std::pair<std::string, int>> texts = {
      {"Golpes", 1},
      {"Tres golpes seguidos en la calle.", 6},
      {"Repetí las veces que quieras.", 5},
      {"Hoyo 3, par 4. Golpes en este hoyo: 2. Quedan 140 metros.", 13},
  };
  int message = 0;
  for (const auto& [text, words] : texts) {
    speech.speak(text);
    ++message;
    ASSERT_TRUE(heard.wait_ended(message)) << text;
    EXPECT_EQ(heard.words(message), words) << text;
  }
  EXPECT_FALSE(maps_libespeak()) << "libespeak-ng is loaded in the game's process";
}

// A synthesiser that crashes or is killed in the middle of a text: the game's process goes
// on, and the next text is spoken whole by a new helper.
TEST_F(SpeechFallbackTest, ASynthesiserThatDiesIsRestartedAndTheNextTextIsSpoken) {
  std::string help;
  for (int i = 0; i < 12; ++i) help += "Pulsa espacio para empezar el golpe y otra vez para fijarlo. ";
  EspeakProcess out(BRIVELO_ESPEAK_HELPER, heard.listener());
  int message = 0;
  for (int sig : {SIGKILL, SIGSEGV, SIGABRT, SIGTERM}) {
    out.say(help, true);
    ++message;
    ASSERT_TRUE(heard.wait_word(message)) << strsignal(sig);
    const pid_t dying = out.pid();
    ASSERT_GT(dying, 0);
    ASSERT_EQ(kill(dying, sig), 0);
    for (auto deadline = Clock::now() + 10s; out.pid() == dying && Clock::now() < deadline;) {
      std::this_thread::sleep_for(10ms);
    }
    ASSERT_EQ(out.pid(), 0) << "the killed helper was not noticed: " << strsignal(sig);
    const auto asked = Clock::now();
    out.say("Hierro siete, ciento cuarenta metros.", true);
    ++message;
    ASSERT_TRUE(heard.wait_ended(message)) << strsignal(sig);
    EXPECT_EQ(heard.words(message), 5) << strsignal(sig);
    EXPECT_GT(out.pid(), 0);
    EXPECT_NE(out.pid(), dying);
    std::cout << "[ measure ] after " << strsignal(sig) << ": first word of the next text in "
              << std::chrono::duration_cast<std::chrono::milliseconds>(heard.first_word_at(message) - asked).count()
              << " ms" << std::endl;
  }
  EXPECT_EQ(out.fault(), "");
}

// Process descriptors (pidfds) this process holds.
int open_pidfds() {
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    if (std::filesystem::read_symlink(entry.path(), error).string() == "anon_inode:[pidfd]") ++count;
  }
  return count;
}

// The helper is known by a descriptor of the process itself, never by its id alone: a signal
// meant for a helper that has already ended cannot reach a process that was given its id. One
// descriptor per helper, the old one closed when a new helper takes over and at the end.
TEST_F(SpeechFallbackTest, TheHelperIsTrackedByAProcessDescriptor) {
  const int before = open_pidfds();
  {
    EspeakProcess out(BRIVELO_ESPEAK_HELPER, heard.listener());
    EXPECT_EQ(open_pidfds(), before + 1);
    const pid_t first = out.pid();
    ASSERT_EQ(kill(first, SIGKILL), 0);
    for (auto deadline = Clock::now() + 10s; out.pid() == first && Clock::now() < deadline;) {
      std::this_thread::sleep_for(10ms);
    }
    out.say("Hola.", true);
    ASSERT_TRUE(heard.wait_ended(1));
    EXPECT_NE(out.pid(), first);
    EXPECT_EQ(open_pidfds(), before + 1) << "the ended helper's descriptor was not closed";
  }
  EXPECT_EQ(open_pidfds(), before);
}

TEST_F(SpeechFallbackTest, AHelperThatCannotStartIsASetupErrorSayingWhy) {
  try {
    EspeakProcess out("/nonexistent/brivelo/brivelo-espeak");
    FAIL() << "started a helper that does not exist";
  } catch (const SpeechSetupError& e) {
    const std::string why = e.what();
    EXPECT_NE(why.find("espeak-ng"), std::string::npos) << why;
    EXPECT_NE(why.find("/nonexistent/brivelo/brivelo-espeak"), std::string::npos) << why;
  }
}

// What the player hears of one text at a voice setting: its length (s) and loudness (RMS).
struct Listened {
  double seconds;
  double rms;
};

// Rate and volume as the player hears them: the same text at each setting, measured in the
// sound played. Faster is shorter, louder is stronger; 0 is espeak-ng's own default.
TEST_F(SpeechFallbackTest, TheVoiceRateAndVolumeChangeWhatThePlayerHears) {
  const std::string text = "Velocidad de voz: siete de diez. Volumen de voz: ocho de diez.";
  constexpr double SAMPLE_RATE = 22050;  // Hz, espeak-ng's Spanish voice
  auto listen = [&](std::optional<int> rate, std::optional<int> volume) {
    Heard h;
    Speech speech(options(h));
    if (rate) speech.set_voice_rate(*rate);
    if (volume) speech.set_voice_volume(*volume);
    speech.speak(text, true);
    EXPECT_TRUE(h.wait_ended(1));
    const std::vector<int16_t> samples = heard_sound();
    double sum = 0;
    for (int16_t s : samples) sum += double(s) * s;
    return Listened{samples.size() / SAMPLE_RATE, std::sqrt(sum / std::max<size_t>(samples.size(), 1))};
  };
  const Listened plain = listen(std::nullopt, std::nullopt);
  const Listened slow = listen(-100, std::nullopt);
  const Listened fast = listen(100, std::nullopt);
  const Listened quiet = listen(std::nullopt, -100);
  const Listened loud = listen(std::nullopt, 100);
  std::cout << "[ measure ] seconds: slow " << slow.seconds << ", default " << plain.seconds
            << ", fast " << fast.seconds << "; RMS: quiet " << quiet.rms << ", default "
            << plain.rms << ", loud " << loud.rms << std::endl;
  ASSERT_GT(plain.seconds, 1.0);
  // 80 and 450 words per minute against 175: at least half again as long, and half as long.
  EXPECT_GT(slow.seconds, 1.5 * plain.seconds);
  EXPECT_LT(fast.seconds, 0.6 * plain.seconds);
  // Amplitude 10 and 200 against 100.
  EXPECT_LT(quiet.rms, 0.3 * plain.rms);
  EXPECT_GT(loud.rms, 1.3 * plain.rms);
  EXPECT_GT(quiet.rms, 0.0);  // quiet, never silent
}

}  // namespace
}  // namespace brivelo
