// What the play flow asks of the sound system: one-shots from the sound bank,
// synthesised tones, the ambience and menu-music loops, and their mute.
// The real implementation is AudioEngine; tests use a recording fake.
// Called only on the UI thread. No call waits for a sound or reports an error.
#pragma once

#include <optional>
#include <string>

namespace brivelo {

// One synthesised tone. Defaults are the tone synthesiser's own.
struct ToneParams {
  double freq = 440.0;                 // Hz; the start of a sweep
  std::optional<double> freq_end;      // Hz at the end of a sweep; absent = steady tone
  double duration = 0.08;              // seconds, > 0
  std::string wave = "sine";           // "sine", "square" or "triangle"; anything else is a sine
  double pan = 0.0;                    // -1 full left .. +1 full right
  double gain = 0.2;                   // linear
};

class AudioOut {
 public:
  virtual ~AudioOut() = default;

  // Plays a sound of the bank once, muted or not. Unknown names play nothing.
  // pan -1..1 (clamped), gain linear, rate > 0 (playback speed: pitch and length).
  virtual void play_one_shot(const std::string& name, double pan = 0.0, double gain = 1.0,
                             double rate = 1.0) = 0;
  // Synthesises and plays one tone, muted or not.
  virtual void play_tone(const ToneParams& tone) = 0;

  virtual void start_ambience(bool rain = false) = 0;
  virtual void stop_ambience() = 0;
  virtual void set_wind_level(double speed_kmh) = 0;
  virtual void start_menu_music() = 0;
  virtual void stop_menu_music() = 0;
  // True while the menu music has been started and not stopped.
  virtual bool menu_music_playing() const = 0;
  // Flips the mute of the ambience (wind, birds, rain) and the menu music; one-shots and tones
  // are never muted. Returns true when they are now muted.
  virtual bool toggle_mute() = 0;
  virtual bool muted() const = 0;
  // The level of the whole mix (one-shots, tones and loops alike) against the voice,
  // 0..1 linear (clamped); 1 leaves every sound at its own level. Independent of the mute.
  virtual void set_master_volume(double level) { (void)level; }
};

}  // namespace brivelo
