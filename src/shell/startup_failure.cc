/*
 * Turns a failed start, or the loss of the voice, into the Spanish text the player gets. An
 * exception is sorted into a stage, a detail and perhaps a file name; the stage picks one sentence
 * head, and the summary, the full message and the spoken text are all built on that head, so their
 * wording cannot drift apart. The route listener stands apart from this: it remembers whether the
 * voice is gone and writes only when that changes.
 */
#include "shell/startup_failure.h"

#include <memory>
#include <mutex>

#include "audio_engine/audio_engine.h"
#include "audio_engine/sound_files.h"
#include "speech/speech_backend.h"

namespace brivelo {

namespace {

constexpr std::string_view CLOSING_NOTE = "El juego se cierra.";

// The summary without its full stop: the head of the full message.
std::string failure_head(const StartupFailure& failure) {
  switch (failure.stage) {
    case FailureStage::display:
      return "No se pudo abrir la ventana del juego";
    case FailureStage::audio_device:
      return "No se pudo abrir el dispositivo de audio";
    case FailureStage::sound_file:
      // Without a file name the space before it is left out too, so the head still joins cleanly
      // to "." or ": ".
      return "Falta o está dañado el sonido" + (failure.file.empty() ? "" : " " + failure.file);
    case FailureStage::speech:
      return "No hay salida de voz";
    case FailureStage::other:
      return "No se pudo iniciar el juego";
    case FailureStage::runtime:
      return "El juego se detuvo por un error inesperado";
  }
  // Reached only if stage holds a value outside the enum.
  return "No se pudo iniciar el juego";
}

}  // namespace

std::string failure_summary(const StartupFailure& failure) { return failure_head(failure) + "."; }

std::string failure_message(const StartupFailure& failure) {
  // With no detail the head would end in a dangling ": ", so the summary stands in.
  if (failure.detail.empty()) return failure_summary(failure);
  return failure_head(failure) + ": " + failure.detail;
}

std::string failure_speech(const StartupFailure& failure) {
  return failure_summary(failure) + " " + std::string(CLOSING_NOTE);
}

std::string sound_file_named_in(std::string_view message) {
  // The longest match wins, should one file name ever end another.
  std::string_view best;
  for (const SoundFile& sound : SOUND_FILES) {
    // The strict comparison keeps the earlier table entry when two matches are equally long.
    if (message.find(sound.file) != std::string_view::npos && sound.file.size() > best.size()) {
      best = sound.file;
    }
  }
  return std::string(best);
}

std::string no_voice_message(std::string_view why) {
  return "No hay salida de voz: " + std::string(why) +
         ". El juego sigue y hablará en cuanto vuelva una salida de voz.";
}

std::string voice_back_message(SpeechRoute route) {
  return std::string("Vuelve la voz por ") + route_name(route) + ".";
}

FailoverOutput::RouteListener voice_route_reporter(std::ostream& err) {
  // Copies of the listener share this one flag. It starts false, so a first route that works
  // writes nothing.
  auto silent = std::make_shared<bool>(false);
  // err is held by reference and must outlive the listener.
  return [&err, silent](SpeechRoute route, const std::string& why) {
    // One lock for all listeners made here; it guards the flag as well as the writing.
    static std::mutex writing;
    std::lock_guard lock(writing);
    if (route == SpeechRoute::none && !*silent) {
      err << "brivelo: " + no_voice_message(why) + "\n" << std::flush;
    } else if (route != SpeechRoute::none && *silent) {
      err << "brivelo: " + voice_back_message(route) + "\n" << std::flush;
    }
    *silent = route == SpeechRoute::none;
  };
}

StartupFailure classify_startup_error(const std::exception_ptr& error) {
  try {
    // error must hold an exception: rethrowing a null pointer is undefined. The handlers below are
    // tried from top to bottom, so the general ones come last.
    std::rethrow_exception(error);
  } catch (const AudioDeviceError& e) {
    return {FailureStage::audio_device, e.what(), ""};
  } catch (const SoundFileError& e) {
    return {FailureStage::sound_file, e.what(), sound_file_named_in(e.what())};
  } catch (const AudioEngineError& e) {
    // Any other engine error is also reported as a failure of the audio device.
    return {FailureStage::audio_device, e.what(), ""};
  } catch (const SpeechSetupError& e) {
    return {FailureStage::speech, e.what(), ""};
  } catch (const std::exception& e) {
    return {FailureStage::other, e.what(), ""};
  } catch (...) {
    // A thrown value that is no std::exception has no what(), so a fixed detail is given.
    return {FailureStage::other, "unknown error", ""};
  }
}

}  // namespace brivelo
