// FailoverOutput's rules on fakes and a hand-moved clock: when texts leave the speech service,
// that none is lost to a switch, when they come back, how often the service is probed.
#include "speech/failover_output.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace brivelo {
namespace {

using namespace std::chrono_literals;
using Time = FailoverOutput::SteadyTime;

struct Said {
  std::string text;
  bool interrupt;
  bool operator==(const Said&) const = default;
};

// A speech-dispatcher that can die, hang, come back, or be startable by autospawn.
struct FakeService : ServiceOutput {
  bool up = true;         // a daemon runs and answers
  bool answers = true;    // false: it takes connections and commands but never answers (hung)
  bool late_once = false;  // the next reply comes too late, then it answers again
  bool spawnable = false;  // autospawn would start one
  bool connected = true;
  bool last_hung = false;
  std::vector<Said> said;
  std::vector<bool> opens;  // the autospawn flag of each open()
  std::vector<std::chrono::milliseconds> open_waits;  // what each open() may wait
  int probes = 0;
  std::vector<VoiceSettings> voices_applied;  // on the connection: set_voice and every open
  VoiceSettings voice;

  bool send(const std::string& text, bool interrupt) override {
    if (std::exchange(late_once, false)) {
      last_hung = true;
      connected = false;
      return false;
    }
    last_hung = connected && up && !answers;
    if (!connected || !up || !answers) {
      connected = false;
      return false;
    }
    said.push_back({text, interrupt});
    return true;
  }
  bool open(bool autospawn, std::chrono::milliseconds answer_within) override {
    opens.push_back(autospawn);
    open_waits.push_back(answer_within);
    last_hung = up && !answers;
    if (!up && autospawn && spawnable) up = true;
    connected = up && answers;
    if (connected) voices_applied.push_back(voice);
    return connected;
  }
  bool hung() const override { return last_hung; }
  bool reachable() override {
    ++probes;
    return up;
  }
  void set_voice(const VoiceSettings& v) override {
    voice = v;
    if (connected) voices_applied.push_back(v);
  }
};

struct FakeFallback : FallbackOutput {
  struct Log {
    std::vector<Said> said;
    int cancels = 0;
    std::string fault;
    VoiceSettings voice;
    int made = 0;
  };
  explicit FakeFallback(Log* log) : _log(log) { ++_log->made; }
  void say(const std::string& text, bool interrupt) override { _log->said.push_back({text, interrupt}); }
  void cancel() override { ++_log->cancels; }
  std::string fault() override { return _log->fault; }
  void set_voice(const VoiceSettings& v) override { _log->voice = v; }
  Log* _log;
};

struct Route {
  SpeechRoute route;
  std::string why;
  bool operator==(const Route&) const = default;
};

class FailoverTest : public ::testing::Test {
 protected:
  void make(bool service_up, bool fallback_works = true) {
    auto service = std::make_unique<FakeService>();
    service->up = service_up;
    service->connected = service_up;
    svc = service.get();
    out = std::make_unique<FailoverOutput>(
        std::move(service), service_up,
        [this, fallback_works]() -> std::unique_ptr<FallbackOutput> {
          if (!fallback_works) throw SpeechSetupError("espeak-ng: no Spanish voice");
          return std::make_unique<FakeFallback>(&fb);
        },
        [this](SpeechRoute r, const std::string& why) { routes.push_back({r, why}); },
        [this] { return now; });
  }

