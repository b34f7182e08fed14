// The voice and volume settings: each key at its bounds, what reaches the speech output and
// the mixer and when, settings.json written and read back at the next start, and the faults of
// that file (unreadable: set aside and defaults; unwritable: the player is told, nothing lost).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "paths/testing/scratch_dir.h"
#include "play/play_flow.h"
#include "play/testing/fakes.h"

namespace brivelo::testing {
namespace {

// Presses key `times` times and gives what each press said.
std::vector<std::string> press_times(FlowHarness& h, int key, int times) {
  std::vector<std::string> out;
  for (int i = 0; i < times; ++i) {
    h.press(key);
    out.push_back(h.speech.last());
  }
  return out;
}

std::string speed(int level) { return "Velocidad de voz: " + std::to_string(level) + " de 10."; }
std::string volume(int level) { return "Volumen de voz: " + std::to_string(level) + " de 10."; }
std::string sounds(int percent) {
  return "Volumen de los sonidos: " + std::to_string(percent) + " por ciento.";
}

TEST(Settings, DefaultsSendNothingToTheVoiceAndLeaveTheSoundsWhole) {
  FlowHarness h;
  h.boot_ready();
  EXPECT_TRUE(h.speech.rates.empty());
  EXPECT_TRUE(h.speech.volumes.empty());
  EXPECT_EQ(h.audio.master_volumes, std::vector<double>{1.0});
  EXPECT_FALSE(std::filesystem::exists(h.settings_path()));
  EXPECT_EQ(h.flow().settings(), Settings{});
}

TEST(Settings, VoiceSpeedStepsToBothBoundsAndStaysThere) {
  FlowHarness h;
  h.boot_ready();
  EXPECT_EQ(press_times(h, KEY_F6, 6),
            (std::vector<std::string>{speed(6), speed(7), speed(8), speed(9), speed(10), speed(10)}));
  EXPECT_EQ(press_times(h, KEY_F5, 10),
            (std::vector<std::string>{speed(9), speed(8), speed(7), speed(6), speed(5), speed(4),
                                      speed(3), speed(2), speed(1), speed(1)}));
  // Sent once per change, before its words, on the service's scale; nothing at a bound.
  std::vector<int> rates;
  for (const FakeSpeech::Setting& s : h.speech.rates) rates.push_back(s.value);
  EXPECT_EQ(rates, (std::vector<int>{20, 40, 60, 80, 100, 80, 60, 40, 20, 0, -25, -50, -75, -100}));
  for (const FakeSpeech::Setting& s : h.speech.rates) {
    ASSERT_LT(s.before, h.speech.said.size());
    EXPECT_TRUE(h.speech.said[s.before].text.starts_with("Velocidad de voz: "));
  }
  EXPECT_TRUE(h.speech.volumes.empty());
  EXPECT_EQ(h.flow().settings().voice_speed, 1);
}

TEST(Settings, VoiceVolumeStartsAtTheServicesOwnLoudestAndNeverGoesSilent) {
  FlowHarness h;
  h.boot_ready();
  // Unset, the voice is at the speech service's own volume: the top level.
  EXPECT_EQ(press_times(h, KEY_F8, 1), std::vector<std::string>{volume(10)});
  EXPECT_TRUE(h.speech.volumes.empty());  // no change, nothing sent
  EXPECT_FALSE(std::filesystem::exists(h.settings_path()));
  EXPECT_EQ(press_times(h, KEY_F7, 10),
            (std::vector<std::string>{volume(9), volume(8), volume(7), volume(6), volume(5),
                                      volume(4), volume(3), volume(2), volume(1), volume(1)}));
  EXPECT_EQ(press_times(h, KEY_F8, 2), (std::vector<std::string>{volume(2), volume(3)}));
  std::vector<int> volumes;
  for (const FakeSpeech::Setting& s : h.speech.volumes) volumes.push_back(s.value);
  EXPECT_EQ(volumes, (std::vector<int>{80, 60, 40, 20, 0, -20, -40, -60, -80, -60, -40}));
  EXPECT_TRUE(h.speech.rates.empty());
}

TEST(Settings, SoundsStepByTenPerCentBetweenSilenceAndFull) {
  FlowHarness h;
  h.boot_ready();
  EXPECT_EQ(press_times(h, KEY_F10, 1), std::vector<std::string>{sounds(100)});
  EXPECT_EQ(press_times(h, KEY_F9, 11),
            (std::vector<std::string>{sounds(90), sounds(80), sounds(70), sounds(60), sounds(50),
                                      sounds(40), sounds(30), sounds(20), sounds(10), sounds(0),
                                      sounds(0)}));
  EXPECT_EQ(press_times(h, KEY_F10, 3), (std::vector<std::string>{sounds(10), sounds(20), sounds(30)}));
  const std::vector<double> expected = {1.0, 0.9, 0.8, 0.7, 0.6, 0.5, 0.4, 0.3,
                                        0.2, 0.1, 0.0, 0.1, 0.2, 0.3};
  ASSERT_EQ(h.audio.master_volumes.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i)
    EXPECT_NEAR(h.audio.master_volumes[i], expected[i], 1e-12) << i;
  // No sound is played by a setting: the calls the game's sounds go through are untouched.
  EXPECT_EQ(h.audio.count("one_shot"), 0u);
}

TEST(Settings, StoredAndAppliedAtTheNextStartBeforeTheFirstWord) {
  FlowHarness first;
  first.boot_ready();
  press_times(first, KEY_F6, 2);   // speed 7
  press_times(first, KEY_F7, 3);   // volume 7
  press_times(first, KEY_F9, 4);   // sounds 60 %
  EXPECT_EQ(FlowHarness::read_file(first.settings_path()),
            "{\n  \"voice_speed\": 7,\n  \"voice_volume\": 7,\n  \"sound_volume\": 60\n}");

  FlowHarness second;
  FlowHarness::write_file(second.settings_path(), FlowHarness::read_file(first.settings_path()));
  second.boot_ready();
  EXPECT_EQ(second.speech.rates, (std::vector<FakeSpeech::Setting>{{40, 0}}));
  EXPECT_EQ(second.speech.volumes, (std::vector<FakeSpeech::Setting>{{40, 0}}));
  ASSERT_EQ(second.audio.master_volumes.size(), 1u);
  EXPECT_NEAR(second.audio.master_volumes[0], 0.6, 1e-12);
  // The levels go on from where they were left.
  EXPECT_EQ(press_times(second, KEY_F6, 1), std::vector<std::string>{speed(8)});
  EXPECT_EQ(press_times(second, KEY_F8, 1), std::vector<std::string>{volume(8)});
  EXPECT_EQ(press_times(second, KEY_F10, 1), std::vector<std::string>{sounds(70)});
}

// Two copies of the game on one data folder (two windows, or the browser's two tabs), both
// started before either changed anything: each copy's change is kept whichever stores last,
// and a copy that stores takes the other's changes along, heard from then on.
TEST(Settings, TwoCopiesKeepEachOthersChanges) {
  FlowHarness first;
  FlowHarness second;
  second.settings_file = first.settings_path();
  first.boot_ready();
  second.boot_ready();
  EXPECT_EQ(press_times(first, KEY_F9, 1), std::vector<std::string>{sounds(90)});
  EXPECT_EQ(press_times(second, KEY_F5, 1), std::vector<std::string>{speed(4)});
  EXPECT_EQ(load_settings(first.settings_path()).settings, (Settings{4, std::nullopt, 90}));
  // The second copy now mixes at the first one's level.
  ASSERT_FALSE(second.audio.master_volumes.empty());
  EXPECT_NEAR(second.audio.master_volumes.back(), 0.9, 1e-12);

  EXPECT_EQ(press_times(first, KEY_F9, 1), std::vector<std::string>{sounds(80)});
  EXPECT_EQ(load_settings(first.settings_path()).settings, (Settings{4, std::nullopt, 80}));
  // The first copy speaks at the second one's speed and goes on from it.
  EXPECT_EQ(first.speech.rates.back().value, voice_rate_for_level(4));
  EXPECT_EQ(press_times(first, KEY_F6, 1), std::vector<std::string>{speed(5)});
  EXPECT_EQ(load_settings(first.settings_path()).settings, (Settings{5, std::nullopt, 80}));

  // The same setting changed in both: the last change holds, a step from what that copy mixes at.
  EXPECT_EQ(press_times(second, KEY_F10, 1), std::vector<std::string>{sounds(100)});
  EXPECT_EQ(load_settings(first.settings_path()).settings, (Settings{5, std::nullopt, 100}));
  EXPECT_EQ(second.speech.rates.back().value, voice_rate_for_level(5));
}

TEST(Settings, ADamagedFileIsToldSetAsideAndPlayGoesOnWithTheDefaults) {
  const std::string bad = "{\"voice_speed\": 9,";
  FlowHarness h;
  FlowHarness::write_file(h.settings_path(), bad);
  h.boot_ready();
  EXPECT_TRUE(h.speech.rates.empty());
  EXPECT_EQ(h.audio.master_volumes, std::vector<double>{1.0});
  // The menu, as always, then the player is told (queued) that the settings were not used.
  ASSERT_GE(h.speech.said.size(), 2u);
  EXPECT_TRUE(h.speech.said[h.speech.said.size() - 2].text.ends_with("Jugar una ronda nueva"));
  EXPECT_EQ(h.speech.last(), SETTINGS_LOST_NOTICE);
  EXPECT_FALSE(h.speech.said.back().interrupt);
  h.press(KEY_DOWN);
  EXPECT_EQ(h.speech.last(), "Modo práctica");

  EXPECT_EQ(press_times(h, KEY_F6, 1), std::vector<std::string>{speed(6)});
  EXPECT_EQ(corrupt_copies(h.dir.path()), std::vector<std::string>{bad});
  EXPECT_EQ(load_settings(h.settings_path()).settings, (Settings{6, std::nullopt, 100}));
}

TEST(Settings, AnUnwritableFolderIsToldOnceAndTheSettingHoldsUntilItCanBeStored) {
  FlowHarness h;
  const std::filesystem::path folder = h.dir.path() / "later";
  h.settings_file = folder / "settings.json";  // a folder that does not exist yet
  h.boot_ready();
  EXPECT_EQ(press_times(h, KEY_F6, 2),
            (std::vector<std::string>{
                speed(6) + " No se pudo guardar este ajuste: vale hasta que cierres el juego.",
                speed(7)}));
  EXPECT_EQ(h.speech.rates.back().value, 40);  // applied all the same
  EXPECT_EQ(h.flow().settings().voice_speed, 7);

  // Once the folder is there, closing stores what could not be stored.
  std::filesystem::create_directory(folder);
  h.flow().on_close();
  EXPECT_EQ(load_settings(h.settings_file).settings.voice_speed, 7);
}

TEST(Settings, F2TellsTheNewKeysInOneShortText) {
  FlowHarness h;
  h.boot_ready();
  h.press(KEY_F2);
  const std::string& text = h.speech.last();
  EXPECT_EQ(text, SPEECH_KEYS_TEXT);
  for (const char* key : {"Retroceder página", "Avanzar página", "P va al primero", "U al último", "F5", "F6",
                          "F7", "F8", "F9", "F10", "Calibrar el golpe"})
    EXPECT_NE(text.find(key), std::string::npos) << key;
  // Short enough to hear whole: the keys and one sentence on the calibration's menu row.
  EXPECT_LT(text.size(), 400u);
  // The controls help is the same as ever and says nothing of them.
  h.press(KEY_F1);
  EXPECT_EQ(h.speech.last().find("F5"), std::string::npos);
}

TEST(Settings, F2AddsTheShellsOwnKeysAfterTheDesktopsInOneText) {
  FlowHarness h;
  h.speech_keys_note = "En el navegador también: 5 y 6.";
  h.boot_ready();
  const std::size_t before = h.speech.said.size();
  h.press(KEY_F2);
  ASSERT_EQ(h.speech.said.size(), before + 1);
  EXPECT_EQ(h.speech.last(), std::string(SPEECH_KEYS_TEXT) + " En el navegador también: 5 y 6.");
  EXPECT_TRUE(h.speech.said.back().interrupt);
  // The message history keeps it whole: back to the menu, then forward to it again.
  h.press(KEY_PAGEUP);
  h.press(KEY_PAGEDOWN);
  EXPECT_EQ(h.speech.last(),
            std::string(REVIEW_PREFIX) + std::string(SPEECH_KEYS_TEXT) + " En el navegador también: 5 y 6.");
}

}  // namespace
}  // namespace brivelo::testing
