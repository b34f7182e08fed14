// Who speaks each text: the screen reader while it runs, the game's own voice otherwise.
#include "speech/voice_choice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brivelo {
namespace {

struct Said {
  std::string text;
  bool interrupt;
  bool operator==(const Said&) const = default;
};

// Stands in for either voice; with one as reader and one as own, comparing the two logs shows
// where each call went.
class RecordingVoice final : public SpeechOut {
 public:
  void speak(const std::string& text, bool interrupt) override { said.push_back({text, interrupt}); }
  void set_voice_rate(int rate) override { rates.push_back(rate); }
  void set_voice_volume(int volume) override { volumes.push_back(volume); }
  std::vector<Said> said;
  std::vector<int> rates, volumes;
};

using namespace std::chrono_literals;

// A clock the test moves.
struct TestClock {
  std::chrono::steady_clock::time_point t{};
  // The returned function reads t through this object, so the TestClock must outlive the
  // VoiceChoice that holds it.
  VoiceChoice::Clock fn() {
    return [this] { return t; };
  }
};

TEST(VoiceChoice, EachTextGoesWholeToTheOneThatSpeaksAtItsTime) {
  RecordingVoice reader, own;
  bool running = true;
  TestClock clock;
  // running is captured by reference: flipping it changes what the next speak() finds.
  VoiceChoice choice(reader, own, [&] { return running; }, clock.fn());
  choice.speak("Menú principal.", true);
  choice.speak("Logro desbloqueado.", false);
  // Far past the 800 ms of LOSS_NOTICE, so both texts, though still remembered, are too old to
  // repeat.
  clock.t += 10s;
  running = false;  // Orca killed long after it spoke: nothing is said again
  choice.speak("Jugar una ronda nueva", true);
  // Dropped before the reader is even looked for, so its interrupt flag cuts nothing off.
  choice.speak("", true);
  running = true;  // Orca back
  choice.speak("Salir", true);
  EXPECT_EQ(reader.said, (std::vector<Said>{{"Menú principal.", true},
                                            {"Logro desbloqueado.", false},
                                            {"Salir", true}}));
  EXPECT_EQ(own.said, (std::vector<Said>{{"Jugar una ronda nueva", true}}));
}

TEST(VoiceChoice, TextsHandedToAReaderJustBeforeItWasFoundGoneAreSaidAgainByTheOwnVoice) {
  RecordingVoice reader, own;
  bool running = true;
  TestClock clock;
  VoiceChoice choice(reader, own, [&] { return running; }, clock.fn());
  choice.speak("Viejo.", true);
  // One millisecond past the window, 801 ms in all: the next speak() prunes this text, and its
  // interrupt would forget it anyway.
  clock.t += VoiceChoice::LOSS_NOTICE + 1ms;
  choice.speak("Hoyo 1, par 4.", true);  // Orca dies now, unnoticed yet
  clock.t += 100ms;
  choice.speak("Logro desbloqueado.", false);
  // The two remembered texts are now 400 ms and 300 ms old, both inside the window.
  clock.t += 300ms;
  running = false;
  choice.reader_lost();  // the watch tells
  choice.reader_lost();  // told twice: said once
  // speak() calls reader_lost() once more, but the list is already empty, so only the new text is
  // added.
  choice.speak("Modo práctica", true);
  EXPECT_EQ(own.said, (std::vector<Said>{{"Hoyo 1, par 4.", true},
                                         {"Logro desbloqueado.", false},
                                         {"Modo práctica", true}}));
}

TEST(VoiceChoice, AReaderFoundGoneFirstBySpeakIsCaughtUpBeforeTheNewText) {
  RecordingVoice reader, own;
  bool running = true;
  TestClock clock;
  VoiceChoice choice(reader, own, [&] { return running; }, clock.fn());
  choice.speak("Controles", false);
  choice.speak("Logros", true);  // an interrupt: what came before it is past
  clock.t += 200ms;
  running = false;
  // No reader_lost() call here: speak() makes it itself, which puts the 200 ms old text ahead of
  // the new one.
  choice.speak("Salir", true);
  EXPECT_EQ(own.said, (std::vector<Said>{{"Logros", true}, {"Salir", true}}));
}

TEST(VoiceChoice, TellsWhetherTheScreenReaderSpeaksAndKeepsTheVoiceSettingsForItsOwnVoice) {
  RecordingVoice reader, own;
  bool running = true;
  // The real clock will do, since no text is spoken and no age is measured.
  VoiceChoice choice(reader, own, [&] { return running; });
  EXPECT_TRUE(choice.screen_reader_speaks());
  choice.set_voice_rate(40);
  choice.set_voice_volume(-20);
  running = false;
  EXPECT_FALSE(choice.screen_reader_speaks());
  // Both settings were made while the reader ran, and still went to the own voice alone.
  EXPECT_EQ(own.rates, std::vector<int>{40});
  EXPECT_EQ(own.volumes, std::vector<int>{-20});
  EXPECT_TRUE(reader.rates.empty());
  EXPECT_TRUE(reader.volumes.empty());
}

}  // namespace
}  // namespace brivelo
