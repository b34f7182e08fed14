// A game with friends played through the key front end on the simulated clock: the turns on
// the tees and in play, players holing out and waiting, the hole and round results (with ties),
// Escape pressed twice, the keys that work throughout, and what is kept on disk. Every spoken
// text of whole rounds is checked against the rules of turns by a reader of the transcript
// that keeps its own score.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "game/describe.h"
#include "game/text.h"
#include "game/friends_texts.h"
#include "history/friends_history.h"
#include "paths/testing/faults.h"
#include "play/testing/fakes.h"
#include "play/testing/scripted_player.h"

namespace brivelo::testing {
namespace {

// Plays shared games by pressing keys on a simulated clock and judges them by what was spoken, by
// the labels and by the files left behind. TranscriptReader rebuilds tee order, strokes and
// distances from the spoken texts, so it can contradict the game instead of echoing it; each text
// passes through read, which updates the state that later texts are judged by. It must therefore
// see a game in order, from its opening sentence on. The tests set up their games through
// start_friends or the ScriptedPlayer and cover the rules of turns, ties, storage, Escape, the
// keys and closing.
constexpr std::array<std::string_view, 4> PLACES = {"Primer", "Segundo", "Tercer", "Cuarto"};

std::string strokes_words(int n) { return std::to_string(n) + (n == 1 ? " golpe" : " golpes"); }

// "Ana", "Ana y Luis", "Ana, Luis y Eva" (the names of these tests take "y").
std::string names_words(const std::vector<std::string>& names) {
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += i + 1 == names.size() ? " y " : ", ";
    text += names[i];
  }
  return text;
}

// Reads a game with friends' transcript as a listener keeping the score would, and says what
// breaks the rules: the order of play on each tee (as entered, then by the last hole's strokes,
// ties in the order of that tee), the farthest ball next once everyone has teed off, nobody
// called who has holed out, one swing per turn, each player's strokes and score name, the
// hole's and the round's results word for word, and nothing else said.
class TranscriptReader {
 public:
  // Takes the names in the order entered. That order is the first tee's, and it also breaks ties
  // in the round's result.
  TranscriptReader(const Course& course, std::vector<std::string> names) : _course(course) {
    for (std::string& name : names) _players.push_back(Player{.name = std::move(name), .distance = std::nullopt});
  }

  // Skips from `from` to the game's opening sentence, then feeds every later text to read. Broken
  // rules are collected rather than stopping at the first, so an empty list means the whole
  // transcript held.
  std::vector<std::string> problems(const std::vector<Utterance>& said, std::size_t from) {
    std::size_t i = from;
    while (i < said.size() && !said[i].text.starts_with("Comienza una partida con amigos")) ++i;
    if (i == said.size()) return {"the game never started"};
    std::vector<std::string> names;
    for (const Player& p : _players) names.push_back(p.name);
    // Only the beginning is compared: the weather and the advice on keys that follow are not
    // checked here.
    expect(said[i].text, "Comienza una partida con amigos en " + std::string(_course.name) +
                             ", seis hoyos. Juegan " + names_words(names) + ". Clima de hoy: ");
    for (++i; i < said.size(); ++i) read(said[i].text);
    // _hole is the last hole announced, so a round cut short, or one with a hole too many, shows
    // up here.
    if (_hole != static_cast<int>(_course.holes.size())) fail("the round ended at hole " + std::to_string(_hole));
    if (!_result_told) fail("no round result");
    // read accepts the prompt anywhere; that it closes the game is checked only here.
    if (said.back().text != "Pulsa cualquier tecla para volver al menú principal.") fail("no prompt last");
    return _problems;
  }

  // Turns given to a player other than the next on the tee order: the farthest rule at work.
  int farthest_turns() const { return _farthest_turns; }
  int penalties() const { return _penalties; }

 private:
  struct Player {
    std::string name;
    std::optional<int> distance;  // metres, as last told; none after a drop from the water
    int strokes = 0;              // on this hole
    int total = 0;
    int diff = 0;                 // to par, holes completed
    bool holed = false;
  };

