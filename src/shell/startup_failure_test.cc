#include "shell/startup_failure.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "audio_engine/audio_engine.h"
#include "speech/speech_backend.h"

namespace brivelo {
namespace {

struct MessageCase {
  StartupFailure failure;
  std::string summary;
  std::string message;
};

TEST(StartupFailureTest, TellsEachFailureInSpanish) {
  const MessageCase cases[] = {
      {{FailureStage::audio_device, "cannot start SDL audio: no device", ""},
       "No se pudo abrir el dispositivo de audio.",
       "No se pudo abrir el dispositivo de audio: cannot start SDL audio: no device"},
      {{FailureStage::sound_file, "sound file missing: /x/sounds/applause.mp3", "applause.mp3"},
       "Falta o está dañado el sonido applause.mp3.",
       "Falta o está dañado el sonido applause.mp3: sound file missing: /x/sounds/applause.mp3"},
      {{FailureStage::sound_file, "odd", ""}, "Falta o está dañado el sonido.",
       "Falta o está dañado el sonido: odd"},
      {{FailureStage::speech, "no speech output: a; b", ""}, "No hay salida de voz.",
       "No hay salida de voz: no speech output: a; b"},
      {{FailureStage::display, "no hay pantalla", ""}, "No se pudo abrir la ventana del juego.",
       "No se pudo abrir la ventana del juego: no hay pantalla"},
      {{FailureStage::other, "", ""}, "No se pudo iniciar el juego.",
       "No se pudo iniciar el juego."},
      {{FailureStage::runtime, "boom", ""}, "El juego se detuvo por un error inesperado.",
       "El juego se detuvo por un error inesperado: boom"},
  };
  for (const MessageCase& c : cases) {
    EXPECT_EQ(failure_summary(c.failure), c.summary);
    EXPECT_EQ(failure_message(c.failure), c.message);
    EXPECT_EQ(failure_speech(c.failure), c.summary + " El juego se cierra.");
  }
}

TEST(StartupFailureTest, FindsTheSoundFileAnEngineErrorNames) {
  EXPECT_EQ(sound_file_named_in("sound file missing: /a/b/sounds/ball_bounce.mp3"),
            "ball_bounce.mp3");
  EXPECT_EQ(sound_file_named_in("cannot decode sound file /s/swing_short_iron.mp3: bad"),
            "swing_short_iron.mp3");
  EXPECT_EQ(sound_file_named_in("sound file holds no audio: /s/other.mp3"), "");
  EXPECT_EQ(sound_file_named_in(""), "");
}

StartupFailure classify(const std::exception_ptr& error) { return classify_startup_error(error); }

TEST(StartupFailureTest, SortsStartUpErrorsByWhatFailed) {
  StartupFailure device =
      classify(std::make_exception_ptr(AudioDeviceError("cannot open the audio device: x")));
  EXPECT_EQ(device.stage, FailureStage::audio_device);
  EXPECT_EQ(device.detail, "cannot open the audio device: x");

  StartupFailure sound =
      classify(std::make_exception_ptr(SoundFileError("sound file missing: /s/menu_music.mp3")));
  EXPECT_EQ(sound.stage, FailureStage::sound_file);
  EXPECT_EQ(sound.file, "menu_music.mp3");

  EXPECT_EQ(classify(std::make_exception_ptr(SpeechSetupError("none"))).stage,
            FailureStage::speech);
  EXPECT_EQ(classify(std::make_exception_ptr(std::runtime_error("disk"))).stage,
            FailureStage::other);
  StartupFailure odd = classify(std::make_exception_ptr(42));
  EXPECT_EQ(odd.stage, FailureStage::other);
  EXPECT_FALSE(odd.detail.empty());
}

}  // namespace
}  // namespace brivelo
