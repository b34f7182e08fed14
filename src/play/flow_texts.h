// What the play flow says in words shared by several screens and by the shells: the main
// menu's rows, the controls help, the sound lessons, and what the player is told about the
// sound output and the data files. Constants and pure functions; any thread.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "game/clubs.h"

namespace brivelo {

// Main menu.
enum class MenuAction : std::uint8_t {
  play, practice, help, sounds, achievements, history, friends, calibrate, quit
};
struct MenuItem {
  MenuAction action;
  std::string_view key;   // "play", "practice", ...
  std::string_view text;  // spoken and shown, e.g. "Jugar una ronda nueva"
};
extern const std::array<MenuItem, 9> MENU_ITEMS;
// Spoken ahead of the first row when the menu is shown with its introduction (ends in a blank).
extern const std::string_view MENU_INTRO;
// The controls help, spoken by F1, H and the menu's "Controles".
extern const std::string_view CONTROLS_TEXT;
// Spoken when the sound output has been lost for a few seconds.
extern const std::string_view SOUND_OUTPUT_LOST_TEXT;
extern const std::string_view SOUND_OUTPUT_MISSING_TEXT;
// The keys of the message history and of the voice and volume settings, and what the menu's
// calibration is for, spoken by F2.
extern const std::string_view SPEECH_KEYS_TEXT;
// F5 to F8 while the player's screen reader speaks the game: its voice settings are the player's.
extern const std::string_view SCREEN_READER_VOICE_TEXT;

// ---------------------------------------------------------------------------------------------
// Sound school.
struct SoundLesson {
  std::string_view sound;        // a sound of the bank
  double rate;                   // playback rate (>1 higher and shorter)
  std::string_view description;  // spoken and shown
};
extern const std::array<SoundLesson, 13> SOUND_LESSONS;

// ---------------------------------------------------------------------------------------------
// What the player is told about the data files.
// Queued after the menu's introduction in the run that made the personal data folder.
inline constexpr std::string_view PERSONAL_FOLDER_NOTICE = "Tus partidas se guardarán en tu carpeta personal.";
// Told in the round summary, after the total, when the round could not be stored.
inline constexpr std::string_view ROUND_NOT_SAVED = "No se pudo guardar la ronda.";
// Told in a game with friends' result when the game could not be stored.
inline constexpr std::string_view FRIENDS_GAME_NOT_SAVED = "No se pudo guardar la partida con amigos.";
// Queued after a round's or a game's result; in roundComplete any key but a lone modifier
// returns to the menu.
inline constexpr std::string_view ROUND_END_PROMPT = "Pulsa cualquier tecla para volver al menú principal.";
// Queued after an achievement's announcement when the achievement could not be stored.
inline constexpr std::string_view ACHIEVEMENT_NOT_SAVED = "No se pudo guardar el logro.";
// Queued after the menu's introduction when no folder can be written in this run.
inline constexpr std::string_view NOTHING_WRITABLE_NOTICE =
    "No se podrán guardar tus rondas, logros ni ajustes en esta partida.";
// Queued after the menu's introduction when settings.json is there but could not be used.
inline constexpr std::string_view SETTINGS_LOST_NOTICE =
    "No se pudieron leer tus ajustes de voz y volumen; se usan los de siempre.";
// Queued after the menu's introduction when history.json or achievements.json is damaged (not
// JSON, not a list, a folder, a link to a file that is none of the game's): it is set aside
// at its next save, and a new one started.
inline constexpr std::string_view HISTORY_DAMAGED_NOTICE =
    "El archivo del historial de rondas está dañado: al terminar tu próxima ronda se guardará "
    "aparte y empezará uno nuevo.";
inline constexpr std::string_view ACHIEVEMENTS_DAMAGED_NOTICE =
    "El archivo de logros está dañado: con tu próximo logro se guardará aparte y empezará uno nuevo.";
// Told when a damaged file has been set aside as `copy`: in the round summary after the total
// (the history), queued after the achievement's announcement (the achievements).
std::string history_set_aside_text(const std::filesystem::path& copy);
std::string friends_set_aside_text(const std::filesystem::path& copy);
std::string achievements_set_aside_text(const std::filesystem::path& copy);
// Queued after the menu's introduction when settings.json holds values that cannot be used
// (fields as in SettingsRead::unusable): "El ajuste guardado de volumen de los sonidos no se
// puede usar; se usa el de siempre." or, for several, "Algunos ajustes guardados no se pueden
// usar: velocidad de voz y calibración del golpe; se usan los de siempre."
std::string settings_unusable_notice(const std::vector<std::string_view>& fields);

// "Palo: {club}, entre {min} y {max} metros.": told when the club changes.
std::string club_range_text(const Club& club);

}  // namespace brivelo
