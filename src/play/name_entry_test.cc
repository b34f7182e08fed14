/*
 * Drives a NameEntry key by key, as a player would, and compares the exact Spanish replies and the
 * UTF-8 text left in the field, so a changed wording fails here as well as a changed rule. Entries
 * live inside one test or one loop pass, so no test depends on another. Within a test the order of
 * keys matters: each reply depends on what the earlier keys left in the field.
 */
#include "play/name_entry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brivelo {
namespace {

// Types every character of `text` and gives what was said, one reply per character.
std::vector<std::string> type_all(NameEntry& entry, std::u32string_view text) {
  std::vector<std::string> said;
  // The entry is the caller's own, so the typed text stays in it for the next steps; a refused
  // character still adds its reply, keeping reply i beside character i.
  for (char32_t c : text) said.push_back(entry.type(c));
  return said;
}

TEST(NameEntry, EveryCharacterTypedIsSpoken) {
  struct Case {
    char32_t character;
    const char* spoken;
    const char* stored;
  };
  const Case cases[] = {
      {U'a', "a", "a"},
      {U'b', "be", "b"},
      {U'w', "uve doble", "w"},
      {U'y', "i griega", "y"},
      {U'z', "zeta", "z"},
      {U'M', "eme mayúscula", "M"},
      {U'ñ', "eñe", "ñ"},
      {U'Ñ', "eñe mayúscula", "Ñ"},
      {U'é', "e con tilde", "é"},
      {U'Á', "a con tilde mayúscula", "Á"},
      {U'ü', "u con diéresis", "ü"},
      {U'Ú', "u con tilde mayúscula", "Ú"},
      {U' ', "espacio", " "},
      {U'-', "guion", "-"},
      {U'\'', "apóstrofo", "'"},
      {U'0', "cero", "0"},
      {U'7', "siete", "7"},
  };
  for (const Case& c : cases) {
    // A fresh entry per case keeps the stored text to one character; the 17 cases typed into a
    // single entry would also run past the 16-character limit.
    NameEntry entry(1);
    EXPECT_EQ(entry.type(c.character), c.spoken);
    EXPECT_EQ(entry.text(), c.stored) << c.spoken;
  }
}

TEST(NameEntry, OtherCharactersAreRefusedAloud) {
  // Covers letters outside the Spanish set, control characters, a code point above 16 bits and
  // zero, which must be refused rather than taken as an end of text.
  for (char32_t c : {U'@', U'.', U'\t', U'ç', U'ß', U'€', U'😀', char32_t{0}}) {
    NameEntry entry(1);
    // With a letter already there, the last check shows that a refusal neither adds nor removes
    // anything.
    entry.type(U'A');
    EXPECT_EQ(entry.type(c),
              "Ese signo no vale en un nombre: solo letras, números, espacios, guiones y apóstrofos.");
    EXPECT_EQ(entry.text(), "A");
  }
}

TEST(NameEntry, BackspaceSaysWhatItRemoved) {
  NameEntry entry(2);
  EXPECT_EQ(type_all(entry, U"Iñé s"), (std::vector<std::string>{"i mayúscula", "eñe", "e con tilde", "espacio", "ese"}));
  EXPECT_EQ(entry.text(), "Iñé s");
  const std::vector<std::string> removed = {"Borrado: ese.", "Borrado: espacio.", "Borrado: e con tilde.",
                                            "Borrado: eñe.", "Borrado: i mayúscula."};
  // Removal runs from the end, one character at a time: ñ and é take two bytes each in UTF-8 and
  // must go whole.
  for (const std::string& expected : removed) EXPECT_EQ(entry.backspace(), expected);
  EXPECT_EQ(entry.text(), "");
  EXPECT_EQ(entry.backspace(), "El nombre está vacío, no hay nada que borrar.");
  EXPECT_EQ(entry.read_back(), "El nombre está vacío.");
}

TEST(NameEntry, EnterConfirmsTidiedOrDefaultName) {
  struct Case {
    std::u32string typed;
    std::size_t number;
    const char* name;
  };
  // The limit applies to the raw text, before Enter tidies it: the spaced María José is 15
  // characters as typed and 10 once confirmed.
  const Case cases[] = {
      {U"Ana", 1, "Ana"},
      {U"  María   José ", 2, "María José"},
      {U"", 3, "Jugador 3"},
      {U"   ", 4, "Jugador 4"},
  };
  for (const Case& c : cases) {
    NameEntry entry(c.number);
    type_all(entry, c.typed);
    EXPECT_FALSE(entry.done());
    EXPECT_EQ(entry.enter(), std::string("Nombre: ") + c.name + ".");
    EXPECT_TRUE(entry.done());
    EXPECT_EQ(entry.name(), c.name);
    // Once confirmed, keys change nothing.
    EXPECT_EQ(entry.type(U'x'), "");
    EXPECT_EQ(entry.backspace(), "");
    EXPECT_EQ(entry.name(), c.name);
  }
}

TEST(NameEntry, NameAtTheLimitTakesNoMore) {
  NameEntry entry(1);
  type_all(entry, U"Ábcdefghijklmnñ");  // 15 characters, two of them two bytes long
  // The sixteenth character fits although the text then takes 18 bytes, so the limit has to count
  // characters, not bytes.
  EXPECT_EQ(entry.type(U'o'), "o");
  EXPECT_EQ(entry.type(U'p'),
            "El nombre ya tiene 16 caracteres, el máximo. Pulsa Enter para confirmarlo o Retroceso para borrar.");
  EXPECT_EQ(entry.text(), "Ábcdefghijklmnño");
  EXPECT_EQ(entry.backspace(), "Borrado: o.");
  EXPECT_EQ(entry.type(U'Ü'), "u con diéresis mayúscula");
  EXPECT_EQ(entry.text(), "ÁbcdefghijklmnñÜ");
}

TEST(NameEntry, NameOfAnotherPlayerIsRefused) {
  NameEntry entry(3, "", {"Ana", "Jugador 3"});
  type_all(entry, U"ANA");
  EXPECT_EQ(entry.enter(), "Ese nombre ya lo tiene otro jugador. Escribe otro.");
  EXPECT_FALSE(entry.done());
  EXPECT_EQ(entry.text(), "ANA");
  entry.backspace();
  entry.backspace();
  entry.backspace();
  // The default name goes through the same check as a typed one: the emptied field of player 3
  // becomes Jugador 3, which is in the taken list.
  EXPECT_EQ(entry.enter(), "Ese nombre ya lo tiene otro jugador. Escribe otro.");  // Jugador 3
  type_all(entry, U"Ángel");
  EXPECT_EQ(entry.enter(), "Nombre: Ángel.");
  EXPECT_EQ(entry.name(), "Ángel");
}

TEST(NameEntry, LastGamesNameIsOfferedFirst) {
  NameEntry kept(2, "Luis");
  EXPECT_EQ(kept.prompt(), "Nombre del jugador 2: Luis, como en la última partida. Pulsa Enter para mantenerlo, o escribe otro.");
  EXPECT_EQ(kept.read_back(), "Luis.");
  EXPECT_EQ(kept.enter(), "Nombre: Luis.");

  NameEntry typed_over(2, "Luis");
  EXPECT_EQ(typed_over.type(U'?'), "Ese signo no vale en un nombre: solo letras, números, espacios, guiones y apóstrofos.");
  EXPECT_EQ(typed_over.text(), "Luis");  // a refused character leaves the offer
  EXPECT_EQ(typed_over.type(U'E'), "e mayúscula");
  EXPECT_EQ(typed_over.text(), "E");
  type_all(typed_over, U"va");
  EXPECT_EQ(typed_over.enter(), "Nombre: Eva.");

  NameEntry cleared(2, "Luis");
  EXPECT_EQ(cleared.backspace(), "Borrado el nombre Luis.");
  EXPECT_EQ(cleared.text(), "");
  EXPECT_EQ(cleared.backspace(), "El nombre está vacío, no hay nada que borrar.");
  // A cleared offer does not come back: Enter now gives the default name, not Luis.
  EXPECT_EQ(cleared.enter(), "Nombre: Jugador 2.");

  // Once edited, the name is typed text like any other: Backspace takes one character.
  NameEntry edited(1, "Ana");
  // P replaces the whole offer and o is appended, so the field goes Ana, P, Po.
  edited.type(U'P');
  edited.type(U'o');
  EXPECT_EQ(edited.backspace(), "Borrado: o.");
  EXPECT_EQ(edited.text(), "P");
}

TEST(NameEntry, OfferThatCannotBeUsedIsDropped) {
  struct Case {
    const char* offered;
    std::vector<std::string> taken;
  };
  const Case cases[] = {
      {"", {}},
      {"Ana", {"ana"}},                  // another player has it now
      {"Ana@casa", {}},                  // a character no name may hold
      {"Ana María Rodríguez", {}},       // longer than a name may be
  };
  for (const Case& c : cases) {
    NameEntry entry(4, c.offered, c.taken);
    // A dropped offer must leave no trace: the prompt is the one for a place with no earlier name,
    // and the field starts empty.
    EXPECT_EQ(entry.prompt(), "Nombre del jugador 4. Escríbelo letra por letra y pulsa Enter. Si lo dejas vacío, será Jugador 4.")
        << c.offered;
    EXPECT_EQ(entry.text(), "") << c.offered;
  }
}

}  // namespace
}  // namespace brivelo