  void fail(const std::string& what) { _problems.push_back("hole " + std::to_string(_hole) + ": " + what); }
  void expect(const std::string& text, const std::string& prefix) {
    if (!text.starts_with(prefix)) fail("said '" + text + "', not '" + prefix + "...'");
  }
  // An unknown name is reported and then treated as player 0, so that reading can go on with a
  // valid index.
  std::size_t index_of(const std::string& name) {
    for (std::size_t k = 0; k < _players.size(); ++k)
      if (_players[k].name == name) return k;
    fail("unknown player " + name);
    return 0;
  }

  // Sorts a text by its form and passes it to the matching check. The last line is the net: a text
  // that fits no known form is itself a problem, so new wording in a game must be added here.
  void read(const std::string& text) {
    static const std::regex hole(R"(^Hoyo (\d+), par (\d+), \d+ metros\. .*)");
    static const std::regex turn(R"(^Turno de (.+): (\d+) metros?, en (.+)\.$)");
    static const std::regex holed(R"(^(.+) completa el hoyo (\d+) en (\d+) golpes?: (.+)\.$)");
    static const std::regex rests(R"(Quedan (\d+) metros a bandera\.)");
    std::smatch m;
    if (std::regex_match(text, m, hole)) return new_hole(std::stoi(m[1]), std::stoi(m[2]));
    if (std::regex_match(text, m, turn)) return new_turn(m[1], std::stoi(m[2]), m[3]);
    // The prompt to time the swing stands for the stroke: it closes the turn, counts one stroke
    // and marks the player as teed off. The shot's own text then adds only penalties and the new
    // distance.
    if (text == "Sincroniza el golpe.") {
      if (!_turn_open) fail("a swing without a turn");
      _turn_open = false;
      ++_players[_current].strokes;
      _teed.insert(_current);
      return;
    }
    // These texts are right only between a turn's announcement and its swing. Heard later, they
    // would mean the keys worked on a ball while a shot was resolving.
    if (text.starts_with("Puntería: ") || is_club_text(text)) {
      if (!_turn_open) fail("the aim or the club changed between turns: " + text);
      return;
    }
    if (text.starts_with("Golpe con ")) {
      Player& p = _players[_current];
      // Out of bounds costs a second stroke and leaves the distance as the turn told it, so the
      // player still counts in the farthest-ball check with that figure.
      if (text.find("fuera de límites") != std::string::npos) {
        ++p.strokes;
        ++_penalties;
      } else if (text.find("cayó al agua") != std::string::npos) {
        ++p.strokes;
        ++_penalties;
        // The text of a ball in the water gives no distance to rely on, so the player is left out
        // of the farthest-ball check until their next turn tells one.
        p.distance.reset();
      } else if (std::regex_search(text, m, rests)) {
        p.distance = std::stoi(m[1]);
      } else if (text.find("¡La bola entra en el hoyo!") == std::string::npos) {
        fail("a shot that ends nowhere: " + text);
      }
      return;
    }
    if (std::regex_match(text, m, holed)) return holed_out(m[1], std::stoi(m[2]), std::stoi(m[3]), m[4]);
    if (text.starts_with("Resultado del hoyo ")) return hole_result(text);
    if (text.starts_with("Ronda terminada en ")) return round_result(text);
    if (text == "Pulsa cualquier tecla para volver al menú principal.") return;
    fail("unexpected: " + text);
  }

  // Besides the refusal of a club, only the exact range text of a club in CLUBS is accepted, so a
  // wrong distance in it ends up as an unexpected text.
  static bool is_club_text(const std::string& text) {
    if (text.starts_with("Solo puedes usar ")) return true;
    return std::any_of(CLUBS.begin(), CLUBS.end(), [&](const Club& club) { return text == club_range_text(club); });
  }

