// The fallback: no speech service answers, so Speech speaks through espeak-ng. There is no sound
// card here, so ALSA's default device is replaced by its null device (a private ~/.asoundrc);
// espeak-ng then plays for real into nothing, and reports each word and each message's end as
// it plays them, which is what these tests listen to.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "speech/espeak_output.h"
#include "speech/speech.h"

namespace brivelo {
namespace {

class Heard {
 public:
  EspeakListener listener() {
    return [this](const EspeakEvent& e) {
      std::lock_guard lock(_mutex);
      _events.push_back(e);
      _changed.notify_all();
    };
  }
  // Waits (generously: the machine is shared) until the message has ended; false on timeout.
  bool wait_ended(int message) {
    std::unique_lock lock(_mutex);
    return _changed.wait_for(lock, std::chrono::seconds(30), [&] {
      for (const auto& e : _events) {
        if (e.message == message && e.kind == EspeakEvent::Kind::ended) return true;
      }
      return false;
    });
  }
  std::vector<EspeakEvent> events() {
    std::lock_guard lock(_mutex);
    return _events;
  }
  int words(int message) {
    int n = 0;
    for (const auto& e : events()) n += e.message == message && e.kind == EspeakEvent::Kind::word;
    return n;
  }

 private:
  std::mutex _mutex;
  std::condition_variable _changed;
  std::vector<EspeakEvent> _events;
};

class SpeechEspeakTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    home = std::filesystem::temp_directory_path() / ("brivelo-espeak-" + std::to_string(getpid()));
    std::filesystem::create_directories(home);
    std::ofstream(home / ".asoundrc") << "pcm.!default { type null }\nctl.!default { type hw card 0 }\n";
    setenv("HOME", home.c_str(), 1);
    setenv("PULSE_SERVER", "unix:/nonexistent/brivelo/pulse", 1);
    // No speech service: a socket that does not exist, and autospawn that fails at once.
    setenv("SPEECHD_ADDRESS", "unix_socket:/nonexistent/brivelo/speechd.sock", 1);
    setenv("SPEECHD_CMD", "/bin/false", 1);
  }
  static void TearDownTestSuite() { std::filesystem::remove_all(home); }
  static inline std::filesystem::path home;

  SpeechOptions helper_options() {
    SpeechOptions options;
    options.espeak_listener = heard.listener();
    options.espeak_helper = BRIVELO_ESPEAK_HELPER;
    return options;
  }

  Heard heard;
};

TEST_F(SpeechEspeakTest, FallsBackToEspeakAndSpeaksQueuedMessagesWholeAndInOrder) {
  Speech speech(helper_options());
  ASSERT_EQ(speech.backend(), SpeechBackendKind::espeak);
  speech.speak("", true);  // ignored: never reaches espeak-ng, so the next one is message 1
  speech.speak("¡Hola! ¿Qué tal?");
  speech.speak("Segundo mensaje con cinco palabras");
  ASSERT_TRUE(heard.wait_ended(2));
  ASSERT_TRUE(heard.wait_ended(1));
  EXPECT_EQ(heard.words(1), 3);
  EXPECT_EQ(heard.words(2), 5);
  int last = 0;
  for (const auto& e : heard.events()) {
    EXPECT_GE(e.message, last) << "message " << e.message << " after " << last;
    EXPECT_GE(e.message, 1);
    EXPECT_LE(e.message, 2);
    last = e.message;
  }
}

TEST_F(SpeechEspeakTest, AnInterruptingMessageIsPlayedAfterNothingOfTheCutOnes) {
  Speech speech(helper_options());
  ASSERT_EQ(speech.backend(), SpeechBackendKind::espeak);
  std::string help;
  for (int i = 0; i < 12; ++i) help += "Pulsa espacio para empezar el golpe y otra vez para fijarlo. ";
  // Each handed to espeak-ng before the next, so that they are messages 1, 2 and 3 there.
  speech.speak(help, true);
  ASSERT_TRUE(speech.wait_idle(std::chrono::seconds(30)));
  speech.speak("Logro en cola.");
  ASSERT_TRUE(speech.wait_idle(std::chrono::seconds(30)));
  speech.speak("Hierro siete, ciento cuarenta metros.", true);
  ASSERT_TRUE(heard.wait_ended(3));
  EXPECT_EQ(heard.words(3), 5);
  bool third_began = false;
  for (const auto& e : heard.events()) {
    if (e.message == 3) third_began = true;
    if (third_began) {
      EXPECT_EQ(e.message, 3) << "a cut-off message went on after the interrupt";
    }
  }
}

// The game's own pattern, hammered: texts of every length (with the Spanish plurals that make
// espeak-ng 1.51 scan past a word's end), most cutting off the one before, some queued, handed
// over faster than they can be spoken, as Speech's worker hands them. Every text ends exactly
// once, the last one is heard whole and alone, and nothing crashes (also run under
// AddressSanitizer).
TEST_F(SpeechEspeakTest, ManyInterruptingAndQueuedTextsEachEndOnceAndTheLastIsHeardWhole) {
  EspeakOutput out(heard.listener());
  const std::vector<std::string> texts = {
      "Modo práctica",
      "Menú principal. Usa flecha arriba y flecha abajo para moverte, y Enter o espacio para "
      "elegir. Jugar una ronda nueva",
      "Modo práctica. Golpea la bola las veces que quieras: no cuenta para el puntaje ni se "
      "guarda en el historial. Palo: Driver.",
      "Hoyo 3, par 4. Golpes en este hoyo: 2. Quedan 140 metros.",
      "¡Logro desbloqueado! Tres golpes seguidos en la calle.",
      "¿Seguro?",
  };
  std::mt19937 random(20261215);  // fixed seed: the same sequence on every run
  constexpr int TEXTS = 400;
  for (int i = 0; i < TEXTS; ++i) {
    std::string text = texts[random() % texts.size()];
    for (int copies = static_cast<int>(random() % 4); copies > 0; --copies) text += " " + text;
    out.say(text, random() % 4 != 0);
    if (random() % 8 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(random() % 30));
  }
  const int last = TEXTS + 1;
  out.say("Hierro siete, ciento cuarenta metros.", true);
  ASSERT_TRUE(heard.wait_ended(last));
  EXPECT_EQ(heard.words(last), 5);
  std::vector<int> ends(last + 1, 0);
  bool last_began = false;
  for (const auto& e : heard.events()) {
    ASSERT_GE(e.message, 1);
    ASSERT_LE(e.message, last);
    if (e.kind == EspeakEvent::Kind::ended) ++ends[e.message];
    if (e.message == last) last_began = true;
    if (last_began) {
      EXPECT_EQ(e.message, last) << "a cut-off text went on after the last began";
    }
  }
  for (int message = 1; message <= last; ++message) {
    EXPECT_EQ(ends[message], 1) << "text " << message << " ended " << ends[message] << " times";
  }
}

TEST_F(SpeechEspeakTest, WithNeitherOutputTheErrorNamesBothFailures) {
  SpeechOptions options;
  options.espeak_helper = "/nonexistent/brivelo/brivelo-espeak";  // no synthesiser to start
  try {
    Speech speech(options);
    FAIL() << "built a Speech through " << backend_name(speech.backend());
  } catch (const SpeechSetupError& e) {
    const std::string why = e.what();
    EXPECT_NE(why.find("speech-dispatcher"), std::string::npos) << why;
    EXPECT_NE(why.find("/nonexistent/brivelo/speechd.sock"), std::string::npos) << why;
    EXPECT_NE(why.find("espeak-ng"), std::string::npos) << why;
  }
}

}  // namespace
}  // namespace brivelo
