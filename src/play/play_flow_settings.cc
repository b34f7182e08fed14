// The keys that act alike in every phase: the message history (Page Up, Page Down, P, U),
// the voice's speed and volume and the game's sounds (F5 to F10), and their help (F2).
// UI thread only (see play_flow.h).
#include <algorithm>
#include <string>
#include <utility>

#include "play/play_flow.h"

namespace brivelo {

const std::string_view SPEECH_KEYS_TEXT =
    "Historial y ajustes. Retroceder página repite el mensaje anterior y Avanzar página el "
    "siguiente; P va al primero guardado y U al último. F5 y F6: voz más lenta o más "
    "rápida. F7 y F8: voz más baja o más alta. F9 y F10: sonidos del juego más bajos o más altos. "
    "En el menú, Calibrar el golpe ajusta el golpe al retraso con que te llega el sonido.";

namespace {

// Begins with a space because it is appended to a finished sentence.
constexpr const char* NOT_STORED =
    " No se pudo guardar este ajuste: vale hasta que cierres el juego.";

std::string voice_level_text(const char* what, int level) {
  return std::string(what) + ": " + std::to_string(level) + " de " + std::to_string(VOICE_LEVEL_MAX) +
         ".";
}

}  // namespace

bool PlayFlow::_speech_keys(int key_code) {
  switch (key_code) {
    case KEY_PAGEUP:
      _messages.older();
      return true;
    case KEY_PAGEDOWN:
      _messages.newer();
      return true;
    // Not Home and End: in every list they go to the first and the last row.
    case KEY_P:
      _messages.oldest();
      return true;
    case KEY_U:
      _messages.newest();
      return true;
    case KEY_F2:
      _speak(_speech_keys_note.empty() ? std::string(SPEECH_KEYS_TEXT)
                                       : std::string(SPEECH_KEYS_TEXT) + " " + _speech_keys_note);
      return true;
    case KEY_F5:
      change_voice_speed(-1);
      return true;
    case KEY_F6:
      change_voice_speed(+1);
      return true;
    case KEY_F7:
      change_voice_volume(-1);
      return true;
    case KEY_F8:
      change_voice_volume(+1);
      return true;
    case KEY_F9:
      change_sound_volume(-1);
      return true;
    case KEY_F10:
      change_sound_volume(+1);
      return true;
    default:
      return false;
  }
}

void PlayFlow::_apply_settings() {
  // An unset voice level sends nothing, which leaves the speech service at its own rate or volume.
  // The sound volume has no unset state and is sent regardless, as a fraction: 60 becomes 0.6.
  if (_settings.voice_speed) _messages.set_voice_rate(voice_rate_for_level(*_settings.voice_speed));
  if (_settings.voice_volume) _messages.set_voice_volume(voice_volume_for_level(*_settings.voice_volume));
  _audio.set_master_volume(_settings.sound_volume / 100.0);
}

void PlayFlow::change_voice_speed(int step) {
  const int now = _settings.voice_speed.value_or(DEFAULT_VOICE_SPEED_LEVEL);
  // At level 10, a step of +1 clamps back to 10 and equals now, so the block below is skipped and
  // stored stays true: no failure is reported for a change that did not happen.
  const int level = std::clamp(now + step, VOICE_LEVEL_MIN, VOICE_LEVEL_MAX);
  bool stored = true;
  if (level != now) {
    _settings.voice_speed = level;
    // Sent before the announcement, so the new level is spoken at the new speed.
    _messages.set_voice_rate(voice_rate_for_level(level));
    stored = _store_settings();
  }
  _tell_setting(voice_level_text("Velocidad de voz", level), stored);
}

void PlayFlow::change_voice_volume(int step) {
  const int now = _settings.voice_volume.value_or(DEFAULT_VOICE_VOLUME_LEVEL);
  const int level = std::clamp(now + step, VOICE_LEVEL_MIN, VOICE_LEVEL_MAX);
  bool stored = true;
  if (level != now) {
    _settings.voice_volume = level;
    _messages.set_voice_volume(voice_volume_for_level(level));
    stored = _store_settings();
  }
  _tell_setting(voice_level_text("Volumen de voz", level), stored);
}

void PlayFlow::change_sound_volume(int step) {
  const int now = _settings.sound_volume;
  // Steps are in percent: 100 with step -1 gives 90. Zero is allowed here and silences the game's
  // sounds, whereas the voice stops at its lowest level.
  const int percent = std::clamp(now + step * SOUND_VOLUME_STEP, SOUND_VOLUME_MIN, SOUND_VOLUME_MAX);
  bool stored = true;
  if (percent != now) {
    _settings.sound_volume = percent;
    _audio.set_master_volume(percent / 100.0);
    stored = _store_settings();
  }
  _tell_setting("Volumen de los sonidos: " + std::to_string(percent) + " por ciento.", stored);
}

bool PlayFlow::_store_settings() {
  // Another copy of the game may have stored a setting since this one read the file: a setting
  // changed only there keeps its new value, so storing here never undoes it.
  const std::optional<Settings> stored = save_settings_merged(_settings_path, _settings, _settings_in_file);
  // On failure _settings and _settings_in_file stay as they were, so the new value remains in use
  // and a later store still sees it as a change.
  _settings_unsaved = !stored;
  if (_settings_unsaved) return false;
  const Settings& merged = *stored;
  _settings_in_file = merged;
  // What was taken from the file is heard here too, from now on.
  const int speed = merged.voice_speed.value_or(DEFAULT_VOICE_SPEED_LEVEL);
  // Compares levels in effect, so unset and an explicit default count as equal and send nothing.
  // These comparisons must come before _settings is overwritten below, or no difference would be
  // found.
  if (speed != _settings.voice_speed.value_or(DEFAULT_VOICE_SPEED_LEVEL)) {
    _messages.set_voice_rate(voice_rate_for_level(speed));
  }
  const int volume = merged.voice_volume.value_or(DEFAULT_VOICE_VOLUME_LEVEL);
  if (volume != _settings.voice_volume.value_or(DEFAULT_VOICE_VOLUME_LEVEL)) {
    _messages.set_voice_volume(voice_volume_for_level(volume));
  }
  if (merged.sound_volume != _settings.sound_volume) _audio.set_master_volume(merged.sound_volume / 100.0);
  _settings = merged;
  return true;
}

void PlayFlow::_tell_setting(std::string text, bool stored) {
  // The failure is added to the first announcement it affects; later failures speak just the
  // level, so repeated key presses stay short.
  if (!stored && !_settings_failure_told) {
    _settings_failure_told = true;
    text += NOT_STORED;
  }
  _speak(text);
}

}  // namespace brivelo
