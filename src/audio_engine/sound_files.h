// The fourteen recorded sounds of the game, by name, with the file in the sound directory
// that holds each. Constant, shared read-only by every thread; the order is the loading order.
#pragma once

#include <array>
#include <string_view>

namespace brivelo {

struct SoundFile {
  std::string_view name;  // the key used by play_one_shot and the loops
  std::string_view file;  // file name inside the sound directory
  // Played only once the menu is left (a round's loops and its applause): decoded in the
  // background from then on, so that a player in the menu does not hold their 10 MiB.
  bool after_menu = false;
};

inline constexpr std::array<SoundFile, 14> SOUND_FILES{{
    {"swing_driver", "swing_driver.mp3"},
    {"swing_wood3", "swing_wood3.mp3"},
    {"swing_iron", "swing_iron.mp3"},
    {"swing_short_iron", "swing_short_iron.mp3"},
    {"swing_chip", "swing_chip.mp3"},
    {"swing_putt", "swing_putt.mp3"},
    {"ball_flight", "ball_flight.mp3"},
    {"ball_bounce", "ball_bounce.mp3"},
    {"water_splash", "water_splash.mp3"},
    {"applause", "applause.mp3", true},
    {"wind_ambience", "wind_ambience.mp3", true},
    {"birds_ambience", "birds_ambience.mp3", true},
    {"rain_ambience", "rain_ambience.mp3", true},
    {"menu_music", "menu_music.mp3"},
}};

}  // namespace brivelo