  // Checks that holes come one by one, each after the previous one's result, then settles the tee
  // order and clears what belongs to a single hole. Totals and differences to par carry on.
  void new_hole(int number, int par) {
    if (_hole > 0 && !_hole_told) fail("the hole ended without its result");
    if (number != _hole + 1) fail("hole " + std::to_string(number) + " announced");
    if (_hole > 0) {
      // Honour: the fewest strokes on the last hole first, ties in the order of its tee.
      std::stable_sort(_tee_order.begin(), _tee_order.end(), [this](std::size_t a, std::size_t b) {
        return _players[a].strokes < _players[b].strokes;
      });
    } else {
      for (std::size_t k = 0; k < _players.size(); ++k) _tee_order.push_back(k);
    }
    _hole = number;
    _par = par;
    _hole_told = false;
    _teed.clear();
    for (Player& p : _players) {
      p.strokes = 0;
      p.holed = false;
      p.distance.reset();
    }
  }

  // Judges whose turn it is. While someone has yet to tee off, only the first such player in tee
  // order may be called; after that, nobody still playing may lie farther from the flag than the
  // one called.
  void new_turn(const std::string& name, int metres, const std::string& lie) {
    const std::size_t who = index_of(name);
    if (_turn_open) fail("a turn without a swing before " + name + "'s");
    if (_players[who].holed) fail(name + " called after holing out");
    std::optional<std::size_t> to_tee;
    for (std::size_t k : _tee_order)
      if (!_teed.contains(k)) {
        to_tee = k;
        break;
      }
    if (to_tee) {
      if (who != *to_tee) fail(name + " called to the tee before " + _players[*to_tee].name);
      if (lie != "el tee de salida") fail(name + " tees off from " + lie);
    } else {
      for (std::size_t k = 0; k < _players.size(); ++k) {
        const Player& other = _players[k];
        // Skips the player called, those who have holed out and those whose distance is unknown
        // after the water.
        if (k == who || other.holed || !other.distance) continue;
        // Only a strictly greater distance breaks the rule. The figures are whole metres, so two
        // balls told at the same distance may play in either order.
        if (*other.distance > metres) fail(name + " at " + std::to_string(metres) + " m plays before " + other.name);
      }
      // _current still names the player of the previous turn, as it is updated below. With the
      // order Ana, Luis, Eva and Luis having just played, position 1 leads to 2, Eva; a call to
      // Ana is counted. After Eva, (2 + 1) % 3 wraps round to Ana.
      const std::size_t next_in_order = _tee_order[(_tee_position(_current) + 1) % _tee_order.size()];
      if (who != next_in_order) ++_farthest_turns;
    }
    _players[who].distance = metres;
    _current = who;
    _turn_open = true;
  }

  // Relies on _tee_order holding each player once from the first hole on, so the search finds its
  // player.
  std::size_t _tee_position(std::size_t player) const {
    return static_cast<std::size_t>(std::find(_tee_order.begin(), _tee_order.end(), player) - _tee_order.begin());
  }

  // Compares the told strokes and score name with the reader's own count, penalties included, then
  // books the hole. A 5 on a par 4 adds 5 to the total and 1 to the difference.
  void holed_out(const std::string& name, int number, int strokes, const std::string& score) {
    const std::size_t who = index_of(name);
    Player& p = _players[who];
    if (who != _current) fail(name + " holed out on another's turn");
    if (number != _hole) fail(name + " holed out on hole " + std::to_string(number));
    if (strokes != p.strokes) fail(name + " told " + std::to_string(strokes) + " strokes, played " + std::to_string(p.strokes));
    if (score != score_name(p.strokes, _par)) fail(name + "'s score told as " + score);
    p.holed = true;
    p.total += p.strokes;
    p.diff += p.strokes - _par;
  }

