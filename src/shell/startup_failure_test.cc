/*
 * Checks the texts for every failure stage, the search for a sound's name inside an error message,
 * the sorting of exceptions, and the lines written as speech routes change. The expected strings
 * are spelled out in full, so a change of wording in the source must be made here as well.
 * Exceptions are built by hand and the route listener writes into a string stream, so the tests
 * open no audio device and no speech service.
 */
#include "shell/startup_failure.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "audio_engine/audio_engine.h"
#include "speech/speech_backend.h"

namespace brivelo {
namespace {

// A failure with the two texts expected for it; the spoken text is worked out from the summary.
struct MessageCase {
  StartupFailure failure;
  std::string summary;
  std::string message;
};

// The sound_file stage comes twice, with and without a file name, and the `other` stage has an
// empty detail, so each optional part is also seen left out.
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
  // Here the name is followed by more text: it is found anywhere in the message, not just at its
  // end.
  EXPECT_EQ(sound_file_named_in("cannot decode sound file /s/swing_short_iron.mp3: bad"),
            "swing_short_iron.mp3");
  // A name that is not in the sound table is not reported, although the message plainly holds a
  // file name.
  EXPECT_EQ(sound_file_named_in("sound file holds no audio: /s/other.mp3"), "");
  EXPECT_EQ(sound_file_named_in(""), "");
}

StartupFailure classify(const std::exception_ptr& error) { return classify_startup_error(error); }

TEST(StartupFailureTest, SortsStartUpErrorsByWhatFailed) {
  StartupFailure device =
      classify(std::make_exception_ptr(AudioDeviceError("cannot open the audio device: x")));
  EXPECT_EQ(device.stage, FailureStage::audio_device);
  EXPECT_EQ(device.detail, "cannot open the audio device: x");

  // The file name is not handed over separately; it has to be picked out of the exception's text.
  StartupFailure sound =
      classify(std::make_exception_ptr(SoundFileError("sound file missing: /s/menu_music.mp3")));
  EXPECT_EQ(sound.stage, FailureStage::sound_file);
  EXPECT_EQ(sound.file, "menu_music.mp3");

  EXPECT_EQ(classify(std::make_exception_ptr(SpeechSetupError("none"))).stage,
            FailureStage::speech);
  EXPECT_EQ(classify(std::make_exception_ptr(std::runtime_error("disk"))).stage,
            FailureStage::other);
  // An int is no std::exception, so it reaches the catch-all handler, which must still supply some
  // detail.
  StartupFailure odd = classify(std::make_exception_ptr(42));
  EXPECT_EQ(odd.stage, FailureStage::other);
  EXPECT_FALSE(odd.detail.empty());
}

// What standard error shows as Speech's route changes: a line when every voice is lost, a line
// when one comes back, nothing for a switch between two voices that work.
TEST(StartupFailureTest, StandardErrorTellsWhenTheGameHasNoVoiceAndWhenItComesBack) {
  const std::string none =
      "brivelo: No hay salida de voz: no sound device: No such file or directory. El juego sigue "
      "y hablará en cuanto vuelva una salida de voz.\n";
  struct Case {
    std::vector<SpeechRoute> routes;
    std::string written;
  };
  // In the last case the first fallback writes nothing, as no voice had been lost; none writes the
  // loss, the second fallback writes the return, and the second none writes the loss again. Two
  // none in a row give a single line.
  const std::vector<Case> cases = {
      {{SpeechRoute::fallback}, ""},
      {{SpeechRoute::fallback, SpeechRoute::service, SpeechRoute::fallback}, ""},
      {{SpeechRoute::none}, none},
      {{SpeechRoute::none, SpeechRoute::none}, none},
      {{SpeechRoute::none, SpeechRoute::service},
       none + "brivelo: Vuelve la voz por speech-dispatcher.\n"},
      {{SpeechRoute::fallback, SpeechRoute::none, SpeechRoute::fallback, SpeechRoute::none},
       none + "brivelo: Vuelve la voz por espeak-ng.\n" + none},
  };
  for (const Case& c : cases) {
    std::ostringstream err;
    // A new listener for each case, so that none starts out with the silence left by the case
    // before.
    auto report = voice_route_reporter(err);
    for (SpeechRoute route : c.routes) {
      // A reason is passed only with none, the one route whose line shows it.
      report(route, route == SpeechRoute::none ? "no sound device: No such file or directory" : "");
    }
    // The number of routes is printed on a mismatch as a hint to the case that failed.
    EXPECT_EQ(err.str(), c.written) << c.routes.size();
  }
}

}  // namespace
}  // namespace brivelo
