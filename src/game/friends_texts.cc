/*
 * Builds the Spanish sentences that tell a shared round: turns, finished holes, hole results and
 * the final ranking. Small helpers supply counted nouns, joined names and scores, and the sentence
 * functions read the game through its rankings without changing it. Hole texts use the strokes of
 * the current hole, so they must be built before the next setup_hole. The round's texts group tied
 * players first, so that each shared place is told once.
 */
#include "game/friends_texts.h"

#include <array>
#include <string>

#include "game/describe.h"
#include "game/lies.h"
#include "game/text.h"

namespace brivelo {

namespace {

// "Primer puesto" ... "Cuarto puesto": a place needs no more words than there can be players.
constexpr std::array<std::string_view, FRIENDS_MAX_PLAYERS> PLACE_WORDS = {"Primer", "Segundo",
                                                                           "Tercer", "Cuarto"};

bool starts_with(std::string_view text, std::string_view prefix) {
  // substr stops at the end of the text, so a text shorter than the prefix compares unequal.
  return text.substr(0, prefix.size()) == prefix;
}

// Whether a name begins with the sound of i not followed by another vowel (Inés, Íñigo,
// Hilario), before which "y" is said "e". "Ian" and "Hierro" keep "y": i and the next vowel
// sound together.
bool begins_with_i_sound(const std::string& name) {
  // Lower-casing first lets one set of lower-case literals match "Inés" and "INÉS" alike.
  const std::string lower = to_lower_utf8(name);
  std::string_view rest = lower;
  if (starts_with(rest, "h")) rest.remove_prefix(1);
  if (starts_with(rest, "i")) {
    rest.remove_prefix(1);
  } else if (starts_with(rest, "í")) {
    // The accented letter takes more than one byte in UTF-8, so its length is measured rather than
    // written as 1.
    rest.remove_prefix(std::string_view("í").size());
  } else {
    return false;
  }
  // What follows the i decides: "Inés" leaves "nés" and gives true, "Hierro" leaves "erro" and
  // gives false. A name that ends after the i also gives true.
  for (std::string_view vowel : {"a", "e", "o", "u", "á", "é", "ó", "ú"}) {
    if (starts_with(rest, vowel)) return false;
  }
  return true;
}

// "Ana, 3 golpes, va 1 bajo par." -- one player's line of a hole's result.
std::string hole_line(const FriendsPlayer& player) {
  // The scorecard already holds this hole for a player who has holed out, so the difference
  // includes it.
  const int diff = diff_to_par_so_far(player.state);
  const std::string so_far = diff == 0 ? std::string("al par") : diff_to_par_text(diff);
  return player.name + ", " + strokes_text(player.state.strokes_this_hole) + ", va " + so_far + ".";
}

// "24 golpes, 1 bajo par" -- a player's round as its result says it.
std::string round_total(const FriendsPlayer& player) {
  return strokes_text(player.state.total_strokes) + ", " + round_diff_text(diff_to_par_so_far(player.state));
}

// The players sharing each place, in the order of round_ranking.
std::vector<std::vector<std::size_t>> places_shared(const FriendsGame& game) {
  std::vector<std::vector<std::size_t>> groups;
  int last_place = 0;
  for (const FriendsPlace& entry : game.round_ranking()) {
    // Equal places are adjacent in the ranking, so comparing with the previous one is enough.
    // Places 1, 2, 2, 4 give groups of one, two and one.
    if (groups.empty() || entry.place != last_place) groups.emplace_back();
    groups.back().push_back(entry.player);
    last_place = entry.place;
  }
  return groups;
}

std::vector<std::string> names_of(const FriendsGame& game, const std::vector<std::size_t>& who) {
  std::vector<std::string> names;
  for (std::size_t index : who) names.push_back(game.players()[index].name);
  return names;
}

}  // namespace

std::string player_count_text(std::size_t count) { return std::to_string(count) + " jugadores"; }

std::string default_player_name(std::size_t number) { return "Jugador " + std::to_string(number); }

std::string join_names(const std::vector<std::string>& names) {
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) {
      const bool last = i + 1 == names.size();
      // Only the last name decides between "y" and "e", as commas precede the others: "Ana, Luis e
      // Inés". A single name gets no joiner, and an empty list gives an empty text.
      text += !last ? ", " : begins_with_i_sound(names[i]) ? " e " : " y ";
    }
    text += names[i];
  }
  return text;
}

std::string metres_text(int metres) {
  return std::to_string(metres) + (metres == 1 ? " metro" : " metros");
}

std::string strokes_text(int strokes) {
  return std::to_string(strokes) + (strokes == 1 ? " golpe" : " golpes");
}

std::string lie_with_article(Lie lie) {
  // Only the fairway's name is feminine here ("la calle"); a new lie with a feminine name needs
  // its own case.
  const std::string_view article = lie == Lie::fairway ? "la " : "el ";
  return std::string(article) + to_lower_utf8(lie_name(lie));
}

std::string turn_announcement(const FriendsPlayer& player) {
  return "Turno de " + player.name + ": " +
         metres_text(round_half_even(player.state.distance_remaining)) + ", en " +
         lie_with_article(player.state.lie) + ".";
}

std::string holed_out_text(const FriendsPlayer& player, std::string_view score_name) {
  return player.name + " completa el hoyo " + std::to_string(player.state.hole().number) + " en " +
         strokes_text(player.state.strokes_this_hole) + ": " + std::string(score_name) + ".";
}

std::string hole_result_text(const FriendsGame& game) {
  // Any player would do, since setup_hole moves everyone to the same hole; the constructor's
  // minimum of two means there is a first one.
  const int number = game.players().front().state.hole().number;
  std::string text = "Resultado del hoyo " + std::to_string(number) + ":";
  for (std::size_t index : game.hole_ranking()) text += " " + hole_line(game.players()[index]);
  return text;
}

std::string winner_sentence(const FriendsGame& game) {
  const std::vector<std::size_t> first = places_shared(game).front();
  // One member speaks for the group: tied players have equal strokes, and over the same completed
  // holes also an equal difference to par.
  const std::string total = round_total(game.players()[first.front()]);
  if (first.size() == 1)
    return "Gana " + game.players()[first.front()].name + " con " + total + ".";
  return "Empate en el primer puesto entre " + join_names(names_of(game, first)) + ", con " +
         total + ".";
}

std::string round_result_text(const FriendsGame& game) {
  std::string text = "Ronda terminada en " + std::string(game.course().name) + ". " +
                     winner_sentence(game) + " Clasificación.";
  std::size_t place = 0;  // 0-based: players ranked ahead of this group
  for (const std::vector<std::size_t>& group : places_shared(game)) {
    const std::string who = group.size() == 1
                                ? ": " + game.players()[group.front()].name + ", "
                                : ", empate entre " + join_names(names_of(game, group)) + ": ";
    text += " " + std::string(PLACE_WORDS[place]) + " puesto" + who +
            round_total(game.players()[group.front()]) + ".";
    // Advancing by the group's size skips the shared places: after two tied for first, the index
    // goes from 0 to 2 and the next group is "Tercer". It stays below the number of players, so
    // within PLACE_WORDS.
    place += group.size();
  }
  return text;
}

}  // namespace brivelo