  void hole_result(const std::string& text) {
    // A sorted copy: the tee order itself must stay as it is until new_hole, which sorts it for
    // the next tee.
    std::vector<std::size_t> order = _tee_order;
    std::stable_sort(order.begin(), order.end(), [this](std::size_t a, std::size_t b) {
      return _players[a].strokes < _players[b].strokes;
    });
    std::string expected = "Resultado del hoyo " + std::to_string(_hole) + ":";
    for (std::size_t k : order) {
      const Player& p = _players[k];
      if (!p.holed) fail(p.name + " had not holed out at the hole's result");
      // Builds the sentence word for word. After a 4 on hole 1, a par 4, Ana gets \" Ana, 4
      // golpes, va al par.\"; the difference is the one over all holes so far, not this hole's.
      expected += " " + p.name + ", " + strokes_words(p.strokes) + ", va " +
                  (p.diff == 0 ? std::string("al par") : diff_to_par_text(p.diff)) + ".";
    }
    if (text != expected) fail("hole result '" + text + "', not '" + expected + "'");
    _hole_told = true;
  }

  // Ranks the players by total, with ties in the order entered, gathers equal totals into groups
  // and compares the entire announcement with the one built from them.
  void round_result(const std::string& text) {
    std::vector<std::size_t> order(_players.size());
    for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
    std::stable_sort(order.begin(), order.end(),
                     [this](std::size_t a, std::size_t b) { return _players[a].total < _players[b].total; });
    std::vector<std::vector<std::size_t>> groups;
    for (std::size_t k : order) {
      // The order is sorted, so a player either equals the first member of the last group or opens
      // a new one. The empty check comes first because there is no last group at the start.
      if (groups.empty() || _players[groups.back().front()].total != _players[k].total) groups.emplace_back();
      groups.back().push_back(k);
    }
    auto names = [this](const std::vector<std::size_t>& group) {
      std::vector<std::string> out;
      for (std::size_t k : group) out.push_back(_players[k].name);
      return names_words(out);
    };
    // One player can speak for a whole group: equal totals over the same holes also mean equal
    // differences to par.
    auto total = [this](std::size_t k) {
      const int d = _players[k].diff;
      return strokes_words(_players[k].total) + ", " +
             (d == 0 ? std::string("igualando el par del campo") : diff_to_par_text(d));
    };
    const auto& first = groups.front();
    std::string expected = "Ronda terminada en " + std::string(_course.name) + ". " +
                           (first.size() == 1 ? "Gana " + names(first) + " con " + total(first.front()) + "."
                                              : "Empate en el primer puesto entre " + names(first) +
                                                    ", con " + total(first.front()) + ".") +
                           " Clasificación.";
    std::size_t place = 0;
    for (const auto& group : groups) {
      expected += " " + std::string(PLACES[place]) + " puesto" +
                  (group.size() == 1 ? ": " + names(group) + ", " : ", empate entre " + names(group) + ": ") +
                  total(group.front()) + ".";
      // A tie uses up as many places as it has players. With totals 26, 26 and 28, the first group
      // is told at index 0, \"Primer\"; place then becomes 2 and the third player is \"Tercer\",
      // with no second place.
      place += group.size();
    }
    if (text != expected) fail("round result '" + text + "', not '" + expected + "'");
    _result_told = true;
  }

