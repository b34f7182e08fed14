/*
 * Decodes a sound file through SDL2_mixer into a float clip. A MixerSession has to be open first,
 * since the mixer converts files to the format it was opened in.
 */
#include "soundgen/decode.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace brivelo::soundgen {

MixerSession::MixerSession() {
  // Set before SDL_Init: the dummy driver plays nothing and needs no device.
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  // From here each failure returns early; `_sdl` and `_mixer` record how far the setup got, so
  // that the destructor closes just what was opened.
  if (SDL_Init(SDL_INIT_AUDIO) != 0) {
    _error = std::string("SDL_Init: ") + SDL_GetError();
    return;
  }
  _sdl = true;
  Mix_Init(MIX_INIT_MP3);
  if (Mix_OpenAudio(SAMPLE_RATE, AUDIO_S16SYS, 2, 512) != 0) {
    _error = std::string("Mix_OpenAudio: ") + Mix_GetError();
    return;
  }
  _mixer = true;
  int freq = 0;
  int channels = 0;
  Uint16 format = 0;
  Mix_QuerySpec(&freq, &format, &channels);
  // decode_with_mixer relies on this exact layout, so another one is an error. `_mixer` stays true
  // and the device is still closed.
  if (freq != SAMPLE_RATE || format != AUDIO_S16SYS || channels != 2) {
    _error = "the mixer did not open in 44100 Hz, 16-bit, stereo";
  }
}

MixerSession::~MixerSession() {
  if (_mixer) Mix_CloseAudio();
  Mix_Quit();
  if (_sdl) SDL_Quit();
}

std::optional<Clip> decode_with_mixer(const std::string& path) {
  Mix_Chunk* chunk = Mix_LoadWAV(path.c_str());
  if (chunk == nullptr) return std::nullopt;
  // Two channels of two bytes make 4 bytes a frame; a trailing partial frame is dropped, so 4098
  // bytes give 1024 frames.
  const std::size_t frames = chunk->alen / 4;
  Clip clip = Clip::silence(frames, true);
  for (std::size_t i = 0; i < frames; ++i) {
    std::int16_t pair[2];
    std::memcpy(pair, chunk->abuf + 4 * i, sizeof pair);
    clip.left[i] = static_cast<float>(pair[0] / 32768.0);
    clip.right[i] = static_cast<float>(pair[1] / 32768.0);
  }
  Mix_FreeChunk(chunk);
  return clip;
}

}  // namespace brivelo::soundgen
