// Speech against a real speech-dispatcher of the test's own (see testing/private_speechd.h):
// queuing, cutting off and surviving the daemon's death, heard through its logs.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <memory>
#include <string>

#include "speech/speech.h"
#include "speech/testing/private_speechd.h"

namespace brivelo {
namespace {

// Each message takes this long to "say": long enough that a message seen speaking is still
// speaking when the next calls arrive, even on a loaded machine.
constexpr double SECONDS_PER_MESSAGE = 2.0;

class SpeechDispatcherTest : public ::testing::Test {
 protected:
  SpeechDispatcherTest() : daemon(SECONDS_PER_MESSAGE) {}

  void SetUp() override {
    // The default disposition, as in a fresh game process: only Speech may change it.
    std::signal(SIGPIPE, SIG_DFL);
    daemon.start();
    daemon.apply_env();
    speech = std::make_unique<Speech>();
    ASSERT_EQ(speech->backend(), SpeechBackendKind::speech_dispatcher);
  }

  // Waits until the message with this text is in the given state.
  SaidList wait_until(const std::string& text, SaidState state) {
    return daemon.wait_for([&](const SaidList& said) {
      for (const auto& m : said) {
        if (m.text == text && m.state == state) return true;
      }
      return false;
    });
  }

  PrivateSpeechd daemon;
  std::unique_ptr<Speech> speech;
};

TEST_F(SpeechDispatcherTest, QueuedMessagesAreAllSpokenInOrder) {
  speech->speak("Hoyo en uno.", true);
  speech->speak("¡Logro desbloqueado!");
  speech->speak("¿Otro más? Sí: «Águila».");
  EXPECT_EQ(wait_until("¿Otro más? Sí: «Águila».", SaidState::completed),
            (SaidList{{"Hoyo en uno.", SaidState::completed},
                      {"¡Logro desbloqueado!", SaidState::completed},
                      {"¿Otro más? Sí: «Águila».", SaidState::completed}}));
}

TEST_F(SpeechDispatcherTest, AnInterruptCutsOffTheCurrentAndTheWaitingMessages) {
  speech->speak("Largo texto de ayuda que se está leyendo.", true);
  wait_until("Largo texto de ayuda que se está leyendo.", SaidState::speaking);
  speech->speak("Un logro en cola.");
  // Waiting in the daemon, not only in Speech's own queue (which an interrupt also clears).
  ASSERT_TRUE(speech->wait_idle(std::chrono::seconds(30)));
  speech->speak("Hierro 7.", true);
  EXPECT_EQ(wait_until("Hierro 7.", SaidState::completed),
            (SaidList{{"Largo texto de ayuda que se está leyendo.", SaidState::cut_off},
                      {"Un logro en cola.", SaidState::dropped},
                      {"Hierro 7.", SaidState::completed}}));
}

TEST_F(SpeechDispatcherTest, AnEmptyInterruptLeavesTheCurrentMessageSpeaking) {
  speech->speak("Resumen de la vuelta.", true);
  wait_until("Resumen de la vuelta.", SaidState::speaking);
  speech->speak("", true);
  // Cut off, it would never end: nothing else is said after it.
  EXPECT_EQ(wait_until("Resumen de la vuelta.", SaidState::completed),
            (SaidList{{"Resumen de la vuelta.", SaidState::completed}}));
}

TEST_F(SpeechDispatcherTest, AMessageQueuedAfterAnInterruptFollowsIt) {
  speech->speak("Golpe en vuelo.", true);
  wait_until("Golpe en vuelo.", SaidState::speaking);
  speech->speak("¡Birdie!", true);
  speech->speak("Logro desbloqueado: Primer birdie.");
  EXPECT_EQ(wait_until("Logro desbloqueado: Primer birdie.", SaidState::completed),
            (SaidList{{"Golpe en vuelo.", SaidState::cut_off},
                      {"¡Birdie!", SaidState::completed},
                      {"Logro desbloqueado: Primer birdie.", SaidState::completed}}));
}

TEST_F(SpeechDispatcherTest, ALongTextArrivesWholeAndExact) {
  std::string text;
  for (int hole = 1; hole <= 6; ++hole) {
    text += "Hoyo " + std::to_string(hole) + ": ¡par! ¿Golpes? Cuatro, con un camión de ñandúes. ";
  }
  // Lines starting with dots must survive the protocol's dot escaping. (Not "\r\n." lines:
  // speech-dispatcher 0.11.4 itself garbles those on the way to its synthesiser module.)
  text += ".\n..Última línea con puntos al comienzo | (12)";
  ASSERT_GT(text.size(), 400u);
  speech->speak(text, true);
  EXPECT_EQ(wait_until(text, SaidState::completed), (SaidList{{text, SaidState::completed}}));
}

TEST_F(SpeechDispatcherTest, SurvivesTheDaemonsDeathAndSpeaksAgainOnceItIsBack) {
  speech->speak("Antes de la caída.", true);
  wait_until("Antes de la caída.", SaidState::speaking);
  daemon.kill();
  // Without SIGPIPE ignored, writing to the dead daemon would end this process here.
  speech->speak("Perdido: no hay servicio.", true);
  speech->speak("También perdido.");
  ASSERT_TRUE(speech->wait_idle(std::chrono::seconds(30)));  // both tried while it was down
  daemon.restart();
  speech->speak("De nuevo en el aire.", true);
  const SaidList said = wait_until("De nuevo en el aire.", SaidState::completed);
  ASSERT_FALSE(said.empty());
  EXPECT_EQ(said.front().text, "Antes de la caída.");
  EXPECT_EQ(said.back(), (SaidMessage{"De nuevo en el aire.", SaidState::completed}));
  for (const auto& m : said) {
    EXPECT_EQ(m.text.find("perdido"), std::string::npos) << m.text;
    EXPECT_EQ(m.text.find("Perdido"), std::string::npos) << m.text;
  }
}

}  // namespace
}  // namespace brivelo
