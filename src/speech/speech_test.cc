#include "speech/speech.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "speech/dispatcher_output.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
// libspeechd 0.11.4 leaks the text of a failed autospawn (about 100 bytes, once per failed
// connection); that is its own, not ours.
using LibspeechdLeaks = __lsan::ScopedDisabler;
#else
struct LibspeechdLeaks {};
#endif

namespace brivelo {
namespace {

struct Said {
  std::string text;
  bool interrupt;
  bool operator==(const Said&) const = default;
};

// Records what reaches the output (on Speech's worker thread); can be told to fail next time.
class RecordingBackend : public SpeechBackend {
 public:
  explicit RecordingBackend(std::vector<Said>* log) : _log(log) {}
  void say(const std::string& text, bool interrupt) override {
    if (fail_next) {
      fail_next = false;
      throw std::runtime_error("output broke");
    }
    _log->push_back({text, interrupt});
  }
  bool fail_next = false;

 private:
  std::vector<Said>* _log;
};

class SpeechTest : public ::testing::Test {
 protected:
  SpeechTest() {
    auto out = std::make_unique<RecordingBackend>(&said);
    backend = out.get();
    speech = std::make_unique<Speech>(std::move(out), SpeechBackendKind::espeak);
  }
  // What the output got once everything spoken so far reached it.
  const std::vector<Said>& heard() {
    EXPECT_TRUE(speech->wait_idle(std::chrono::seconds(30)));
    return said;
  }
  std::vector<Said> said;
  RecordingBackend* backend;
  std::unique_ptr<Speech> speech;
};

TEST_F(SpeechTest, EmptyTextNeverReachesTheOutputEvenWithInterrupt) {
  speech->speak("Uno");
  speech->speak("", true);
  speech->speak("");
  EXPECT_EQ(heard(), (std::vector<Said>{{"Uno", false}}));
}

TEST_F(SpeechTest, TextsAndFlagsReachTheOutputWholeAndInOrder) {
  std::string long_text;
  while (long_text.size() < 900) long_text += "¡Bien! ¿Seguís? Año, pingüino, ñandú, camión. ";
  const std::vector<Said> cases = {
      {"Hoyo 1. Par 4. 350 metros.", true},
      {"¡Logro desbloqueado: Águila!", false},
      {long_text, true},
      {"¿Qué palo? Hierro 7 — «corto»\nSiguiente línea", false},
  };
  for (const auto& c : cases) {
    speech->speak(c.text, c.interrupt);
    // One at a time: an interrupt would otherwise drop the texts still waiting for the worker.
    ASSERT_TRUE(speech->wait_idle(std::chrono::seconds(30)));
  }
  EXPECT_EQ(heard(), cases);
}

TEST_F(SpeechTest, InterruptDefaultsToFalse) {
  speech->speak("Cola");
  ASSERT_EQ(heard().size(), 1u);
  EXPECT_FALSE(said[0].interrupt);
}

TEST_F(SpeechTest, AFailingOutputLosesOnlyThatMessage) {
  backend->fail_next = true;
  EXPECT_NO_THROW(speech->speak("Perdido", true));
  ASSERT_TRUE(speech->wait_idle(std::chrono::seconds(30)));
  speech->speak("Oído", true);
  EXPECT_EQ(heard(), (std::vector<Said>{{"Oído", true}}));
}

TEST_F(SpeechTest, ReportsTheChosenBackend) {
  EXPECT_EQ(speech->backend(), SpeechBackendKind::espeak);
  EXPECT_STREQ(backend_name(speech->backend()), "espeak-ng");
  EXPECT_STREQ(backend_name(SpeechBackendKind::speech_dispatcher), "speech-dispatcher");
}

// No daemon involved: the connection fails before any is reached.
class DispatcherSetupTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    setenv("SPEECHD_CMD", "/bin/false", 1);  // autospawn fails at once, starts nothing
    setenv("SPEECHD_ADDRESS", GetParam(), 1);
  }
  void TearDown() override {
    unsetenv("SPEECHD_ADDRESS");
    unsetenv("SPEECHD_CMD");
  }
};

TEST_P(DispatcherSetupTest, UnreachableServiceThrowsSetupErrorSayingWhy) {
  [[maybe_unused]] LibspeechdLeaks ignored;
  try {
    DispatcherOutput out;
    FAIL() << "connected to " << GetParam();
  } catch (const SpeechSetupError& e) {
    const std::string why = e.what();
    EXPECT_NE(why.find("speech-dispatcher"), std::string::npos) << why;
    EXPECT_GT(why.size(), std::string("speech-dispatcher: ").size()) << why;
  }
}

INSTANTIATE_TEST_SUITE_P(Addresses, DispatcherSetupTest,
                         ::testing::Values("unix_socket:/nonexistent/brivelo/speechd.sock",
                                           "carrier_pigeon:somewhere"));

}  // namespace
}  // namespace brivelo
