// Whole rounds from menu to menu, played by the scripted player through the keys on the
// simulated clock, on all three courses: the spoken transcript and the stored history.json and
// achievements.json.
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/describe.h"
#include "game/text.h"
#include "history/history.h"
#include "play/play_flow.h"
#include "play/testing/fakes.h"
#include "play/testing/scripted_player.h"

namespace brivelo::testing {
namespace {

constexpr const char* DATE = "2026-12-15T10:30:00";  // FlowHarness's local time

// Achievement id by the announcement's text.
const std::map<std::string, std::string>& ID_BY_ANNOUNCEMENT() {
  static const std::map<std::string, std::string> ids = {
      {"¡Logro desbloqueado! Primer Birdie: Hacer birdie por primera vez.", "primer_birdie"},
      {"¡Logro desbloqueado! Primera Águila: Hacer águila o mejor por primera vez.", "primera_aguila"},
      {"¡Logro desbloqueado! Hoyo en uno: Embocar la bola de un solo golpe desde el tee.", "hoyo_en_uno"},
      {"¡Logro desbloqueado! Pies secos: Terminar una ronda completa sin caer al agua.", "pies_secos"},
      {"¡Logro desbloqueado! Explorador: Desbloquear los tres campos.", "explorador"},
      {"¡Logro desbloqueado! Buen conductor: Pegar un drive de más de 220 metros.", "buen_conductor"},
      {"¡Logro desbloqueado! As del putt: Embocar un putt de más de 12 metros.", "as_del_putt"},
      {"¡Logro desbloqueado! Bajo par: Terminar una ronda completa bajo par.", "bajo_par"},
      {"¡Logro desbloqueado! Jugador constante: Jugar diez rondas en total.", "jugador_constante"},
  };
  return ids;
}

// The ids announced, each checked to be announced once only.
std::set<std::string> announced_ids(const FakeSpeech& speech) {
  std::set<std::string> ids;
  for (const std::string& text : achievement_announcements(speech)) {
    auto found = ID_BY_ANNOUNCEMENT().find(text);
    EXPECT_NE(found, ID_BY_ANNOUNCEMENT().end()) << text;
    if (found == ID_BY_ANNOUNCEMENT().end()) continue;
    EXPECT_TRUE(ids.insert(found->second).second) << "announced twice: " << text;
  }
  return ids;
}

// achievements.json for this set: sorted ids, one per line, as the game writes it.
std::string achievements_file(const std::set<std::string>& ids) {
  std::string text = "[";
  for (const std::string& id : ids) text += (text == "[" ? "\n  \"" : ",\n  \"") + id + "\"";
  return text + "\n]";
}

std::string record_text(const PlayedRound& r) {
  const int par = r.course->total_par();
  return std::string("  {\n    \"date\": \"") + DATE + "\",\n    \"course_id\": \"" +
         std::string(r.course->id) + "\",\n    \"total_strokes\": " + std::to_string(r.total_strokes) +
         ",\n    \"total_par\": " + std::to_string(par) +
         ",\n    \"diff\": " + std::to_string(r.total_strokes - par) +
         ",\n    \"fairways_hit\": " + std::to_string(r.fairways_hit) +
         ",\n    \"fairways_attempted\": " + std::to_string(r.fairways_attempted) +
         ",\n    \"greens_in_regulation\": " + std::to_string(r.greens_in_regulation) +
         ",\n    \"total_putts\": " + std::to_string(r.total_putts) + "\n  }";
}

// The summary the round must have ended with; best and unlock as given.
std::string expected_summary(const PlayedRound& r, const std::string& best, const std::string& unlock) {
  const int diff = r.total_strokes - r.course->total_par();
  std::string card;
  for (const ScorecardEntry& e : r.scorecard) {
    card += (card.empty() ? "" : ". ") + ("Hoyo " + std::to_string(e.hole) + ": " +
                                          std::to_string(e.strokes) + " (" + e.name + ")");
  }
  std::string fairways;
  if (r.fairways_attempted > 0) {
    fairways = "Calles en el golpe de salida: " + std::to_string(r.fairways_hit) + " de " +
               std::to_string(r.fairways_attempted) + ", " +
               std::to_string(round_half_even(100.0 * r.fairways_hit / r.fairways_attempted)) +
               " por ciento. ";
  }
  return "Ronda terminada en " + std::string(r.course->name) + ". Total: " +
         std::to_string(r.total_strokes) + " golpes, " +
         (diff == 0 ? std::string("igualando el par del campo") : diff_to_par_text(diff)) + ". " +
         best + unlock + " " + card + ". Estadísticas de la ronda. " + fairways +
         "Greens en regulación: " + std::to_string(r.greens_in_regulation) + " de 6, " +
         std::to_string(round_half_even(100.0 * r.greens_in_regulation / 6)) +
         " por ciento. Promedio de putts por hoyo: " + format_one_decimal(r.total_putts / 6.0) +
         ".";
}

std::vector<std::string> texts(const FakeSpeech& speech, std::size_t from, std::size_t to) {
  std::vector<std::string> out;
  for (std::size_t i = from; i < to; ++i) out.push_back(speech.said[i].text);
  return out;
}

bool has(const std::vector<ScorecardEntry>& card, const std::string& name) {
  for (const ScorecardEntry& e : card)
    if (e.name == name) return true;
  return false;
}

TEST(ScriptedPlayer, TimedSwingGivesThePowerAndTheSwingError) {
  const Club& driver = CLUBS[0];
  EXPECT_DOUBLE_EQ(timed_swing(driver, 1.0, 0.0).charge_ms, 1800.0);
  EXPECT_DOUBLE_EQ(timed_swing(driver, 0.5, 0.0).charge_ms, 900.0);
  EXPECT_NEAR(timed_swing(driver, 1.0, 1.0).timing_ms, 137.5, 1e-9);
  EXPECT_NEAR(timed_swing(driver, 1.0, -1.0).timing_ms, 412.5, 1e-9);
  EXPECT_NEAR(timed_swing(driver, 1.0, 0.0).timing_ms, 0.0, 1e-9);
}

// Three rounds, one on each course in unlocking order, played well on a dry, calm-ish day
// (every draw 0.5: a 12-16 km/h tailwind, normal greens, jitter exactly 1).
TEST(ScriptedPlayer, ARoundOnEachCourseFromMenuToMenu) {
  FlowHarness h;
  h.boot_ready();
  ScriptedPlayer player(h);
  std::vector<PlayedRound> rounds;
  for (const Course& course : COURSES) {
    rounds.push_back(player.play_round(course));
    EXPECT_EQ(h.flow().phase(), Phase::menu);
    EXPECT_EQ(h.speech.last(), "Jugar una ronda nueva");  // the menu without its introduction
  }

  const std::string new_best = "¡Es tu mejor resultado en este campo hasta ahora!";
  const std::string unlocks[] = {
      " ¡Desbloqueaste el campo Costa Brava! Un campo costero con más viento y varios hoyos "
      "bordeando el agua.",
      " ¡Desbloqueaste el campo Sierra Alta! Un campo de montaña, angosto y con bunkers "
      "exigentes.",
      "",
  };
  for (std::size_t i = 0; i < rounds.size(); ++i) {
    const PlayedRound& r = rounds[i];
    SCOPED_TRACE(std::string(r.course->id));
    for (const std::string& p : round_problems(h.speech, r)) ADD_FAILURE() << p;
    // Aimed play finds no water and goes out of bounds nowhere.
    EXPECT_EQ(r.total_strokes, r.swings);
    EXPECT_FALSE(r.fell_in_water);
    EXPECT_EQ(r.summary, expected_summary(r, new_best, unlocks[i]));

    const std::vector<std::string> said = texts(h.speech, r.first_said, r.end_said);
    ASSERT_FALSE(said.empty());
    // The course list appears once a second course is unlocked, with the options spoken.
    if (i == 0) {
      EXPECT_TRUE(said[0].starts_with("Comienza una ronda nueva en Campo Verde, seis hoyos. Clima "
                                      "de hoy: sin lluvia, greens normales. Todavía no jugaste "
                                      "ninguna ronda en este campo."))
          << said[0];
    } else {
      EXPECT_EQ(said[0],
                "Elegí un campo. Usa flecha arriba y flecha abajo para moverte, y Enter o espacio "
                "para confirmar. Campo Verde: Un campo tranquilo y parejo, ideal para aprender.");
      EXPECT_EQ(said[1], "Costa Brava: Un campo costero con más viento y varios hoyos bordeando el agua.");
    }
  }

  // history.json: the three rounds, oldest first, in the file's layout.
  EXPECT_EQ(FlowHarness::read_file(h.history_path()),
            "[\n" + record_text(rounds[0]) + ",\n" + record_text(rounds[1]) + ",\n" +
                record_text(rounds[2]) + "\n]");

  // achievements.json: exactly what was announced, each once, sorted.
  const std::set<std::string> ids = announced_ids(h.speech);
  EXPECT_EQ(FlowHarness::read_file(h.achievements_path()), achievements_file(ids));
  EXPECT_EQ(h.flow().unlocked_achievements(), ids);
  // What the rounds must have earned, and what they cannot have.
  EXPECT_TRUE(ids.contains("pies_secos"));
  EXPECT_TRUE(ids.contains("explorador"));
  EXPECT_TRUE(ids.contains("buen_conductor"));  // the first full drive carries 230 m and more
  EXPECT_FALSE(ids.contains("jugador_constante"));
  bool birdie = false, eagle = false, ace = false, under = false;
  for (const PlayedRound& r : rounds) {
    birdie = birdie || has(r.scorecard, "Birdie");
    eagle = eagle || has(r.scorecard, "¡Águila!") || has(r.scorecard, "¡Albatros!");
    for (const ScorecardEntry& e : r.scorecard) ace = ace || e.strokes == 1;
    under = under || r.total_strokes < r.course->total_par();
  }
  EXPECT_EQ(ids.contains("primer_birdie"), birdie);
  EXPECT_EQ(ids.contains("primera_aguila"), eagle);
  EXPECT_EQ(ids.contains("hoyo_en_uno"), ace);
  EXPECT_EQ(ids.contains("bajo_par"), under);

  // The menu's reports agree with the files.
  h.press(KEY_DOWN);
  h.press(KEY_DOWN);
  h.press(KEY_DOWN);
  h.press(KEY_DOWN);  // "Logros"
  h.press(KEY_RETURN);
  EXPECT_TRUE(h.speech.last().starts_with("Desbloqueaste " + std::to_string(ids.size()) + " de 9 logros: "))
      << h.speech.last();
  h.press(KEY_DOWN);  // "Historial de puntuaciones"
  h.press(KEY_RETURN);
  EXPECT_TRUE(h.speech.last().starts_with("Jugaste 3 rondas en total."));
}

// A second round on the same course is compared with the first.
TEST(ScriptedPlayer, ASecondRoundOnACourseIsComparedWithTheBest) {
  FlowHarness h;
  h.boot_ready();
  ScriptedPlayer player(h);
  const PlayedRound first = player.play_round(COURSES[0]);
  const PlayedRound second = player.play_round(COURSES[0]);
  // Same draws, same presses: the same score, which is no new best.
  EXPECT_EQ(second.total_strokes, first.total_strokes);
  EXPECT_EQ(second.summary,
            expected_summary(second,
                             "Tu mejor resultado en este campo sigue siendo " +
                                 std::to_string(first.total_strokes) + " golpes.",
                             ""));
  const std::string start = h.speech.said[second.first_said + 1].text;  // after the course list
  EXPECT_TRUE(start.find("Ya jugaste 1 ronda en este campo. Tu mejor resultado es " +
                         std::to_string(first.total_strokes) + " golpes, ") != std::string::npos)
      << start;
  EXPECT_EQ(load_history(h.history_path()).size(), 2u);
}

TEST(ScriptedPlayer, TheTenthRoundEarnsJugadorConstante) {
  FlowHarness h;
  h.write_history(std::vector<StoredRound>(9, StoredRound{"campo_verde", 30}));
  h.boot_ready();
  ScriptedPlayer player(h);
  const PlayedRound r = player.play_round(COURSES[1]);
  for (const std::string& p : round_problems(h.speech, r)) ADD_FAILURE() << p;
  const std::vector<std::string> awarded = achievement_announcements(h.speech);
  ASSERT_FALSE(awarded.empty());
  EXPECT_EQ(awarded.back(), "¡Logro desbloqueado! Jugador constante: Jugar diez rondas en total.");
  EXPECT_TRUE(h.flow().unlocked_achievements().contains("jugador_constante"));
  EXPECT_NE(FlowHarness::read_file(h.achievements_path()).find("\"jugador_constante\""),
            std::string::npos);
  EXPECT_EQ(load_history(h.history_path()).size(), 10u);
}

// Random presses, random weather and wind, keys pressed while the ball flies: every round
// still ends, adds up and is stored.
TEST(ScriptedPlayer, RandomRoundsOnEveryCourseAddUpAndAreStored) {
  for (std::uint64_t seed : {1u, 2u, 3u}) {
    SCOPED_TRACE(seed);
    FlowHarness h;
    queue_random_draws(h, seed, 20000);
    h.boot_ready();
    ScriptedPlayer::Options options;
    options.strategy = random_strategy(seed);
    options.chatter = true;
    options.chatter_seed = seed;
    ScriptedPlayer player(h, options);
    std::vector<PlayedRound> rounds;
    for (const Course& course : COURSES) {
      rounds.push_back(player.play_round(course));
      for (const std::string& p : round_problems(h.speech, rounds.back())) ADD_FAILURE() << p;
    }
    player.practice(3);
    ASSERT_GT(h.random.pending(), 0u) << "ran out of queued draws";
    const History history = load_history(h.history_path());
    ASSERT_EQ(history.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(history[i].course_id, std::string(rounds[i].course->id));
      EXPECT_EQ(history[i].total_strokes, rounds[i].total_strokes);
      EXPECT_EQ(history[i].diff, rounds[i].total_strokes - rounds[i].course->total_par());
      EXPECT_EQ(history[i].total_putts, rounds[i].total_putts);
    }
    const std::set<std::string> ids = announced_ids(h.speech);
    EXPECT_EQ(h.flow().unlocked_achievements(), ids);
    EXPECT_EQ(FlowHarness::read_file(h.achievements_path()), achievements_file(ids));
    bool dry = false;
    for (const PlayedRound& r : rounds) dry = dry || !r.fell_in_water;
    EXPECT_EQ(ids.contains("pies_secos"), dry);
    EXPECT_TRUE(ids.contains("explorador"));
    EXPECT_EQ(PlayFlowPeer::pending_timers(h.flow()), 0u);  // the menu leaves nothing running
  }
}

// Many rounds on one game, as a long session plays them: random presses and draws, the courses
// in turn. BRIVELO_SCRIPTED_ROUNDS sets how many (default 12); the soak runs a thousand.
TEST(ScriptedPlayer, ALongSessionOfRandomRounds) {
  std::size_t count = 12;
  if (const char* env = std::getenv("BRIVELO_SCRIPTED_ROUNDS")) count = std::strtoul(env, nullptr, 10);
  FlowHarness h;
  h.boot_ready();
  ScriptedPlayer::Options options;
  options.strategy = random_strategy(7);
  options.chatter = true;
  options.chatter_seed = 7;
  ScriptedPlayer player(h, options);
  std::set<std::string> announced;
  int last_total = 0;
  for (std::size_t i = 0; i < count; ++i) {
    queue_random_draws(h, 1000 + i, 400);  // this round's weather, wind, jitter and flights
    h.audio.clear();
    h.speech.clear();
    const PlayedRound r = player.play_round(COURSES[i < 2 ? i : i % COURSES.size()]);
    for (const std::string& p : round_problems(h.speech, r)) ADD_FAILURE() << "round " << i << ": " << p;
    const std::set<std::string> now = announced_ids(h.speech);
    for (const std::string& id : now) EXPECT_TRUE(announced.insert(id).second) << "told again: " << id;
    last_total = r.total_strokes;
  }
  const History history = load_history(h.history_path());
  ASSERT_EQ(history.size(), std::min<std::size_t>(count, MAX_HISTORY_ROUNDS));
  if (count > 0) {
    EXPECT_EQ(history.back().total_strokes, last_total);
  }
  EXPECT_EQ(h.flow().unlocked_achievements(), announced);
  EXPECT_EQ(announced.contains("jugador_constante"), count >= 10);
  EXPECT_EQ(FlowHarness::read_file(h.achievements_path()), achievements_file(announced));
  EXPECT_EQ(PlayFlowPeer::pending_timers(h.flow()), 0u);
}

TEST(ScriptedPlayer, APracticeSessionStoresNothing) {
  FlowHarness h;
  h.boot_ready();
  ScriptedPlayer player(h);
  const std::size_t before = h.speech.said.size();
  player.practice(4);
  int shots = 0;
  for (std::size_t i = before; i < h.speech.said.size(); ++i) {
    if (h.speech.said[i].text.find(" metros con Driver") != std::string::npos) ++shots;
  }
  EXPECT_EQ(shots, 4);
  EXPECT_EQ(h.flow().phase(), Phase::menu);
  EXPECT_FALSE(std::filesystem::exists(h.history_path()));
  EXPECT_FALSE(std::filesystem::exists(h.achievements_path()));
}

}  // namespace
}  // namespace brivelo::testing