  // Held by reference, so the course must outlive the reader.
  const Course& _course;
  std::vector<Player> _players;
  std::vector<std::size_t> _tee_order;
  std::set<std::size_t> _teed;
  // The player last called. It stays set after the swing, because the shot's text names no player
  // and is booked to this one.
  std::size_t _current = 0;
  // True from a turn's announcement until its swing; this is what shows a double swing or a
  // skipped one.
  bool _turn_open = false;
  int _hole = 0;
  int _par = 0;
  bool _hole_told = false;
  bool _result_told = false;
  int _farthest_turns = 0;
  int _penalties = 0;
  std::vector<std::string> _problems;
};

// Boots, sets up a game for these names on the only course unlocked, and leaves it on the
// first tee.
void start_friends(FlowHarness& h, const std::vector<std::string>& names) {
  h.boot_ready();
  while (MenuScreen::item_text(h.flow().menu_index()) != "Jugar con amigos") h.press(KEY_DOWN);
  h.press(KEY_RETURN);
  // The count starts at FRIENDS_MIN_PLAYERS, so each name beyond that takes one press of Down.
  for (std::size_t n = FRIENDS_MIN_PLAYERS; n < names.size(); ++n) h.press(KEY_DOWN);
  h.press(KEY_RETURN);
  for (const std::string& name : names) {
    type_text(h, name);
    h.press(KEY_RETURN);
  }
  // A failure here ends only this helper; the calling test goes on and may report further
  // failures.
  ASSERT_EQ(h.flow().phase(), Phase::idle);
}

TEST(FriendsPlay, WholeRoundsByTheScriptedPlayerKeepEveryRuleInEveryWordSaid) {
  const std::vector<std::string> names = {"Ana", "Luis", "Eva"};
  int farthest_turns = 0;
  for (std::uint64_t seed : {0u, 3u, 11u, 27u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    FlowHarness h;
    if (seed != 0) queue_random_draws(h, seed, 4000);  // seed 0: every draw the same, all tie
    h.boot_ready();
    ScriptedPlayer player(h, {.strategy = aimed_strategy(seed == 0 ? 4.0 : 25.0)});
    const PlayedFriends played = player.play_friends(COURSES.front(), names);
    TranscriptReader reader(COURSES.front(), names);
    // Only what was said up to the end of the game is read. Comparing the list with an empty one
    // makes a failure print every broken rule, not just that there was one.
    EXPECT_EQ(reader.problems(std::vector<Utterance>(h.speech.said.begin(), h.speech.said.begin() + played.end_said),
                              played.first_said),
              std::vector<std::string>{});
    farthest_turns += reader.farthest_turns();
  }
  // The farthest ball played out of the tee order at least once, or the reader checked less.
  EXPECT_GT(farthest_turns, 0);
}

TEST(FriendsPlay, EqualGamesTieForEveryPlaceAndKeepTheOrderEntered) {
  FlowHarness h;  // every draw the same: every player plays the same shots
  h.boot_ready();
  ScriptedPlayer player(h);
  player.play_friends(COURSES.front(), {"Ana", "Luis"});
  const FriendsGame& game = *h.flow().friends_game();
  const int total = game.players()[0].state.total_strokes;
  // The texts below are about a tie, so the test stops here if the equal draws did not produce
  // one.
  ASSERT_EQ(game.players()[1].state.total_strokes, total);
  std::string result;
  for (const Utterance& u : h.speech.said)
    if (u.text.starts_with("Ronda terminada en ")) result = u.text;
  EXPECT_NE(result.find(" Empate en el primer puesto entre Ana y Luis, con "), std::string::npos) << result;
  EXPECT_NE(result.find(" Primer puesto, empate entre Ana y Luis: "), std::string::npos) << result;
}

TEST(FriendsPlay, TheGameIsKeptInItsOwnFileAndTheRecordOfThePlayerAloneStaysByteForByte) {
  FlowHarness h;
  queue_random_draws(h, 5, 4000);
  h.write_history({{"campo_verde", 27}});
  FlowHarness::write_file(h.achievements_path(), "[\n  \"primer_birdie\"\n]\n");
  // Both files are read back before the boot, so that any rewrite from then on would show, even
  // one that changed only the layout.
  const std::string history = FlowHarness::read_file(h.history_path());
  const std::string achievements = FlowHarness::read_file(h.achievements_path());
  h.boot_ready();
  const std::set<std::string> unlocked = h.flow().unlocked_achievements();
  ScriptedPlayer player(h, {.strategy = aimed_strategy(0.0)});  // at the flag: birdies, maybe aces
  player.play_friends(COURSES[1], {"Ana", "Luis"});
  // Closing comes before the comparison, so that whatever is written at that moment is covered
  // too.
  h.flow().on_close();

  EXPECT_EQ(FlowHarness::read_file(h.history_path()), history);
  EXPECT_EQ(FlowHarness::read_file(h.achievements_path()), achievements);
  EXPECT_EQ(h.flow().unlocked_achievements(), unlocked);
  for (const Utterance& u : h.speech.said) EXPECT_FALSE(u.text.starts_with("¡Logro")) << u.text;

  const FriendsFile file = read_friends_file(h.dir.path() / "friends.json");
  ASSERT_EQ(file.state, FileState::ok);
  ASSERT_EQ(file.games.size(), 1u);
  const FriendsGameRecord& kept = file.games.front();
  EXPECT_EQ(kept.course_id, COURSES[1].id);
  EXPECT_EQ(kept.date, "2026-12-15T10:30:00");
  const FriendsGame& game = *h.flow().friends_game();
  ASSERT_EQ(kept.players.size(), 2u);
  for (std::size_t k = 0; k < 2; ++k) {
    const GameState& s = game.players()[k].state;
    EXPECT_EQ(kept.players[k].name, game.players()[k].name);
    EXPECT_EQ(kept.players[k].total_strokes, s.total_strokes);
    // Stops before the loop below would index a scorecard of the wrong length.
    ASSERT_EQ(kept.players[k].strokes.size(), 6u);
    std::int64_t sum = 0;
    for (std::size_t hole = 0; hole < 6; ++hole) {
      EXPECT_EQ(kept.players[k].strokes[hole], s.scorecard[hole].strokes);
      sum += kept.players[k].strokes[hole];
    }
    // The strokes kept per hole must add up to the total kept beside them, penalties included.
    EXPECT_EQ(sum, s.total_strokes);
  }

  // The history report now adds the game with friends.
  h.speech.clear();
  h.flow().speak_history();
  // Only the end is compared, since the sentence on the shared game comes after the rest of the
  // report.
  EXPECT_TRUE(h.speech.last().ends_with(friends_game_sentence(kept))) << h.speech.last();
  EXPECT_NE(h.speech.last().find("Última partida con amigos, en "), std::string::npos);
}

TEST(FriendsPlay, AGameThatCannotBeStoredIsSaidSoAndStoredWhenTheWindowCloses) {
  FlowHarness h;
  h.boot_ready();
  const std::filesystem::path friends = h.dir.path() / "friends.json";
  ScriptedPlayer player(h);
  {
    // Held for the inner block only. The store at the end of the last hole fails under it, and it
    // is released before on_close, whose new attempt can then succeed.
    const LockHeldElsewhere other_copy(h.dir.path());  // nothing can be written meanwhile
    ASSERT_TRUE(other_copy.held());
    const PlayedFriends played = player.play_friends(COURSES.front(), {"Ana", "Luis"});
    // Two players over six holes need at least 12 swings even with every ball holed from the tee,
    // so more than 12 shows a full round was really played.
    EXPECT_GT(played.swings, 12);
  }
  std::string result;
  for (const Utterance& u : h.speech.said)
    if (u.text.starts_with("Ronda terminada en ")) result = u.text;
  EXPECT_TRUE(result.ends_with(" No se pudo guardar la partida con amigos.")) << result;
  EXPECT_FALSE(std::filesystem::exists(friends));
  h.flow().on_close();
  const FriendsFile file = read_friends_file(friends);
  ASSERT_EQ(file.games.size(), 1u);
  EXPECT_EQ(file.games.front().players.front().name, "Ana");
}

TEST(FriendsPlay, ADamagedFileIsSetAsideAndSaidSo) {
  FlowHarness h;
  FlowHarness::write_file(h.dir.path() / "friends.json", "{not json");
  h.boot_ready();
  ScriptedPlayer player(h);
  player.play_friends(COURSES.front(), {"Ana", "Luis"});
  std::string result;
  for (const Utterance& u : h.speech.said)
    if (u.text.starts_with("Ronda terminada en ")) result = u.text;
  // The copy's name goes on after this prefix, so the text is searched for the part that stays the
  // same.
  EXPECT_NE(result.find(" El archivo dañado de las partidas con amigos quedó guardado aparte como "
                        "friends.json.corrupt-"),
            std::string::npos)
      << result;
  // One game means that the new file was started with this round and took nothing from the damaged
  // one.
  EXPECT_EQ(read_friends_file(h.dir.path() / "friends.json").games.size(), 1u);
}

// ---- Escape, and the keys that work throughout ---------------------------------------------------

TEST(FriendsPlay, EscapeEndsTheGameOnlyWhenPressedTwiceInARow) {
  struct Case {
    const char* what;
    std::vector<int> keys;
    Phase after;
    int warnings;  // times the second press was asked for
  };
  const std::vector<Case> cases = {
      {"once", {KEY_ESCAPE}, Phase::idle, 1},
      {"twice", {KEY_ESCAPE, KEY_ESCAPE}, Phase::menu, 1},
      {"a club in between", {KEY_ESCAPE, KEY_C, KEY_ESCAPE}, Phase::idle, 2},
      {"F1 in between", {KEY_ESCAPE, KEY_F1, KEY_ESCAPE}, Phase::idle, 2},
      {"a message reviewed in between", {KEY_ESCAPE, KEY_PAGEUP, KEY_ESCAPE}, Phase::idle, 2},
      {"a lone Shift in between", {KEY_ESCAPE, KEY_SHIFT, KEY_ESCAPE}, Phase::menu, 1},
      {"again after a cancel", {KEY_ESCAPE, KEY_I, KEY_ESCAPE, KEY_ESCAPE}, Phase::menu, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case gets a game of its own, since some of them end it and each counts its warnings
    // from zero.
    FlowHarness h;
    start_friends(h, {"Ana", "Luis"});
    h.speech.clear();
    for (int key : c.keys) h.press(key);
    EXPECT_EQ(h.flow().phase(), c.after);
    EXPECT_EQ(std::count_if(h.speech.said.begin(), h.speech.said.end(),
                            [](const Utterance& u) { return u.text == FRIENDS_ESCAPE_AGAIN_TEXT; }),
              c.warnings);
  }
}

TEST(FriendsPlay, LeavingWithEscapeStoresNothing) {
  FlowHarness h;
  start_friends(h, {"Ana", "Luis"});
  h.press(KEY_ESCAPE);
  h.press(KEY_ESCAPE);
  ASSERT_EQ(h.flow().phase(), Phase::menu);
  EXPECT_FALSE(std::filesystem::exists(h.dir.path() / "friends.json"));
  EXPECT_FALSE(std::filesystem::exists(h.history_path()));
}

TEST(FriendsPlay, TheFirstTurnIsAnnouncedAfterTheHoleAndTheKeysActOnThatPlayersBall) {
  FlowHarness h;
  start_friends(h, {"Ana", "Luis"});
  const std::vector<std::string> said = h.speech.texts();
  ASSERT_GE(said.size(), 3u);
  // The hole comes just before the turn, which is the last thing said and does not interrupt, so
  // the hole is heard out.
  EXPECT_TRUE(said[said.size() - 2].starts_with("Hoyo 1, par ")) << said[said.size() - 2];
  const int metres = round_half_even(h.flow().state().distance_remaining);
  EXPECT_EQ(said.back(), "Turno de Ana: " + std::to_string(metres) + " metros, en el tee de salida.");
  EXPECT_FALSE(h.speech.said.back().interrupt);
  EXPECT_EQ(h.flow().player_in_play(), 0u);
  EXPECT_TRUE(h.flow().beacon_pending());

  h.press(KEY_I);
  EXPECT_EQ(h.speech.last(), "Hoyo 1, par 4. Golpes en este hoyo: 0. Distancia a la bandera: " +
                                std::to_string(metres) + " metros. Terreno: Tee de salida. Palo actual: " +
                                std::string(h.flow().state().club->name) +
                                ". Puntería: recta hacia la bandera. Viento: " +
                                wind_description(h.flow().state().wind) + ". Clima: " +
                                describe_weather(h.flow().state().weather) + ".");
  h.press(KEY_H);
  EXPECT_EQ(h.speech.last(), CONTROLS_TEXT);
  h.press(KEY_M);
  EXPECT_EQ(h.speech.last(), "Ambiente silenciado.");
  h.press(KEY_RIGHT);
  // The arrow moves the aim of the player in turn by 5 and leaves the other's at 0.
  EXPECT_EQ(h.flow().friends_game()->players()[0].state.aim_offset, 5);
  EXPECT_EQ(h.flow().friends_game()->players()[1].state.aim_offset, 0);
  EXPECT_EQ(h.view.label("aim"), aim_description(5));
}

TEST(FriendsPlay, EachPlayerHasTheirOwnClubAndAimAndTheTurnPassesAfterTheShotIsTold) {
  FlowHarness h;
  start_friends(h, {"Ana", "Luis"});
  ScriptedPlayer player(h);
  const Club* tee_club = h.flow().state().club;
  h.press(KEY_C);      // Ana takes another club
  h.press(KEY_RIGHT);  // and aims 5 right
  ASSERT_NE(h.flow().state().club, tee_club);
  // Both start the hole with the same club, so a change that leaked from one ball to the other
  // would show here.
  EXPECT_EQ(h.flow().friends_game()->players()[1].state.club, tee_club);
  EXPECT_EQ(h.flow().friends_game()->players()[1].state.aim_offset, 0);
  player.swing(timed_swing(*h.flow().state().club, 0.5, 0.0));
  // The phase turns idle again only when the next turn begins, by which time the shot has been
  // announced.
  player.wait_until([&] { return h.flow().phase() == Phase::idle; }, 10000, "the landing");
  ASSERT_EQ(h.flow().player_in_play(), 1u);
  const std::vector<Utterance>& said = h.speech.said;
  EXPECT_TRUE(said[said.size() - 2].text.starts_with("Golpe con ")) << said[said.size() - 2].text;
  EXPECT_TRUE(said.back().text.starts_with("Turno de Luis: ")) << said.back().text;
  EXPECT_FALSE(said.back().interrupt);
  EXPECT_EQ(h.flow().state().club, tee_club);  // Luis's own, untouched by Ana's choice
  EXPECT_EQ(h.view.label("club"), std::string(tee_club->name));
  // Ana has already played a stroke, so a 0 can only come from Luis's ball.
  EXPECT_EQ(h.view.label("strokes"), "0");  // the status shows Luis's ball
  EXPECT_EQ(h.view.label("lie"), "Tee de salida");
  h.press(KEY_LEFT);
  EXPECT_EQ(h.flow().friends_game()->players()[1].state.aim_offset, -5);
  EXPECT_EQ(h.flow().friends_game()->players()[0].state.aim_offset, 0);  // as her shot left it
}

TEST(FriendsPlay, TheWindowClosingDuringAHoleOfFriendsAwardsNothing) {
  FlowHarness h;
  FlowHarness::write_file(h.achievements_path(), "[]\n");
  start_friends(h, {"Ana", "Luis"});
  ScriptedPlayer player(h, {.strategy = aimed_strategy(0.0)});
  // The phase becomes holeComplete as soon as one ball drops, even with the other player still on
  // the hole, so the window may close with the hole half played. A swing is made only in idle; any
  // other pass of the loop just waits.
  while (h.flow().phase() != Phase::holeComplete) {
    if (h.flow().phase() == Phase::idle) player.swing(aimed_strategy(0.0)(h.flow()));
    player.wait_until([&] { return h.flow().phase() != Phase::resolving; }, 10000, "the landing");
  }
  h.flow().on_close();
  EXPECT_EQ(FlowHarness::read_file(h.achievements_path()), "[]\n");
  EXPECT_TRUE(h.flow().unlocked_achievements().empty());
}

}  // namespace
}  // namespace brivelo::testing