  Time now = Time{} + 1000s;
  FakeService* svc = nullptr;
  FakeFallback::Log fb;
  std::vector<Route> routes;
  std::unique_ptr<FailoverOutput> out;
};

TEST_F(FailoverTest, AServiceGoneForGoodIsTriedOnceWithAutospawnThenTheFallbackSpeaksTheSameText) {
  make(true);
  out->say("Hoyo 1.", true);
  svc->up = false;  // killed, and nothing can start it again
  out->say("Hierro 7.", true);
  EXPECT_EQ(svc->said, (std::vector<Said>{{"Hoyo 1.", true}}));
  EXPECT_EQ(svc->opens, (std::vector<bool>{false, true}));  // a reconnect, then one autospawn
  EXPECT_EQ(fb.said, (std::vector<Said>{{"Hierro 7.", true}}));  // the text that found it gone
  EXPECT_EQ(out->route(), SpeechRoute::fallback);
  EXPECT_EQ(routes, (std::vector<Route>{{SpeechRoute::fallback, ""}}));

  // Further texts go straight to the fallback: no daemon is started again within the spacing.
  now += 1s;
  out->say("¡Logro!", false);
  now += 30s;
  out->say("Quedan 40 metros.", true);
  EXPECT_EQ(fb.said.size(), 3u);
  EXPECT_EQ(std::count(svc->opens.begin(), svc->opens.end(), true), 1);
  EXPECT_EQ(fb.made, 1);
}

TEST_F(FailoverTest, AnAutospawnedDaemonKeepsTheService) {
  make(true);
  svc->up = false;
  svc->spawnable = true;
  out->say("Hoyo 2.", true);
  EXPECT_EQ(svc->opens, (std::vector<bool>{false, true}));
  EXPECT_EQ(svc->said, (std::vector<Said>{{"Hoyo 2.", true}}));
  EXPECT_EQ(out->route(), SpeechRoute::service);
  EXPECT_EQ(fb.made, 0);
  EXPECT_TRUE(routes.empty());
}

TEST_F(FailoverTest, AServiceBackAfterARestartIsFoundByAReconnectWithoutAutospawn) {
  make(true);
  svc->connected = false;  // the old connection broke, a new daemon already runs
  out->say("Par 4.", true);
  EXPECT_EQ(svc->opens, (std::vector<bool>{false}));
  EXPECT_EQ(svc->said, (std::vector<Said>{{"Par 4.", true}}));
  EXPECT_EQ(out->route(), SpeechRoute::service);
}

TEST_F(FailoverTest, TheServiceComingBackTakesOverAtTheNextInterruptingTextOncePerProbeInterval) {
  make(false);
  ASSERT_EQ(out->route(), SpeechRoute::fallback);
  out->say("Menú principal.", true);
  svc->up = true;  // back, but the first probe is due PROBE_INTERVAL after the start
  now += FailoverOutput::PROBE_INTERVAL - 1ms;
  out->say("Modo práctica.", true);
  now += 1ms;
  out->say("Un logro en cola.", false);  // queued texts never switch: two voices at once
  EXPECT_EQ(svc->probes, 0);
  EXPECT_EQ(out->route(), SpeechRoute::fallback);
  out->say("Jugar una ronda nueva.", true);
  EXPECT_EQ(svc->probes, 1);
  EXPECT_EQ(fb.cancels, 1);  // the fallback is silenced before the service speaks
  EXPECT_EQ(svc->said, (std::vector<Said>{{"Jugar una ronda nueva.", true}}));
  EXPECT_EQ(fb.said, (std::vector<Said>{{"Menú principal.", true},
                                        {"Modo práctica.", true},
                                        {"Un logro en cola.", false}}));
  EXPECT_EQ(out->route(), SpeechRoute::service);
  EXPECT_EQ(routes, (std::vector<Route>{{SpeechRoute::fallback, ""}, {SpeechRoute::service, ""}}));
}

TEST_F(FailoverTest, ProbesAreSpacedByTheIntervalWhileTheServiceStaysDown) {
  make(false);
  for (int i = 0; i < 100; ++i) {  // a text every 10 ms for a second
    now += 10ms;
    out->say("Tecla.", true);
  }
  EXPECT_EQ(svc->probes, 4);  // at 250, 500, 750 and 1000 ms
  EXPECT_EQ(fb.said.size(), 100u);
}

// A daemon that dies again soon after each return (its sound server is gone) is probed less and
// less often; one that stayed up past the flap window brings the interval back.
TEST_F(FailoverTest, AFlappingServiceDoublesTheProbeIntervalUpToItsMaximum) {
  make(true);
  struct Step {
    std::chrono::milliseconds up_for;  // how long the service stayed up before dying again
    std::chrono::milliseconds interval_after;
  };
  const std::vector<Step> steps = {
      {1000ms, 250ms},  // lost soon after start-up: it never came back, so it is no flap
      {1000ms, 500ms}, {1000ms, 1000ms}, {1000ms, 2000ms},
      {1000ms, 4000ms}, {1000ms, 8000ms}, {1000ms, 16000ms}, {1000ms, 30000ms},
      {1000ms, 30000ms}, {11000ms, 250ms}};
  for (const Step& step : steps) {
    now += step.up_for;
    svc->up = false;
    out->say("Se cae.", true);
    ASSERT_EQ(out->route(), SpeechRoute::fallback);
    EXPECT_EQ(out->probe_interval(), step.interval_after) << step.up_for.count();
    svc->up = true;
    now += out->probe_interval();
    out->say("Vuelve.", true);
    ASSERT_EQ(out->route(), SpeechRoute::service);
  }
}

TEST_F(FailoverTest, AutospawnIsTriedAgainOnlyAfterItsSpacing) {
  make(true);
  const Time first = now;
  svc->up = false;
  out->say("Uno.", true);  // the loss that used the autospawn
  struct Case {
    std::chrono::seconds back_at, lost_at;  // after the first loss
    bool autospawned;
  };
  for (const Case c : {Case{30s, 59s, false}, Case{60s, 61s, true}}) {
    svc->up = true;
    now = first + c.back_at;
    out->say("Vuelve.", true);
    ASSERT_EQ(out->route(), SpeechRoute::service);
    now = first + c.lost_at;
    svc->up = false;
    svc->opens.clear();
    out->say("Otra caída.", true);
    EXPECT_EQ(std::count(svc->opens.begin(), svc->opens.end(), true), c.autospawned ? 1 : 0)
        << c.lost_at.count();
    EXPECT_EQ(out->route(), SpeechRoute::fallback);
  }
}

TEST_F(FailoverTest, AFallbackWithoutASoundDeviceIsRouteNoneAndSpeechReturnsWithTheService) {
  fb.fault = "no sound device: No such file or directory";
  make(false);
  EXPECT_EQ(out->route(), SpeechRoute::none);
  EXPECT_EQ(routes, (std::vector<Route>{{SpeechRoute::none, fb.fault}}));
  out->say("Nadie lo oye.", true);  // still tried: a device may appear
  EXPECT_EQ(fb.said.size(), 1u);
  fb.fault.clear();
  out->say("Ahora sí.", true);
  EXPECT_EQ(out->route(), SpeechRoute::fallback);
  fb.fault = "no sound device: gone";
  out->say("Otra vez no.", true);
  svc->up = true;
  now += 1s;
  out->say("El servicio.", true);
  EXPECT_EQ(routes, (std::vector<Route>{{SpeechRoute::none, "no sound device: No such file or directory"},
                                        {SpeechRoute::fallback, ""},
                                        {SpeechRoute::none, "no sound device: gone"},
                                        {SpeechRoute::service, ""}}));
}

TEST_F(FailoverTest, NeitherServiceNorFallbackAtStartThrowsWhyTheFallbackFailed) {
  try {
    make(false, false);
    FAIL() << "built without any output";
  } catch (const SpeechSetupError& e) {
    EXPECT_NE(std::string(e.what()).find("no Spanish voice"), std::string::npos) << e.what();
  }
}

TEST_F(FailoverTest, AFallbackThatCannotStartLeavesRouteNoneAndIsTriedAgainAtEachText) {
  bool works = false;
  auto service = std::make_unique<FakeService>();
  svc = service.get();
  out = std::make_unique<FailoverOutput>(
      std::move(service), true,
      [&]() -> std::unique_ptr<FallbackOutput> {
        if (!works) throw SpeechSetupError("espeak-ng: the helper could not be started");
        return std::make_unique<FakeFallback>(&fb);
      },
      [this](SpeechRoute r, const std::string& why) { routes.push_back({r, why}); },
      [this] { return now; });
  svc->up = false;
  EXPECT_NO_THROW(out->say("Perdido.", true));
  EXPECT_EQ(out->route(), SpeechRoute::none);
  works = true;
  out->say("Oído.", true);
  EXPECT_EQ(fb.said, (std::vector<Said>{{"Oído.", true}}));
  EXPECT_EQ(routes, (std::vector<Route>{{SpeechRoute::none, "espeak-ng: the helper could not be started"},
                                        {SpeechRoute::fallback, ""}}));
}

TEST_F(FailoverTest, TheVoiceReachesBothOutputsAndAFallbackMadeLater) {
  make(true);
  const VoiceSettings voice{.rate = 40, .volume = -20};
  out->set_voice(voice);
  EXPECT_EQ(svc->voice, voice);
  svc->up = false;
  out->say("Más rápido.", true);
  ASSERT_EQ(fb.made, 1);
  EXPECT_EQ(fb.voice, voice);  // a fallback made at the switch starts with the player's voice
  const VoiceSettings slower{.rate = -60, .volume = -20};
  out->set_voice(slower);
  EXPECT_EQ(fb.voice, slower);
  svc->up = true;
  now += 1s;
  out->say("De vuelta.", true);
  ASSERT_EQ(out->route(), SpeechRoute::service);
  EXPECT_EQ(svc->voices_applied.back(), slower);  // re-applied on the new connection
}

// A daemon that stops answering mid-game (stopped, hung): the text that finds it so is tried on
// one new connection that must answer at once (no autospawn), then goes to the fallback; the
// daemon is asked again only every HUNG_PROBE_SPACING, each time for a short answer, and takes
// over at the next interrupting text once it answers.
TEST_F(FailoverTest, AServiceThatStopsAnsweringGetsOneQuickRetryThenAProbeEveryHungSpacing) {
  make(true);
  out->say("Hoyo 1.", true);
  svc->answers = false;
  out->say("Hierro 7.", true);
  EXPECT_EQ(svc->opens, (std::vector<bool>{false}));
  EXPECT_EQ(fb.said, (std::vector<Said>{{"Hierro 7.", true}}));
  EXPECT_EQ(out->route(), SpeechRoute::fallback);
  for (int i = 0; i < 39; ++i) {  // a key every 100 ms for 3.9 s
    now += 100ms;
    out->say("Tecla.", true);
  }
  EXPECT_EQ(fb.said.size(), 40u);  // every one spoken
  // At the loss, then at 2 s only.
  EXPECT_EQ(svc->open_waits, (std::vector<std::chrono::milliseconds>{
                                 FailoverOutput::RETRY_ANSWER_WITHIN,
                                 FailoverOutput::PROBE_ANSWER_WITHIN}));
  svc->answers = true;
  now += 50ms;
  out->say("Todavía no.", true);  // 1.95 s after the failed probe
  EXPECT_EQ(svc->opens.size(), 2u);
  now += 50ms;
  out->say("Vuelve el servicio.", true);
  EXPECT_EQ(svc->said, (std::vector<Said>{{"Hoyo 1.", true}, {"Vuelve el servicio.", true}}));
  EXPECT_EQ(out->route(), SpeechRoute::service);
  EXPECT_EQ(fb.cancels, 1);
}

// A reply that came only after the timeout (a cancel while a slow synthesiser stops) from a
// daemon that answers a new connection at once: the text is spoken by the daemon.
TEST_F(FailoverTest, ALateReplyFromADaemonThatStillAnswersKeepsTheService) {
  make(true);
  svc->late_once = true;
  out->say("Velocidad de voz: 10 de 10.", true);
  EXPECT_EQ(svc->said, (std::vector<Said>{{"Velocidad de voz: 10 de 10.", true}}));
  EXPECT_EQ(svc->open_waits, (std::vector<std::chrono::milliseconds>{
                                 FailoverOutput::RETRY_ANSWER_WITHIN}));
  EXPECT_EQ(out->route(), SpeechRoute::service);
  EXPECT_EQ(fb.made, 0);
}

// A connection that broke (the daemon died) and a reconnect that finds one that does not
// answer: no daemon is started over it, the fallback speaks the text.
TEST_F(FailoverTest, AReconnectThatFindsAHungServiceStartsNoDaemon) {
  make(true);
  svc->connected = false;
  svc->answers = false;
  svc->spawnable = true;
  out->say("Par 3.", true);
  EXPECT_EQ(svc->opens, (std::vector<bool>{false}));
  EXPECT_EQ(fb.said, (std::vector<Said>{{"Par 3.", true}}));
  EXPECT_EQ(out->route(), SpeechRoute::fallback);
}

// start() runs on the worker thread, before the first text: it connects (starting a daemon when
// nothing listens) and, when that fails, the first text is already the fallback's.
TEST_F(FailoverTest, StartConnectsAndAServiceThatDoesNotAnswerGivesTheFirstTextToTheFallback) {
  struct Case {
    const char* name;
    bool listens, answers, spawnable;
    SpeechRoute route;
    int fallbacks_made;
    std::vector<Route> routes;
  };
  const std::vector<Case> cases = {
      {"answers", true, true, false, SpeechRoute::service, 0, {}},
      {"hung", true, false, true, SpeechRoute::fallback, 1, {{SpeechRoute::fallback, ""}}},
      {"none, started", false, true, true, SpeechRoute::service, 1,
       {{SpeechRoute::fallback, ""}, {SpeechRoute::service, ""}}},
      {"none at all", false, true, false, SpeechRoute::fallback, 1, {{SpeechRoute::fallback, ""}}},
  };
  for (const Case& c : cases) {
    fb = {};
    routes.clear();
    make(c.listens);
    svc->connected = false;
    svc->answers = c.answers;
    svc->spawnable = c.spawnable;
    out->start();
    EXPECT_EQ(svc->opens, (std::vector<bool>{true})) << c.name;
    EXPECT_EQ(svc->open_waits, (std::vector<std::chrono::milliseconds>{
                                   DispatcherOutput::REPLY_TIMEOUT})) << c.name;
    EXPECT_EQ(out->route(), c.route) << c.name;
    out->say("Menú principal.", true);
    const auto& heard = c.route == SpeechRoute::service ? svc->said : fb.said;
    EXPECT_EQ(heard, (std::vector<Said>{{"Menú principal.", true}})) << c.name;
    EXPECT_EQ(fb.made, c.fallbacks_made) << c.name;
    EXPECT_EQ(routes, c.routes) << c.name;
  }
}

}  // namespace
}  // namespace brivelo
