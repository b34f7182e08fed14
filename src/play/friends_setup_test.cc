// A game with friends' set-up, on the simulated clock: the menu row, the number of players,
// each name typed by ear (letters, Backspace, an empty name, the last game's names offered
// again), the course, and Escape back one step at a time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/friends_texts.h"
#include "history/friends_history.h"
#include "play/testing/fakes.h"
#include "play/testing/scripted_player.h"

namespace brivelo::testing {
namespace {

constexpr std::string_view COUNT_PROMPT_2 =
    "Jugar con amigos. ¿Cuántos jugadores? Usa flecha arriba y flecha abajo para elegir entre dos "
    "y cuatro, y Enter para confirmar. 2 jugadores";

// From the menu's first row down to "Jugar con amigos", then Enter.
void open_setup(FlowHarness& h) {
  h.boot_ready();
  h.press(KEY_UP);
  h.press(KEY_UP);
  h.press(KEY_UP);
  ASSERT_EQ(h.speech.last(), "Jugar con amigos");
  h.press(KEY_RETURN);
  ASSERT_EQ(h.flow().phase(), Phase::friendssetup);
}

// Writes friends.json with one game of these players on the first course.
void write_last_game(FlowHarness& h, const std::vector<std::string>& names) {
  FriendsGameRecord game;
  game.date = "2026-12-01T10:00:00";
  game.course_id = std::string(COURSES.front().id);
  for (const std::string& name : names) {
    FriendsPlayerRecord& player = game.players.emplace_back();
    player.name = name;
    player.strokes = {4, 4, 4, 4, 4, 4};
    player.total_strokes = 24;
  }
  ASSERT_TRUE(save_friends_game(h.dir.path() / "friends.json", game).stored);
}

// The names of the game with friends in play, in the order entered.
std::vector<std::string> player_names(FlowHarness& h) {
  std::vector<std::string> names;
  for (const FriendsPlayer& p : h.flow().friends_game()->players()) names.push_back(p.name);
  return names;
}

TEST(FriendsSetup, TheRowStandsJustBeforeTheCalibrationAndAsksHowManyPlay) {
  FlowHarness h;
  open_setup(h);
  EXPECT_EQ(h.speech.last(), COUNT_PROMPT_2);
  EXPECT_TRUE(h.speech.said.back().interrupt);
  EXPECT_TRUE(h.audio.menu_music_playing());
  EXPECT_EQ(h.view.label("phase"), "Preparando la partida con amigos");
}

TEST(FriendsSetup, UpAndDownChooseTwoToFourAndStayAtTheEnds) {
  struct Case {
    std::vector<int> keys;
    std::vector<std::string> said;
  };
  const std::vector<Case> cases = {
      {{KEY_DOWN, KEY_DOWN, KEY_DOWN}, {"3 jugadores", "4 jugadores", "4 jugadores"}},
      {{KEY_UP}, {"2 jugadores"}},
      {{KEY_DOWN, KEY_UP, KEY_UP}, {"3 jugadores", "2 jugadores", "2 jugadores"}},
  };
  for (const Case& c : cases) {
    FlowHarness h;
    open_setup(h);
    h.speech.clear();
    for (int key : c.keys) h.press(key);
    EXPECT_EQ(h.speech.texts(), c.said);
  }
}

TEST(FriendsSetup, EachLetterIsSpokenBackspaceSaysWhatWentAndEnterKeepsTheName) {
  FlowHarness h;
  open_setup(h);
  h.press(KEY_RETURN);
  EXPECT_EQ(h.speech.last(),
            "Nombre del jugador 1. Escríbelo letra por letra y pulsa Enter. Si lo dejas vacío, "
            "será Jugador 1.");
  h.speech.clear();
  type_text(h, "Añx");
  h.press(KEY_BACK);
  type_text(h, "a");
  h.press(KEY_RETURN);
  EXPECT_EQ(h.speech.texts(),
            (std::vector<std::string>{"a mayúscula", "eñe", "equis", "Borrado: equis.", "a",
                                      "Nombre: Aña.",
                                      "Nombre del jugador 2. Escríbelo letra por letra y pulsa "
                                      "Enter. Si lo dejas vacío, será Jugador 2."}));
  EXPECT_FALSE(h.speech.said.back().interrupt);  // the next name waits behind the one kept
  EXPECT_EQ(h.view.menu_label, "Jugadores: 2\nAña\n> ");
}

TEST(FriendsSetup, LetterKeysTypeAndDoNotActWhileANameIsTyped) {
  FlowHarness h;
  open_setup(h);
  h.press(KEY_RETURN);
  h.speech.clear();
  type_text(h, "Hupmi");  // H, U, P, M and I are keys of their own elsewhere
  EXPECT_EQ(h.speech.texts(), (std::vector<std::string>{"hache mayúscula", "u", "pe", "eme", "i"}));
  EXPECT_FALSE(h.audio.muted());
  EXPECT_EQ(h.flow().phase(), Phase::friendssetup);
}

TEST(FriendsSetup, AHeldKeyTypesOnceAndACharacterWithoutAKeyTypesNothing) {
  FlowHarness h;
  open_setup(h);
  h.press(KEY_RETURN);
  h.speech.clear();
  h.flow().on_key_down('A', 38);
  h.flow().on_char(U'a');
  h.flow().on_key_down('A', 38);  // auto-repeat: no key-up in between
  h.flow().on_char(U'a');
  h.flow().on_char(U'a');
  h.flow().on_key_up('A', 38);
  EXPECT_EQ(h.speech.texts(), (std::vector<std::string>{"a"}));
}

TEST(FriendsSetup, AnEmptyNameBecomesJugadorNAndATakenNameIsRefused) {
  FlowHarness h;
  open_setup(h);
  h.press(KEY_DOWN);    // three players
  h.press(KEY_RETURN);
  h.press(KEY_RETURN);  // nothing typed
  EXPECT_EQ(h.speech.said[h.speech.said.size() - 2].text, "Nombre: Jugador 1.");
  type_text(h, "jugador 1");
  h.press(KEY_RETURN);
  EXPECT_EQ(h.speech.last(), "Ese nombre ya lo tiene otro jugador. Escribe otro.");
  EXPECT_EQ(h.flow().phase(), Phase::friendssetup);
  h.press(KEY_BACK);
  type_text(h, "2");
  h.press(KEY_RETURN);
  EXPECT_EQ(h.speech.said[h.speech.said.size() - 2].text, "Nombre: jugador 2.");
  h.press(KEY_RETURN);  // "Jugador 3", and the only course starts the game
  ASSERT_EQ(h.flow().phase(), Phase::idle);
  EXPECT_EQ(player_names(h), (std::vector<std::string>{"Jugador 1", "jugador 2", "Jugador 3"}));
}

TEST(FriendsSetup, TheLastGamesNamesAndCountAreOfferedAgain) {
  FlowHarness h;
  write_last_game(h, {"Ana", "Luis", "Eva"});
  open_setup(h);
  EXPECT_TRUE(h.speech.last().ends_with("3 jugadores"));
  h.press(KEY_RETURN);
  EXPECT_EQ(h.speech.last(),
            "Nombre del jugador 1: Ana, como en la última partida. Pulsa Enter para mantenerlo, o "
            "escribe otro.");
  h.press(KEY_RETURN);  // Ana kept
  EXPECT_EQ(h.speech.last(),
            "Nombre del jugador 2: Luis, como en la última partida. Pulsa Enter para mantenerlo, "
            "o escribe otro.");
  EXPECT_EQ(h.flow().typed_name(), "Luis");  // what a shell's name field shows
  type_text(h, "Inés");  // typed over the offered name
  EXPECT_EQ(h.flow().typed_name(), "Inés");
  h.press(KEY_RETURN);
  h.press(KEY_BACK);  // the offered Eva cleared whole
  EXPECT_EQ(h.speech.last(), "Borrado el nombre Eva.");
  EXPECT_EQ(h.flow().typed_name(), "");
  h.press(KEY_RETURN);
  ASSERT_EQ(h.flow().phase(), Phase::idle);
  EXPECT_EQ(player_names(h), (std::vector<std::string>{"Ana", "Inés", "Jugador 3"}));
  EXPECT_EQ(h.flow().typed_name(), "");  // no name is typed once the game starts
}

TEST(FriendsSetup, EscapeGoesBackOneStepAtATimeToTheMenu) {
  FlowHarness h;
  h.write_history({{"campo_verde", 27}});  // two courses unlocked: the list is a step
  open_setup(h);
  h.press(KEY_RETURN);
  type_text(h, "Ana");
  h.press(KEY_RETURN);
  type_text(h, "Luis");
  h.press(KEY_RETURN);
  ASSERT_EQ(h.flow().phase(), Phase::courseselect);
  h.press(KEY_ESCAPE);  // back to the last name, as chosen
  EXPECT_EQ(h.flow().phase(), Phase::friendssetup);
  EXPECT_EQ(h.speech.last(),
            "Nombre del jugador 2: Luis, como en la última partida. Pulsa Enter para mantenerlo, "
            "o escribe otro.");
  h.press(KEY_ESCAPE);
  EXPECT_TRUE(h.speech.last().starts_with("Nombre del jugador 1: Ana,"));
  h.press(KEY_ESCAPE);
  EXPECT_EQ(h.speech.last(), COUNT_PROMPT_2);
  h.press(KEY_ESCAPE);
  EXPECT_EQ(h.flow().phase(), Phase::menu);
  EXPECT_TRUE(h.speech.last().ends_with("Jugar una ronda nueva"));
  EXPECT_FALSE(std::filesystem::exists(h.dir.path() / "friends.json"));
}

TEST(FriendsSetup, TheCourseListOffersTheCoursesUnlockedAloneAndStartsTheGameOnTheOneChosen) {
  FlowHarness h;
  h.write_history({{"campo_verde", 27}});
  open_setup(h);
  h.press(KEY_RETURN);
  h.press(KEY_RETURN);
  h.press(KEY_RETURN);
  ASSERT_EQ(h.flow().phase(), Phase::courseselect);
  ASSERT_EQ(h.flow().course_options().size(), 2u);
  h.press(KEY_DOWN);
  h.press(KEY_RETURN);
  ASSERT_EQ(h.flow().phase(), Phase::idle);
  EXPECT_EQ(&h.flow().friends_game()->course(), h.flow().course_options()[1]);
  EXPECT_FALSE(h.audio.menu_music_playing());
}

}  // namespace
}  // namespace brivelo::testing
