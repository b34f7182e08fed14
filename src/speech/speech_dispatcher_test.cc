// Speech against a real speech-dispatcher of the test's own (see testing/private_speechd.h):
// queuing, cutting off, the voice's settings, surviving the daemon's death and speaking through
// espeak-ng while it stays dead, heard through the daemon's logs and espeak-ng's reports. There
// is no sound card: espeak-ng plays into ALSA's null device (a private ~/.asoundrc).
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <future>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "speech/dispatcher_output.h"
#include "speech/speech.h"
#include "speech/testing/private_speechd.h"
#include "speech/testing/silent_service.h"

namespace brivelo {
namespace {

// Each message takes this long to "say": long enough that a message seen speaking is still
// speaking when the next calls arrive, even on a loaded machine.
constexpr double SECONDS_PER_MESSAGE = 2.0;

using Clock = std::chrono::steady_clock;

// What espeak-ng said, as it reports it, and the route changes, with when they happened.
class Fallback {
 public:
  SpeechOptions options() {
    return {.espeak_listener =
                [this](const EspeakEvent& e) {
                  std::lock_guard lock(_mutex);
                  if (e.kind == EspeakEvent::Kind::word) _first_word.try_emplace(e.message, Clock::now());
                  if (e.kind == EspeakEvent::Kind::ended) _ended.push_back(e.message);
                  _changed.notify_all();
                },
            .on_route =
                [this](SpeechRoute route, const std::string&) {
                  std::lock_guard lock(_mutex);
                  _routes.push_back(route);
                },
            .espeak_helper = BRIVELO_ESPEAK_HELPER};
  }
  // When espeak-ng's message began to sound (its first word); nullopt if it did not in 30 s.
  std::optional<Clock::time_point> first_word(int message) {
    std::unique_lock lock(_mutex);
    const bool ok = _changed.wait_for(lock, std::chrono::seconds(30), [&] {
      return std::count(_ended.begin(), _ended.end(), message) > 0;
    });
    if (!ok || !_first_word.count(message)) return std::nullopt;
    return _first_word[message];
  }
  // The number of the last message that began to sound (0: none).
  int last_begun() {
    std::lock_guard lock(_mutex);
    return _first_word.empty() ? 0 : _first_word.rbegin()->first;
  }
  std::vector<SpeechRoute> routes() {
    std::lock_guard lock(_mutex);
    return _routes;
  }

 private:
  std::mutex _mutex;
  std::condition_variable _changed;
  std::map<int, Clock::time_point> _first_word;
  std::vector<int> _ended;
  std::vector<SpeechRoute> _routes;
};

class SpeechDispatcherTest : public ::testing::Test {
 protected:
  SpeechDispatcherTest() : daemon(SECONDS_PER_MESSAGE) {}

  static void SetUpTestSuite() {
    home = std::filesystem::temp_directory_path() / ("brivelo-speechd-home-" + std::to_string(getpid()));
    std::filesystem::create_directories(home);
    std::ofstream(home / ".asoundrc") << "pcm.!default { type null }\nctl.!default { type hw card 0 }\n";
    setenv("HOME", home.c_str(), 1);
    setenv("PULSE_SERVER", "unix:/nonexistent/brivelo/pulse", 1);
  }
  static void TearDownTestSuite() { std::filesystem::remove_all(home); }
  static inline std::filesystem::path home;

