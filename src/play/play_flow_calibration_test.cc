// The swing's calibration on the simulated clock: the menu row, the clicks, the judging of the
// presses, what is stored and said, and a player who hears everything late, before and after
// calibrating, with every club.
#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/clubs.h"
#include "play/play_flow.h"
#include "play/testing/fakes.h"
#include "play/testing/shot_setup.h"

namespace brivelo::testing {
namespace {

constexpr int CALIBRATE_ROW = 7;

// ---- Judging the presses -------------------------------------------------------------------------

// Twelve clicks 600 ms apart from t = 10 s, and one press per click at these delays (ms); NAN
// leaves a click without a press.
std::vector<double> clicks_at() {
  std::vector<double> clicks;
  for (int i = 0; i < CALIBRATION_CLICKS; ++i) clicks.push_back(10.0 + 0.6 * i);
  return clicks;
}
std::vector<double> presses_after(const std::vector<double>& delays_ms) {
  std::vector<double> presses;
  const std::vector<double> clicks = clicks_at();
  for (std::size_t i = 0; i < delays_ms.size() && i < clicks.size(); ++i) {
    if (!std::isnan(delays_ms[i])) presses.push_back(clicks[i] + delays_ms[i] / 1000.0);
  }
  return presses;
}

using Verdict = CalibrationResult::Verdict;

TEST(CalibrationJudge, TheMedianDelayOfTheClicksAfterTheFirstTwo) {
  const double X = NAN;
  struct Case {
    const char* what;
    std::vector<double> delays_ms;
    Verdict verdict;
    int offset_ms;
    std::size_t pairs;
  } cases[] = {
      {"steady 200 ms", {200, 200, 200, 200, 200, 200, 200, 200, 200, 200, 200, 200}, Verdict::saved, 200, 10},
      {"the first two do not count", {480, -90, 150, 150, 150, 150, 150, 150, 150, 150, 150, 150}, Verdict::saved, 150, 10},
      {"median of an even count, halves to even",
       {0, 0, 100, 101, 102, 103, 104, 105, 106, 107, 108, 109}, Verdict::saved, 104, 10},
      {"a player ahead of the beat: 0", {0, 0, -60, -50, -40, -60, -50, -40, -60, -50, -40, -50}, Verdict::saved, 0, 10},
      {"past the longest offset: 400", {0, 0, 450, 460, 470, 480, 450, 460, 470, 480, 450, 460}, Verdict::saved, 400, 10},
      {"six pairs are enough", {0, 0, 30, 30, 30, 30, 30, 30, X, X, X, X}, Verdict::saved, 30, 6},
      {"five are too few", {0, 0, 30, 30, 30, 30, 30, X, X, X, X, X}, Verdict::too_few, 0, 5},
      {"none at all", {X, X, X, X, X, X, X, X, X, X, X, X}, Verdict::too_few, 0, 0},
      {"only on the ignored clicks", {100, 100, X, X, X, X, X, X, X, X, X, X}, Verdict::too_few, 0, 0},
      {"spread of exactly 80 ms", {0, 0, 100, 100, 100, 180, 180, 180, 180, 100, 100, 180}, Verdict::saved, 140, 10},
      {"spread over 80 ms", {0, 0, 100, 100, 100, 190, 190, 190, 190, 100, 100, 190}, Verdict::irregular, 0, 10},
      {"wild presses", {0, 0, 20, 400, 90, 350, 10, 300, 150, 250, 60, 450}, Verdict::irregular, 0, 10},
  };
  for (const Case& c : cases) {
    const CalibrationResult r = evaluate_calibration(clicks_at(), presses_after(c.delays_ms));
    EXPECT_EQ(r.verdict, c.verdict) << c.what;
    EXPECT_EQ(r.offset_ms, c.offset_ms) << c.what;
    EXPECT_EQ(r.pairs, c.pairs) << c.what;
  }
}

TEST(CalibrationJudge, PressesOutsideTheWindowOrTwiceOnAClickAreLeftOut) {
  std::vector<double> presses = presses_after({0, 0, 120, 120, 120, 120, 120, 120, 120, 120, 120, 120});
  std::vector<double> clicks = clicks_at();
  presses.push_back(clicks[5] + 0.130);   // a second press on click 6: ignored
  presses.push_back(clicks[0] - 0.300);   // long before the first click
  presses.push_back(clicks[11] + 0.550);  // long after the last one
  std::sort(presses.begin(), presses.end());
  const CalibrationResult r = evaluate_calibration(clicks, presses);
  EXPECT_EQ(r.verdict, Verdict::saved);
  EXPECT_EQ(r.pairs, 10u);
  EXPECT_EQ(r.offset_ms, 120);
  EXPECT_DOUBLE_EQ(r.spread_ms, 0.0);
  // Just inside both ends of the pairing window: every press pairs (and they are far apart).
  const CalibrationResult edges = evaluate_calibration(
      clicks_at(), presses_after({0, 0, -99.9, -99.9, -99.9, -99.9, -99.9, -99.9, 499.9, 499.9, 499.9, 499.9}));
  EXPECT_EQ(edges.pairs, 10u);
  EXPECT_EQ(edges.verdict, Verdict::irregular);
  // Just outside the start: each press belongs to the click before, 499.9 ms after it (the
  // second click's press is not counted).
  const CalibrationResult outside = evaluate_calibration(
      clicks_at(), presses_after({0, 0, -100.1, -100.1, -100.1, -100.1, -100.1, -100.1, -100.1, -100.1, -100.1, -100.1}));
  EXPECT_EQ(outside.pairs, 9u);
  EXPECT_NEAR(outside.median_ms, 499.9, 1e-6);
  EXPECT_EQ(outside.offset_ms, 400);
}

TEST(CalibrationJudge, MorePressesThanClicksIsMashingAndIrregular) {
  const std::vector<double> clicks = clicks_at();
  const std::vector<double> steady = presses_after({0, 0, 120, 120, 120, 120, 120, 120, 120, 120, 120, 120});
  // Presses every `every_ms` from about 1 s before the first click to 1 s after the last (none
  // on the edge of a window).
  const auto beat = [&](double every_ms) {
    std::vector<double> presses;
    for (int k = 0;; ++k) {
      const double t = clicks.front() - 0.987 + k * every_ms / 1000.0;
      if (t >= clicks.back() + 1.0) return presses;
      presses.push_back(t);
    }
  };
  const auto with_extra = [&](std::vector<double> presses, std::initializer_list<int> clicks_pressed_again) {
    for (int i : clicks_pressed_again) presses.push_back(clicks[static_cast<std::size_t>(i)] + 0.300);
    std::sort(presses.begin(), presses.end());
    return presses;
  };
  struct Case {
    const char* what;
    std::vector<double> presses;
    Verdict verdict;
    std::size_t extra;
  } cases[] = {
      {"one press per click", steady, Verdict::saved, 0},
      {"a stumble on two clicks is forgiven", with_extra(steady, {3, 8}), Verdict::saved, 2},
      {"a third is not", with_extra(steady, {3, 8, 10}), Verdict::irregular, 3},
      {"twice on three clicks, though seven are missed", with_extra(presses_after({0, 0, 120, 120, 120, 120, 120}), {2, 4, 6}),
       Verdict::irregular, 3},
      // Before, the first press in each window, 67 to 100 ms ahead of its click, gave 0 ms.
      {"mashed at 30 per second", beat(1000.0 / 30.0), Verdict::irregular, 12 * 17},
      {"two steady presses per click", beat(300.0), Verdict::irregular, 12},
  };
  for (const Case& c : cases) {
    const CalibrationResult r = evaluate_calibration(clicks, c.presses);
    EXPECT_EQ(r.verdict, c.verdict) << c.what;
    EXPECT_EQ(r.extra_presses, c.extra) << c.what;
    if (c.verdict == Verdict::saved) {
      EXPECT_EQ(r.offset_ms, 120) << c.what;
    }
  }
}

// ---- The flow ---------------------------------------------------------------------------------------

// What was said after the calibration's instruction (the last one spoken).
std::vector<Utterance> said_after_instruction(const FakeSpeech& speech) {
  std::size_t from = speech.said.size();
  for (std::size_t i = 0; i < speech.said.size(); ++i) {
    if (speech.said[i].text == CALIBRATION_INSTRUCTION) from = i + 1;
  }
  return said_from(speech, from);
}

// Chooses "Calibrar el golpe" from the menu, going up from the first row past "Salir".
void choose_calibration(FlowHarness& h) {
  ASSERT_EQ(h.flow().phase(), Phase::menu);
  while (h.flow().menu_index() != CALIBRATE_ROW) h.press(KEY_UP);
  h.press(KEY_RETURN);
  ASSERT_EQ(h.flow().phase(), Phase::calibration);
}

// A player who hears every sound late_ms after the game plays it and presses Space on each
// click as they hear it, off by jitter_ms[i] on click i (none after the list, when it is
// shorter than `presses`). Runs the simulated clock until the calibration is over.
void calibrate_as_listener(FlowHarness& h, double late_ms, std::vector<double> jitter_ms = {},
                           int presses = CALIBRATION_CLICKS) {
  choose_calibration(h);
  std::size_t seen = h.audio.calls.size();
  std::deque<double> planned;  // clock seconds of the presses to come
  int clicks = 0;
  while (h.flow().phase() == Phase::calibration) {
    for (; seen < h.audio.calls.size(); ++seen) {
      const AudioCall& c = h.audio.calls[seen];
      if (c.kind != "tone") continue;
      const double jitter = static_cast<std::size_t>(clicks) < jitter_ms.size() ? jitter_ms[clicks] : 0.0;
      if (clicks < presses) planned.push_back(c.time + (late_ms + jitter) / 1000.0);
      ++clicks;
    }
    const double timer_ms = h.time.next_due_in_ms().value_or(std::numeric_limits<double>::infinity());
    if (!planned.empty() && (planned.front() - h.time.now()) * 1000.0 <= timer_ms) {
      h.time.advance(std::max(0.0, (planned.front() - h.time.now()) * 1000.0));
      planned.pop_front();
      h.press(KEY_SPACE);
    } else {
      ASSERT_TRUE(std::isfinite(timer_ms)) << "the calibration waits for nothing";
      h.time.advance(timer_ms);
    }
  }
}

TEST(CalibrationMenu, TheRowStandsJustBeforeSalir) {
  FlowHarness h;
  h.boot_ready();
  h.press(KEY_UP);
  EXPECT_EQ(h.speech.last(), "Salir");
  h.press(KEY_UP);
  EXPECT_EQ(h.speech.last(), "Calibrar el golpe");
  EXPECT_EQ(h.flow().menu_index(), CALIBRATE_ROW);
  h.press(KEY_DOWN);
  h.press(KEY_DOWN);
  EXPECT_EQ(h.speech.last(), "Jugar una ronda nueva");
}

TEST(Calibration, SpeaksTheInstructionThenTwelveCentredClicksEvery600MsWithNothingElse) {
  FlowHarness h;
  h.boot_ready();
  ASSERT_TRUE(h.audio.menu_music_playing());
  while (h.flow().menu_index() != CALIBRATE_ROW) h.press(KEY_UP);
  h.audio.clear();
  h.speech.clear();
  const double chosen = h.time.now();
  h.press(KEY_RETURN);
  EXPECT_EQ(h.flow().phase(), Phase::calibration);
  EXPECT_EQ(h.view.label("phase"), "Calibrando el golpe");
  EXPECT_FALSE(h.audio.menu_music_playing());
  EXPECT_FALSE(h.audio.ambience_running);
  ASSERT_EQ(h.speech.said.size(), 1u);
  EXPECT_EQ(h.speech.said[0].text, "Pulsa espacio cada vez que oigas el clic. Escape vuelve al menú.");
  EXPECT_TRUE(h.speech.said[0].interrupt);

  h.time.advance(CALIBRATION_LEAD_IN_MS + 11 * 600 + 900);
  // A second after the last click: its press may still come, and a late one stays here.
  EXPECT_EQ(h.flow().phase(), Phase::calibration);
  h.press(KEY_SPACE);
  EXPECT_EQ(h.flow().phase(), Phase::calibration);
  const std::vector<AudioCall> heard = h.audio.heard();
  ASSERT_EQ(heard.size(), 12u);
  for (std::size_t i = 0; i < heard.size(); ++i) {
    EXPECT_NEAR(heard[i].time - chosen, 5.0 + 0.6 * static_cast<double>(i), 1e-9) << i;
    EXPECT_EQ(heard[i].kind, "tone");
    EXPECT_EQ(heard[i].tone.freq, 620.0);
    EXPECT_EQ(heard[i].tone.wave, "square");
    EXPECT_EQ(heard[i].tone.duration, 0.05);
    EXPECT_EQ(heard[i].tone.pan, 0.0);
    EXPECT_EQ(heard[i].tone.gain, 0.16);
  }
  EXPECT_EQ(h.audio.count("start_menu_music"), 0u);
  EXPECT_EQ(h.audio.count("start_ambience"), 0u);
  h.time.advance(100);
  // One stray press only: too few, the old value stays, said in one sentence, and the menu is
  // back.
  EXPECT_EQ(h.flow().phase(), Phase::menu);
  const std::vector<Utterance> said = said_after_instruction(h.speech);
  ASSERT_EQ(said.size(), 2u);
  EXPECT_EQ(said[0].text, CALIBRATION_TOO_FEW);
  EXPECT_EQ(h.flow().menu_index(), 0);
  EXPECT_TRUE(h.audio.menu_music_playing());
  EXPECT_FALSE(h.flow().calibration_pending());
}

TEST(Calibration, ASteadyPlayerGetsTheirDelayStoredAndSpoken) {
  FlowHarness h;
  FlowHarness::write_file(h.settings_path(), R"({"voice_speed": 7, "timing_offset_ms": 30})");
  h.boot_ready();
  ASSERT_EQ(h.flow().settings().timing_offset_ms, 30);
  calibrate_as_listener(h, 180.0, {40, -70, 12, -8, 5, -15, 9, -3, 14, -11, 2, -6});
  // Delays 192, 172, 185, 165, 189, 177, 194, 169, 182, 174 ms: median 179.5, to the even 180.
  EXPECT_EQ(h.flow().settings().timing_offset_ms, 180);
  EXPECT_EQ(h.flow().phase(), Phase::menu);
  const std::vector<Utterance> said = said_after_instruction(h.speech);
  ASSERT_EQ(said.size(), 2u);
  EXPECT_EQ(said[0].text, "Ajuste guardado: 180 milisegundos.");
  EXPECT_TRUE(said[0].interrupt);
  EXPECT_EQ(said[1].text, "Jugar una ronda nueva");  // the menu is back, behind the result
  EXPECT_FALSE(said[1].interrupt);
  EXPECT_EQ(FlowHarness::read_file(h.settings_path()),
            "{\n  \"voice_speed\": 7,\n  \"sound_volume\": 100,\n  \"timing_offset_ms\": 180\n}");
}

TEST(Calibration, TooFewOrIrregularPressesKeepTheOldValue) {
  struct Case {
    const char* what;
    std::vector<double> jitter_ms;
    int presses;
    std::string said;
  } cases[] = {
      {"too few", {}, 7, "Pulsaste muy pocas veces; se mantiene el ajuste anterior."},
      {"too irregular", {0, 0, -90, 120, -60, 150, 0, 200, -80, 90, 30, 250}, CALIBRATION_CLICKS,
       "Tus pulsaciones fueron muy irregulares; se mantiene el ajuste anterior."},
  };
  for (const Case& c : cases) {
    FlowHarness h;
    const std::string file = R"({"timing_offset_ms": 75})";
    FlowHarness::write_file(h.settings_path(), file);
    h.boot_ready();
      calibrate_as_listener(h, 150.0, c.jitter_ms, c.presses);
    EXPECT_EQ(h.flow().settings().timing_offset_ms, 75) << c.what;
    EXPECT_EQ(FlowHarness::read_file(h.settings_path()), file) << c.what;
    const std::vector<Utterance> said = said_after_instruction(h.speech);
    ASSERT_EQ(said.size(), 2u) << c.what;
    EXPECT_EQ(said[0].text, c.said);
    EXPECT_EQ(said[1].text, "Jugar una ronda nueva");
    EXPECT_EQ(h.flow().phase(), Phase::menu);
  }
}

TEST(Calibration, SpaceMashedThroughTheClicksIsIrregularAndKeepsTheOldValue) {
  for (double every_ms : {1000.0 / 30.0, 300.0}) {
    FlowHarness h;
    const std::string file = R"({"timing_offset_ms": 120})";
    FlowHarness::write_file(h.settings_path(), file);
    h.boot_ready();
    choose_calibration(h);
    // From the instruction to the menu's return, without a pause.
    int presses = 0;
    while (h.flow().phase() == Phase::calibration) {
      h.press(KEY_SPACE);
      ++presses;
      h.time.advance(every_ms);
    }
    EXPECT_GT(presses, 2 * CALIBRATION_CLICKS) << every_ms;
    EXPECT_EQ(h.flow().settings().timing_offset_ms, 120) << every_ms;
    EXPECT_EQ(FlowHarness::read_file(h.settings_path()), file) << every_ms;
    const std::vector<Utterance> said = said_after_instruction(h.speech);
    ASSERT_EQ(said.size(), 2u) << every_ms;
    EXPECT_EQ(said[0].text, "Tus pulsaciones fueron muy irregulares; se mantiene el ajuste anterior.");
    EXPECT_TRUE(said[0].interrupt);
    EXPECT_EQ(said[1].text, "Jugar una ronda nueva");
    EXPECT_EQ(h.flow().phase(), Phase::menu);
  }
}

TEST(Calibration, EscapeLeavesAtOnceAndKeepsTheOldValue) {
  FlowHarness h;
  FlowHarness::write_file(h.settings_path(), R"({"timing_offset_ms": 75})");
  h.boot_ready();
  choose_calibration(h);
  h.time.advance(CALIBRATION_LEAD_IN_MS + 5 * 600);
  for (int i = 0; i < 4; ++i) h.press(KEY_SPACE);
  h.press(KEY_ESCAPE);
  EXPECT_EQ(h.flow().phase(), Phase::menu);
  EXPECT_FALSE(h.flow().calibration_pending());
  EXPECT_EQ(h.speech.last(), std::string(MENU_INTRO) + "Jugar una ronda nueva");
  EXPECT_TRUE(h.audio.menu_music_playing());
  const std::size_t tones = h.audio.count("tone");
  h.time.advance(10000);
  EXPECT_EQ(h.audio.count("tone"), tones);
  EXPECT_EQ(h.flow().settings().timing_offset_ms, 75);
  EXPECT_EQ(PlayFlowPeer::pending_timers(h.flow()), 0u);
}

TEST(Calibration, OtherKeysDoNothingAndTheHelpKeysSpeak) {
  FlowHarness h;
  h.boot_ready();
  choose_calibration(h);
  h.speech.clear();
  for (int key : {KEY_RETURN, KEY_UP, KEY_LEFT, KEY_C, KEY_I, KEY_0, int{'Q'}}) h.press(key);
  EXPECT_TRUE(h.speech.said.empty());
  EXPECT_EQ(h.flow().phase(), Phase::calibration);
  h.press(KEY_H);
  EXPECT_EQ(h.speech.last(), CONTROLS_TEXT);
  h.press(KEY_F2);
  EXPECT_EQ(h.speech.last(), SPEECH_KEYS_TEXT);
  EXPECT_EQ(h.flow().phase(), Phase::calibration);
  EXPECT_TRUE(h.flow().calibration_pending());
}

TEST(Calibration, AnOffsetThatCannotBeStoredStillCountsAndIsSaidSo) {
  FlowHarness h;
  h.settings_file = h.dir.path() / "not-a-folder" / "settings.json";
  FlowHarness::write_file(h.dir.path() / "not-a-folder", "x");
  h.boot_ready();
  calibrate_as_listener(h, 90.0);
  EXPECT_EQ(h.flow().settings().timing_offset_ms, 90);
  const std::vector<Utterance> said = said_after_instruction(h.speech);
  ASSERT_FALSE(said.empty());
  EXPECT_EQ(said[0].text,
            "Ajuste medido: 90 milisegundos. No se pudo guardar este ajuste: vale hasta que "
            "cierres el juego.");
}

// ---- A player who hears everything 200 ms late ----------------------------------------------------

constexpr double LATE_MS = 200.0;
constexpr double WANTED_POWER = 0.6;

struct Strike {
  double power = 0.0;
  double error = 0.0;
};

// One practice shot with the club in use, struck by ear: the second press when the power tone
// they hear has climbed to WANTED_POWER, the third when the tick they hear is back in the centre
// half a cycle after its first, centred, tick. Both as heard LATE_MS after the game plays them.
Strike strike_by_ear(FlowHarness& h) {
  const Club& club = h.flow().practice_club();
  const std::size_t first_tone = h.audio.calls.size();
  h.press(KEY_SPACE);
  const double first_heard = h.audio.calls.at(first_tone).time + LATE_MS / 1000.0;
  h.time.advance((first_heard + WANTED_POWER * club.max_charge - h.time.now()) * 1000.0);
  const std::size_t first_tick = h.audio.calls.size();
  h.press(KEY_SPACE);
  Strike strike;
  strike.power = h.flow().charge_power();
  const AudioCall& tick = h.audio.calls.at(first_tick);
  EXPECT_EQ(tick.tone.wave, "square");
  const double centre_heard = tick.time + LATE_MS / 1000.0 + club.period / 2.0;
  h.time.advance((centre_heard - h.time.now()) * 1000.0);
  h.press(KEY_SPACE);
  EXPECT_EQ(h.flow().phase(), Phase::resolving);
  h.time.advance(150);
  const std::vector<AudioCall> flights = one_shots(h.audio, "ball_flight");
  // Straight aim on the range: the flight's pan is the swing error times the club's deviation.
  strike.error = flights.back().pan * 45.0 / club.deviation;
  while (h.flow().phase() != Phase::idle) h.time.advance(*h.time.next_due_in_ms());
  return strike;
}

// Every club on the range, in the order C gives them.
std::vector<Strike> strike_with_every_club(FlowHarness& h) {
  while (h.flow().menu_index() != 1) h.press(KEY_DOWN);
  h.press(KEY_RETURN);  // "Modo práctica"
  EXPECT_EQ(h.flow().mode(), Mode::practice);
  std::vector<Strike> strikes;
  for (std::size_t i = 0; i < CLUBS.size(); ++i) {
    EXPECT_EQ(&h.flow().practice_club(), &CLUBS[i]);
    strikes.push_back(strike_by_ear(h));
    h.press(KEY_C);
  }
  h.press(KEY_ESCAPE);
  return strikes;
}

TEST(LatePlayer, MissesBadlyWithoutCalibrationAndStrikesTrueAfterIt) {
  FlowHarness h;
  h.boot_ready();
  const std::vector<Strike> before = strike_with_every_club(h);
  for (std::size_t i = 0; i < CLUBS.size(); ++i) {
    // 200 ms is more than a seventh of the longest cycle: far off the centre with every club.
    EXPECT_GT(std::abs(before[i].error), 0.7) << CLUBS[i].name;
    EXPECT_GT(before[i].power, WANTED_POWER + 0.09) << CLUBS[i].name;
  }

  // The same ears, the same hands, a little uneven, on the calibration's clicks.
  calibrate_as_listener(h, LATE_MS, {30, -50, 12, -8, 5, -15, 9, -3, 14, -11, 2, -6});
  EXPECT_EQ(h.flow().settings().timing_offset_ms, 200);
  ASSERT_EQ(h.flow().phase(), Phase::menu);

  const std::vector<Strike> after = strike_with_every_club(h);
  for (std::size_t i = 0; i < CLUBS.size(); ++i) {
    EXPECT_LT(std::abs(after[i].error), 0.05) << CLUBS[i].name;
    EXPECT_NEAR(after[i].power, WANTED_POWER, 0.01) << CLUBS[i].name;
  }

  // The offset is the player's from now on: a new game reads it back.
  FlowHarness again;
  again.settings_file = h.settings_path();
  EXPECT_EQ(again.flow().settings().timing_offset_ms, 200);
}

}  // namespace
}  // namespace brivelo::testing
