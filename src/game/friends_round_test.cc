// A whole round for three players, played through the turn rules alone: each player follows a
// plan of where each of their shots ends, whoever's turn it is; the order of play and every text
// spoken comes from the rules and is checked word for word.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "game/friends_game.h"
#include "game/friends_texts.h"
#include "game/testing/fixed_draws.h"
#include "game/testing/friends_shots.h"

namespace brivelo {
namespace {

using testing::FixedDraws;
using testing::shoot_to;

// Metres left after each shot, per hole, for Ana, Inés and Carlos (0 holes the ball).
using Plan = std::vector<std::deque<double>>;
const std::vector<Plan> PLANS = {
    {{110, 0}, {130, 40, 0}, {110, 30, 0}},    // 1: par 4, 320 m; Ana and Carlos level at 110
    {{10, 0}, {0}, {30, 0}},                   // 2: par 3, 150 m; Inés holes in one and waits
    {{270, 90, 0}, {280, 100, 0}, {280, 100, 0}},  // 3: par 5, 480 m; Inés and Carlos level twice
    {{145, 0}, {155, 0}, {165, 20, 0}},        // 4: par 4, 355 m
    {{30, 0}, {30, 0}, {0}},                   // 5: par 3, 170 m; Carlos holes in one
    {{90, 0}, {100, 0}, {100, 0}},             // 6: par 4, 300 m
};

std::vector<std::string> play_round() {
  FixedDraws draws{0.9, 0.5};  // dry, normal greens; every shot's jitter draw is then 0.5
  FriendsGame game(draws, COURSES[0], {"Ana", "Inés", "Carlos"});
  std::vector<std::string> heard;
  for (int hole = 0; hole < 6; ++hole) {
    draws.push({0.0, 0.5});  // calm
    game.setup_hole(hole);
    Plan plan = PLANS[static_cast<std::size_t>(hole)];
    while (const auto who = game.current()) {
      heard.push_back(turn_announcement(game.players()[*who]));
      EXPECT_FALSE(plan[*who].empty()) << "hole " << hole + 1 << ": a turn too many for " << *who;
      if (plan[*who].empty()) return heard;
      const FriendsShot shot = shoot_to(game, plan[*who].front());
      plan[*who].pop_front();
      EXPECT_EQ(shot.player, *who);
      if (shot.score_name) heard.push_back(game.players()[*who].name + " acaba: " + *shot.score_name);
    }
    heard.push_back(hole_result_text(game));
    EXPECT_EQ(game.round_over(), hole == 5);
  }
  heard.push_back(round_result_text(game));
  return heard;
}

TEST(FriendsRound, ThreePlayersWholeRound) {
  const std::vector<std::string> expected = {
      // Hole 1: the order entered on the first tee, then the farthest; level balls go in tee order.
      "Turno de Ana: 320 metros, en el tee de salida.",
      "Turno de Inés: 320 metros, en el tee de salida.",
      "Turno de Carlos: 320 metros, en el tee de salida.",
      "Turno de Inés: 130 metros, en la calle.",
      "Turno de Ana: 110 metros, en la calle.",
      "Ana acaba: ¡Águila!",
      "Turno de Carlos: 110 metros, en la calle.",
      "Turno de Inés: 40 metros, en la calle.",
      "Inés acaba: Birdie",
      "Turno de Carlos: 30 metros, en la calle.",
      "Carlos acaba: Birdie",
      "Resultado del hoyo 1: Ana, 2 golpes, va 2 bajo par. Inés, 3 golpes, va 1 bajo par. "
      "Carlos, 3 golpes, va 1 bajo par.",
      // Hole 2: Ana has the honour; Inés and Carlos tied and keep their order.
      "Turno de Ana: 150 metros, en el tee de salida.",
      "Turno de Inés: 150 metros, en el tee de salida.",
      "Inés acaba: ¡Águila!",
      "Turno de Carlos: 150 metros, en el tee de salida.",
      "Turno de Carlos: 30 metros, en la calle.",
      "Carlos acaba: Birdie",
      "Turno de Ana: 10 metros, en el green.",
      "Ana acaba: Birdie",
      "Resultado del hoyo 2: Inés, 1 golpe, va 3 bajo par. Ana, 2 golpes, va 3 bajo par. "
      "Carlos, 2 golpes, va 2 bajo par.",
      // Hole 3: Inés first; Ana before Carlos, level on hole 2.
      "Turno de Inés: 480 metros, en el tee de salida.",
      "Turno de Ana: 480 metros, en el tee de salida.",
      "Turno de Carlos: 480 metros, en el tee de salida.",
      "Turno de Inés: 280 metros, en la calle.",
      "Turno de Carlos: 280 metros, en la calle.",
      "Turno de Ana: 270 metros, en la calle.",
      "Turno de Inés: 100 metros, en la calle.",
      "Inés acaba: ¡Águila!",
      "Turno de Carlos: 100 metros, en la calle.",
      "Carlos acaba: ¡Águila!",
      "Turno de Ana: 90 metros, en la calle.",
      "Ana acaba: ¡Águila!",
      "Resultado del hoyo 3: Inés, 3 golpes, va 5 bajo par. Ana, 3 golpes, va 5 bajo par. "
      "Carlos, 3 golpes, va 4 bajo par.",
      // Hole 4: all level on hole 3, so the tee order of hole 3 stays (not the order entered).
      "Turno de Inés: 355 metros, en el tee de salida.",
      "Turno de Ana: 355 metros, en el tee de salida.",
      "Turno de Carlos: 355 metros, en el tee de salida.",
      "Turno de Carlos: 165 metros, en la calle.",
      "Turno de Inés: 155 metros, en la calle.",
      "Inés acaba: ¡Águila!",
      "Turno de Ana: 145 metros, en la calle.",
      "Ana acaba: ¡Águila!",
      "Turno de Carlos: 20 metros, en la calle.",
      "Carlos acaba: Birdie",
      "Resultado del hoyo 4: Inés, 2 golpes, va 7 bajo par. Ana, 2 golpes, va 7 bajo par. "
      "Carlos, 3 golpes, va 5 bajo par.",
      // Hole 5.
      "Turno de Inés: 170 metros, en el tee de salida.",
      "Turno de Ana: 170 metros, en el tee de salida.",
      "Turno de Carlos: 170 metros, en el tee de salida.",
      "Carlos acaba: ¡Águila!",
      "Turno de Inés: 30 metros, en la calle.",
      "Inés acaba: Birdie",
      "Turno de Ana: 30 metros, en la calle.",
      "Ana acaba: Birdie",
      "Resultado del hoyo 5: Carlos, 1 golpe, va 7 bajo par. Inés, 2 golpes, va 8 bajo par. "
      "Ana, 2 golpes, va 8 bajo par.",
      // Hole 6: Carlos has the honour.
      "Turno de Carlos: 300 metros, en el tee de salida.",
      "Turno de Inés: 300 metros, en el tee de salida.",
      "Turno de Ana: 300 metros, en el tee de salida.",
      "Turno de Carlos: 100 metros, en la calle.",
      "Carlos acaba: ¡Águila!",
      "Turno de Inés: 100 metros, en la calle.",
      "Inés acaba: ¡Águila!",
      "Turno de Ana: 90 metros, en la calle.",
      "Ana acaba: ¡Águila!",
      "Resultado del hoyo 6: Carlos, 2 golpes, va 9 bajo par. Inés, 2 golpes, va 10 bajo par. "
      "Ana, 2 golpes, va 10 bajo par.",
      "Ronda terminada en Campo Verde. Empate en el primer puesto entre Ana e Inés, con 13 golpes, "
      "10 bajo par. Clasificación. Primer puesto, empate entre Ana e Inés: 13 golpes, 10 bajo par. "
      "Tercer puesto: Carlos, 14 golpes, 9 bajo par.",
  };
  const std::vector<std::string> heard = play_round();
  ASSERT_EQ(heard.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(heard[i], expected[i]) << "line " << i;
}

}  // namespace
}  // namespace brivelo