  void SetUp() override {
    // The default disposition, as in a fresh game process: only Speech may change it.
    std::signal(SIGPIPE, SIG_DFL);
    daemon.start();
    daemon.apply_env();
    speech = std::make_unique<Speech>(fallback.options());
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

  // The commands after the last restart of the daemon, from the first SET of the voice on.
  static std::vector<std::string> since_restart(const std::vector<std::string>& commands) {
    auto mark = std::find(commands.rbegin(), commands.rend(), PrivateSpeechd::RESTART_MARK);
    return {mark.base(), commands.end()};
  }

  PrivateSpeechd daemon;
  Fallback fallback;
  std::unique_ptr<Speech> speech;
};

bool contains_in_order(const std::vector<std::string>& commands,
                       const std::vector<std::string>& wanted) {
  auto at = commands.begin();
  for (const auto& w : wanted) {
    at = std::find(at, commands.end(), w);
    if (at == commands.end()) return false;
    ++at;
  }
  return true;
}

std::string joined(const std::vector<std::string>& commands) {
  std::string all;
  for (const auto& c : commands) all += c + " | ";
  return all;
}

TEST_F(SpeechDispatcherTest, QueuedMessagesAreAllSpokenInOrder) {
  speech->speak("Hoyo en uno.", true);
  speech->speak("¡Logro desbloqueado!");
  speech->speak("¿Otro más? Sí: «Águila».");
  EXPECT_EQ(wait_until("¿Otro más? Sí: «Águila».", SaidState::completed),
            (SaidList{{"Hoyo en uno.", SaidState::completed, "es"},
                      {"¡Logro desbloqueado!", SaidState::completed, "es"},
                      {"¿Otro más? Sí: «Águila».", SaidState::completed, "es"}}));
}

TEST_F(SpeechDispatcherTest, AnInterruptCutsOffTheCurrentAndTheWaitingMessages) {
  daemon.hold("Largo texto de ayuda");
  speech->speak("Largo texto de ayuda que se está leyendo.", true);
  wait_until("Largo texto de ayuda que se está leyendo.", SaidState::speaking);
  speech->speak("Un logro en cola.");
  // Waiting in the daemon, not only in Speech's own queue (which an interrupt also clears).
  ASSERT_TRUE(speech->wait_idle(std::chrono::seconds(30)));
  speech->speak("Hierro 7.", true);
  EXPECT_EQ(wait_until("Hierro 7.", SaidState::completed),
            (SaidList{{"Largo texto de ayuda que se está leyendo.", SaidState::cut_off, "es"},
                      {"Un logro en cola.", SaidState::dropped},
                      {"Hierro 7.", SaidState::completed, "es"}}));
}

TEST_F(SpeechDispatcherTest, AnEmptyInterruptLeavesTheCurrentMessageSpeaking) {
  speech->speak("Resumen de la vuelta.", true);
  wait_until("Resumen de la vuelta.", SaidState::speaking);
  speech->speak("", true);
  // Cut off, it would never end: nothing else is said after it.
  EXPECT_EQ(wait_until("Resumen de la vuelta.", SaidState::completed),
            (SaidList{{"Resumen de la vuelta.", SaidState::completed, "es"}}));
}

TEST_F(SpeechDispatcherTest, AMessageQueuedAfterAnInterruptFollowsIt) {
  daemon.hold("Golpe en vuelo");
  speech->speak("Golpe en vuelo.", true);
  wait_until("Golpe en vuelo.", SaidState::speaking);
  speech->speak("¡Birdie!", true);
  speech->speak("Logro desbloqueado: Primer birdie.");
  EXPECT_EQ(wait_until("Logro desbloqueado: Primer birdie.", SaidState::completed),
            (SaidList{{"Golpe en vuelo.", SaidState::cut_off, "es"},
                      {"¡Birdie!", SaidState::completed, "es"},
                      {"Logro desbloqueado: Primer birdie.", SaidState::completed, "es"}}));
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
  EXPECT_EQ(wait_until(text, SaidState::completed), (SaidList{{text, SaidState::completed, "es"}}));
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
  // A quick restart can beat the probe interval, and the text would go to espeak-ng: past it,
  // the next interrupting text probes and finds the daemon.
  std::this_thread::sleep_for(FailoverOutput::PROBE_INTERVAL);
  speech->speak("De nuevo en el aire.", true);
  const SaidList said = wait_until("De nuevo en el aire.", SaidState::completed);
  ASSERT_FALSE(said.empty());
  EXPECT_EQ(said.front().text, "Antes de la caída.");
  EXPECT_EQ(said.back(), (SaidMessage{"De nuevo en el aire.", SaidState::completed, "es"}));
  for (const auto& m : said) {
    EXPECT_EQ(m.text.find("perdido"), std::string::npos) << m.text;
    EXPECT_EQ(m.text.find("Perdido"), std::string::npos) << m.text;
  }
}

// The player's rate and volume reach the daemon before the text that follows them (values are
// clamped to its scale), and are set again on the new connection after the daemon restarts.
TEST_F(SpeechDispatcherTest, TheVoiceRateAndVolumeReachTheDaemonAndAreSetAgainAfterARestart) {
  speech->set_voice_rate(40);
  speech->set_voice_volume(-30);
  speech->speak("Velocidad de voz: 7 de 10.", true);
  ASSERT_TRUE(speech->wait_idle(std::chrono::seconds(30)));  // else the next cuts it in Speech
  // A fresh daemon now and then holds its reply to a cancel that comes within milliseconds of
  // its first message for over 1.5 s, and the game then gives that text to espeak-ng (the
  // rules of FailoverOutput). The settings are what is tested here: cut it once it speaks.
  wait_until("Velocidad de voz: 7 de 10.", SaidState::speaking);
  speech->set_voice_rate(250);
  speech->speak("Velocidad de voz: 10 de 10.", true);
  const std::vector<std::string> before = {"SET SELF RATE 40", "SET SELF VOLUME -30", "speak",
                                           "SET SELF RATE 100", "speak"};
  auto commands = daemon.wait_for_commands(
      [&](const auto& c) { return contains_in_order(c, before); });
  EXPECT_TRUE(contains_in_order(commands, before)) << joined(commands);
  wait_until("Velocidad de voz: 10 de 10.", SaidState::completed);

  daemon.restart();
  speech->speak("Volumen de voz: 4 de 10.", true);
  const std::vector<std::string> after = {"SET SELF RATE 100", "SET SELF VOLUME -30", "speak"};
  commands = daemon.wait_for_commands(
      [&](const auto& c) { return contains_in_order(since_restart(c), after); });
  EXPECT_TRUE(contains_in_order(since_restart(commands), after)) << joined(commands);
  EXPECT_EQ(wait_until("Volumen de voz: 4 de 10.", SaidState::completed).back(),
            (SaidMessage{"Volumen de voz: 4 de 10.", SaidState::completed, "es"}));
}

// The daemon's default language is English, as on many desktops: every connection, the first
// and the one made after the daemon came back, asks for Spanish before its first text, and
// leaves the output module and the voice type as the player set them.
TEST_F(SpeechDispatcherTest, EveryConnectionAsksForSpanishAndKeepsThePlayersVoice) {
  speech->speak("Menú principal.", true);
  EXPECT_EQ(wait_until("Menú principal.", SaidState::completed).back(),
            (SaidMessage{"Menú principal.", SaidState::completed, "es"}));
  daemon.restart();
  speech->speak("De vuelta.", true);
  EXPECT_EQ(wait_until("De vuelta.", SaidState::completed).back(),
            (SaidMessage{"De vuelta.", SaidState::completed, "es"}));

  const auto commands = daemon.wait_for_commands([](const auto& c) {
    return contains_in_order(since_restart(c), {"SET SELF LANGUAGE es", "speak"});
  });
  const auto restart = std::find(commands.begin(), commands.end(), PrivateSpeechd::RESTART_MARK);
  ASSERT_NE(restart, commands.end()) << joined(commands);
  for (const auto& connection : {std::vector<std::string>(commands.begin(), restart),
                                 std::vector<std::string>(restart + 1, commands.end())}) {
    const auto at = [&](const char* command) {
      return std::find(connection.begin(), connection.end(), command) - connection.begin();
    };
    EXPECT_LT(at("SET SELF LANGUAGE es"), at("speak")) << joined(connection);
    for (const auto& c : connection) {
      for (const char* left_alone : {"SET SELF OUTPUT_MODULE", "SET SELF VOICE_TYPE",
                                     "SET SELF SYNTHESIS_VOICE"}) {
        EXPECT_NE(c.rfind(left_alone, 0), 0u) << c;
      }
    }
  }
}

// No daemon runs at start: the game starts one (autospawn, here this test's own), and asks
// that one for Spanish too.
TEST_F(SpeechDispatcherTest, ADaemonStartedByTheGameIsAskedForSpanishToo) {
  speech.reset();
  daemon.stop();
  const std::string spawn = daemon.dir() + "/spawn.sh";
  std::ofstream(spawn) << "#!/bin/bash\nexec bash '" << PrivateSpeechd::script() << "' start '"
                       << daemon.dir() << "' " << SECONDS_PER_MESSAGE << "\n";
  std::filesystem::permissions(spawn, std::filesystem::perms::owner_all);
  setenv("SPEECHD_CMD", spawn.c_str(), 1);
  speech = std::make_unique<Speech>(fallback.options());
  // The daemon is started on Speech's worker thread, before its first text.
  ASSERT_TRUE(speech->wait_idle(std::chrono::seconds(30)));
  daemon.apply_env();  // autospawn off again for the tests that follow
  ASSERT_TRUE(daemon.running());
  ASSERT_EQ(speech->backend(), SpeechBackendKind::speech_dispatcher);
  speech->speak("Nuevo servicio.", true);
  EXPECT_EQ(wait_until("Nuevo servicio.", SaidState::completed).back(),
            (SaidMessage{"Nuevo servicio.", SaidState::completed, "es"}));
  const auto commands = daemon.commands();
  EXPECT_TRUE(contains_in_order(since_restart(commands), {"SET SELF LANGUAGE es", "speak"}))
      << joined(commands);
}

// The daemon killed, and none can be started (autospawn fails): the text that finds it gone is
// spoken by espeak-ng, and so is every one after, until the daemon is back; then the next
// interrupting text goes to the daemon and espeak-ng falls silent.
TEST_F(SpeechDispatcherTest, KilledForGoodTheFallbackSpeaksAndTheDaemonTakesOverWhenBack) {
  speech->speak("Antes de la caída.", true);
  wait_until("Antes de la caída.", SaidState::speaking);
  daemon.kill();
  const auto asked = Clock::now();
  speech->speak("Hierro siete, ciento cuarenta metros.", true);
  const auto first = fallback.first_word(1);
  ASSERT_TRUE(first.has_value()) << "espeak-ng never spoke the text that found the daemon gone";
  std::cout << "[ measure ] daemon gone to the fallback's first word: "
            << std::chrono::duration_cast<std::chrono::milliseconds>(*first - asked).count()
            << " ms" << std::endl;
  EXPECT_EQ(speech->route(), SpeechRoute::fallback);
  speech->speak("¡Birdie!", true);
  EXPECT_TRUE(fallback.first_word(2).has_value());

  daemon.restart();
  // The restart took longer than the probe interval: the next interrupting text probes.
  std::this_thread::sleep_for(FailoverOutput::PROBE_INTERVAL);
  speech->speak("De nuevo con el servicio.", true);
  const SaidList said = wait_until("De nuevo con el servicio.", SaidState::completed);
  ASSERT_FALSE(said.empty());
  EXPECT_EQ(said.back(), (SaidMessage{"De nuevo con el servicio.", SaidState::completed, "es"}));
  EXPECT_EQ(speech->route(), SpeechRoute::service);
  EXPECT_EQ(fallback.last_begun(), 2);  // espeak-ng spoke nothing more
  EXPECT_EQ(fallback.routes(), (std::vector<SpeechRoute>{SpeechRoute::fallback, SpeechRoute::service}));
}

// The daemon's process id, from its pid file.
pid_t pid_of(const PrivateSpeechd& daemon) {
  std::ifstream file(daemon.dir() + "/run/speechd.pid");
  pid_t pid = 0;
  file >> pid;
  return pid;
}

long ms_between(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count();
}

// Interrupting texts, one every 300 ms, until the daemon has spoken one of them (at most 20 s);
// returns the one it spoke first, empty when none reached it.
std::string speak_until_the_daemon_answers(Speech& speech, PrivateSpeechd& daemon) {
  for (int i = 1; i <= 66; ++i) {
    speech.speak("Vuelta " + std::to_string(i) + ".", true);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    for (const auto& m : daemon.spoken()) {
      if (m.text.rfind("Vuelta ", 0) == 0) return m.text;
    }
  }
  return "";
}

// A service that takes the connection and reads every command but never answers, when the game
// starts (the window is built in the meantime): building Speech returns at once, espeak-ng
// speaks the first text after one reply timeout, and a real daemon that then takes the address
// is heard again from an interrupting text on.
TEST_F(SpeechDispatcherTest, ASilentServiceAtStartHoldsNothingUpAndTheDaemonTakesOverLater) {
  speech.reset();
  daemon.stop();
  std::filesystem::create_directories(daemon.dir() + "/run");
  auto silent = std::make_unique<SilentService>(daemon.dir() + "/run/speechd.sock");
  const auto building = Clock::now();
  auto made = std::make_shared<std::promise<Speech*>>();
  std::thread([made, options = fallback.options()] {
    made->set_value(new Speech(options));
  }).detach();
  auto future = made->get_future();
  if (future.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    std::cerr << "building Speech waits for a service that never answers" << std::endl;
    std::_Exit(1);  // the builder cannot be taken back
  }
  speech.reset(future.get());
  const auto built = Clock::now();
  speech->speak("Menú principal.", true);
  const auto first = fallback.first_word(1);
  ASSERT_TRUE(first.has_value()) << "espeak-ng never spoke while the service was silent";
  std::cout << "[ measure ] Speech built in " << ms_between(building, built)
            << " ms; espeak-ng's first word " << ms_between(building, *first) << " ms after"
            << std::endl;
  // Only a local connect happens while it is built; waiting out a reply would take a second.
  EXPECT_LT(built - building, DispatcherOutput::REPLY_TIMEOUT / 2);
  EXPECT_EQ(speech->route(), SpeechRoute::fallback);
  EXPECT_GE(silent->connections(), 1);
  EXPECT_GT(silent->bytes_read(), 0);  // the first command reached it

  silent.reset();
  daemon.start();
  const std::string back = speak_until_the_daemon_answers(*speech, daemon);
  ASSERT_FALSE(back.empty()) << "the daemon was never spoken to again";
  EXPECT_EQ(wait_until(back, SaidState::completed).back(),
            (SaidMessage{back, SaidState::completed, "es"}));
  EXPECT_EQ(speech->route(), SpeechRoute::service);
}

// The daemon stops answering in the middle of play (SIGSTOP): the next text is spoken by
// espeak-ng after one reply timeout (there is no reconnect that would hang in its handshake),
// and so is every text while it stays stopped; once it runs again it takes over at an
// interrupting text, and it never speaks the texts it missed.
TEST_F(SpeechDispatcherTest, AStoppedDaemonIsLeftForEspeakAndHeardAgainOnceItAnswers) {
  speech->speak("Antes de la pausa.", true);
  wait_until("Antes de la pausa.", SaidState::speaking);
  const pid_t pid = pid_of(daemon);
  ASSERT_GT(pid, 0);
  ASSERT_EQ(kill(pid, SIGSTOP), 0);
  struct Resume {
    pid_t pid;
    ~Resume() { kill(pid, SIGCONT); }
  } resume{pid};
  const auto asked = Clock::now();
  speech->speak("Hierro siete, ciento cuarenta metros.", true);
  const auto first = fallback.first_word(1);
  ASSERT_TRUE(first.has_value()) << "espeak-ng never spoke after the daemon stopped";
  std::cout << "[ measure ] daemon stopped to espeak-ng's first word: " << ms_between(asked, *first)
            << " ms" << std::endl;
  const auto birdie_asked = Clock::now();
  speech->speak("¡Birdie!", true);
  const auto birdie = fallback.first_word(2);
  ASSERT_TRUE(birdie.has_value());
  std::cout << "[ measure ] the next text, still stopped: " << ms_between(birdie_asked, *birdie)
            << " ms" << std::endl;
  EXPECT_EQ(speech->route(), SpeechRoute::fallback);

  ASSERT_EQ(kill(pid, SIGCONT), 0);
  const std::string back = speak_until_the_daemon_answers(*speech, daemon);
  ASSERT_FALSE(back.empty()) << "the daemon was never spoken to again";
  EXPECT_EQ(wait_until(back, SaidState::completed).back(),
            (SaidMessage{back, SaidState::completed, "es"}));
  EXPECT_EQ(speech->route(), SpeechRoute::service);
  for (const auto& m : daemon.spoken()) {
    EXPECT_EQ(m.text.find("Hierro"), std::string::npos) << m;
    EXPECT_EQ(m.text.find("Birdie"), std::string::npos) << m;
  }
}

}  // namespace
}  // namespace brivelo
