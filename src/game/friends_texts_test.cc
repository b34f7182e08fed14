/*
 * Checks the exact Spanish sentences a game with friends produces, from joined names and counts up
 * to the ranking at the end of a round. Where inputs vary, a table of cases is compared as whole
 * strings, so punctuation and spacing count too. No stroke is played: the tests write distance,
 * lie, strokes and scorecards straight into each player's GameState, and the text functions read
 * them back. The hole and round results share one helper that builds their scorecards.
 */
#include "game/friends_texts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/testing/fixed_draws.h"

namespace brivelo {
namespace {

using testing::FixedDraws;

TEST(FriendsTexts, JoinNamesSaysYOrE) {
  struct Case {
    std::vector<std::string> names;
    const char* expected;
  };
  // Only the name after the conjunction decides between y and e, so "Inés y Ana" keeps y. The e
  // cases cover upper case, an accented Í and a silent h; a lone "H" has no vowel after it and
  // keeps y. An empty list gives an empty string.
  const Case cases[] = {
      {{}, ""},
      {{"Ana"}, "Ana"},
      {{"Ana", "Luis"}, "Ana y Luis"},
      {{"Ana", "Luis", "Eva"}, "Ana, Luis y Eva"},
      {{"Ana", "Luis", "Eva", "Pablo"}, "Ana, Luis, Eva y Pablo"},
      {{"Luis", "Inés"}, "Luis e Inés"},
      {{"Ana", "Ilse", "Ivo"}, "Ana, Ilse e Ivo"},
      {{"Ana", "ISABEL"}, "Ana e ISABEL"},
      {{"Ana", "Íñigo"}, "Ana e Íñigo"},
      {{"Ana", "hilario"}, "Ana e hilario"},
      {{"Ana", "Hierro"}, "Ana y Hierro"},  // i and e sound together: "y"
      {{"Ana", "Ian"}, "Ana y Ian"},
      {{"Ana", "Hugo"}, "Ana y Hugo"},
      {{"Inés", "Ana"}, "Inés y Ana"},
      {{"Ana", "H"}, "Ana y H"},
  };
  for (const Case& c : cases) EXPECT_EQ(join_names(c.names), c.expected);
}

TEST(FriendsTexts, CountsAndDefaultNames) {
  EXPECT_EQ(metres_text(1), "1 metro");
  EXPECT_EQ(metres_text(0), "0 metros");
  EXPECT_EQ(metres_text(143), "143 metros");
  EXPECT_EQ(strokes_text(1), "1 golpe");
  EXPECT_EQ(strokes_text(2), "2 golpes");
  EXPECT_EQ(player_count_text(3), "3 jugadores");
  EXPECT_EQ(default_player_name(1), "Jugador 1");
  EXPECT_EQ(default_player_name(4), "Jugador 4");
}

TEST(FriendsTexts, TurnAnnouncement) {
  struct Case {
    const char* name;
    double distance;
    Lie lie;
    const char* expected;
  };
  // The noun's number follows the rounded distance: 0.6 rounds to 1 and gives "1 metro". The
  // halves 142.5 and 25.5 go to their even neighbours 142 and 26, one down and one up.
  const Case cases[] = {
      {"Ana", 143.4, Lie::fairway, "Turno de Ana: 143 metros, en la calle."},
      {"Luis", 320.0, Lie::tee, "Turno de Luis: 320 metros, en el tee de salida."},
      {"Eva", 142.5, Lie::rough, "Turno de Eva: 142 metros, en el rough."},  // halves to even
      {"Pablo", 0.6, Lie::green, "Turno de Pablo: 1 metro, en el green."},
      {"María José", 25.5, Lie::bunker, "Turno de María José: 26 metros, en el bunker de arena."},
  };
  for (const Case& c : cases) {
    FixedDraws draws;
    FriendsPlayer player{c.name, GameState(draws), false};
    player.state.distance_remaining = c.distance;
    player.state.lie = c.lie;
    EXPECT_EQ(turn_announcement(player), c.expected);
  }
}

TEST(FriendsTexts, HoledOutSaysWhose) {
  struct Case {
    int hole_index, strokes;
    const char* score;
    const char* expected;
  };
  // hole_index counts from 0 and the sentence from 1, so index 2 reads "hoyo 3".
  const Case cases[] = {
      {2, 4, "Birdie", "Eva completa el hoyo 3 en 4 golpes: Birdie."},
      {1, 1, "¡Águila!", "Eva completa el hoyo 2 en 1 golpe: ¡Águila!."},
  };
  for (const Case& c : cases) {
    FixedDraws draws;
    FriendsPlayer player{"Eva", GameState(draws), false};
    player.state.setup_hole(c.hole_index);
    // Must follow setup_hole, which sets the strokes back to 0.
    player.state.strokes_this_hole = c.strokes;
    EXPECT_EQ(holed_out_text(player, c.score), c.expected);
  }
}

// A scorecard of completed holes on the first course whose strokes are par but for the first
// hole, which carries `diff`.
std::vector<ScorecardEntry> card(std::size_t holes, int diff) {
  std::vector<ScorecardEntry> entries;
  for (std::size_t i = 0; i < holes; ++i) {
    const Hole& hole = COURSES[0].holes[i];
    // With par 4 and par 3 holes, card(2, -2) holds 2 and 3 strokes: 5 against 7, so 2 under par.
    entries.push_back({hole.number, hole.par, hole.par + (i == 0 ? diff : 0), ""});
  }
  return entries;
}

TEST(FriendsTexts, HoleResultBestFirstTiesInTeeOrder) {
  {
    FixedDraws draws;
    FriendsGame game(draws, COURSES[0], {"Ana", "Luis"});
    game.setup_hole(0);
    game.player(0).state.strokes_this_hole = 3;
    game.player(0).state.scorecard = card(1, -1);
    game.player(1).state.strokes_this_hole = 4;
    game.player(1).state.scorecard = card(1, 0);
    EXPECT_EQ(hole_result_text(game), "Resultado del hoyo 1: Ana, 3 golpes, va 1 bajo par. Luis, 4 golpes, va al par.");
  }
  FixedDraws draws;
  FriendsGame game(draws, COURSES[0], {"Ana", "Luis", "Eva"});
  game.setup_hole(1);  // hole 2, par 3
  // Ana and Eva tie on this hole, and Ana stays ahead by tee order although her running total is
  // worse. The strokes told come from strokes_this_hole, the running total from the scorecard:
  // Luis's card has 3 strokes on this hole, yet the text says 1.
  const int strokes[] = {4, 1, 4};
  const int diffs[] = {2, -2, 0};
  for (std::size_t i = 0; i < 3; ++i) {
    game.player(i).state.strokes_this_hole = strokes[i];
    game.player(i).state.scorecard = card(2, diffs[i]);
  }
  EXPECT_EQ(hole_result_text(game),
            "Resultado del hoyo 2: Luis, 1 golpe, va 2 bajo par. Ana, 4 golpes, va 2 sobre par. "
            "Eva, 4 golpes, va al par.");
}

TEST(FriendsTexts, RoundResultRankedWithSharedPlaces) {
  struct Case {
    std::vector<std::string> names;
    std::vector<int> totals;  // the first course's par is 23
    const char* winner;
    const char* ranking;
  };
  // A tie uses up the places it covers: two players sharing second are followed by fourth, two
  // sharing first by third.
  const Case cases[] = {
      {{"Ana", "Luis"}, {22, 25}, "Gana Ana con 22 golpes, 1 bajo par.",
       "Primer puesto: Ana, 22 golpes, 1 bajo par. Segundo puesto: Luis, 25 golpes, 2 sobre par."},
      {{"Ana", "Luis", "Eva", "Inés"}, {26, 23, 26, 30},
       "Gana Luis con 23 golpes, igualando el par del campo.",
       "Primer puesto: Luis, 23 golpes, igualando el par del campo. Segundo puesto, empate entre "
       "Ana y Eva: 26 golpes, 3 sobre par. Cuarto puesto: Inés, 30 golpes, 7 sobre par."},
      {{"Ana", "Luis", "Inés"}, {24, 24, 24},
       "Empate en el primer puesto entre Ana, Luis e Inés, con 24 golpes, 1 sobre par.",
       "Primer puesto, empate entre Ana, Luis e Inés: 24 golpes, 1 sobre par."},
      {{"Ana", "Eva", "Hilario"}, {25, 22, 22},
       "Empate en el primer puesto entre Eva e Hilario, con 22 golpes, 1 bajo par.",
       "Primer puesto, empate entre Eva e Hilario: 22 golpes, 1 bajo par. Tercer puesto: Ana, 25 "
       "golpes, 2 sobre par."},
  };
  for (const Case& c : cases) {
    FixedDraws draws;
    FriendsGame game(draws, COURSES[0], c.names);
    for (std::size_t i = 0; i < c.names.size(); ++i) {
      game.player(i).state.total_strokes = c.totals[i];
      // Makes the card add up to the total: for 22, card(6, -1) has 3 strokes on the par-4 first
      // hole and par on the other five, 22 in all.
      game.player(i).state.scorecard = card(6, c.totals[i] - 23);
    }
    EXPECT_EQ(winner_sentence(game), c.winner);
    EXPECT_EQ(round_result_text(game), std::string("Ronda terminada en Campo Verde. ") + c.winner +
                                           " Clasificación. " + c.ranking);
  }
}

}  // namespace
}  // namespace brivelo
