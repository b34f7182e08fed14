// A measuring shim for the real game, loaded with LD_PRELOAD by bench/process_bench.py: it
// wraps a few SDL2_mixer calls and appends one line per event to the file named by
// BRIVELO_MIXER_TRACE, so that start-up, timer spacing and key-to-sound latency can be read from
// the unmodified executable. Without that variable it only forwards the calls.
//
// The game loads the mixer itself when the device opens (src/audio_engine/mixer_library.h); its
// table takes these wrappers, which it finds in the process's global scope, over the library's
// own functions. The shim links the mixer, so a traced run loads it at start: start-up figures
// of the libraries loaded come from untraced runs (the side-by-side ones).
//
// Lines (times in seconds on CLOCK_MONOTONIC, fractional):
//   open_begin T / open_end T                 Mix_OpenAudioDevice
//   load_begin T TID / load_end T TID BYTES   Mix_LoadWAV(_RW) (one bank file; any thread)
//   mp3_begin T TID / mp3_end T TID           mpg123_open .. mpg123_delete: a file decoded by
//                                             libmpg123 outside the mixer (any thread)
//   play T_CALL T_RETURN CHANNEL BYTES LOOPS ID
//                                             Mix_PlayChannel(Timed): a one-shot, tone or loop
//   mixed T ID                                the first mixing pass that reads sound ID: its
//                                             first frame is in the buffer being mixed at T
//
// "mixed" is written by the audio thread from a channel effect registered on the sound's
// channel (one-shots only, not loops); the effect leaves the samples untouched. The effect is
// registered inside the engine's device lock, so no mixing pass can fall between the start of
// the sound and the registration.
#include <SDL2/SDL_mixer.h>
#include <dlfcn.h>
#include <mpg123.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <sys/syscall.h>

namespace {

int trace_fd() {
  static const int fd = [] {
    const char* path = std::getenv("BRIVELO_MIXER_TRACE");
    if (path == nullptr || *path == '\0') return -1;
    return ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  }();
  return fd;
}

double now() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// One whole line per write(): lines from several threads never interleave (O_APPEND).
template <typename... Args>
void trace(const char* format, Args... args) {
  const int fd = trace_fd();
  if (fd < 0) return;
  char line[256];
  const int n = std::snprintf(line, sizeof line, format, args...);
  if (n > 0) {
    [[maybe_unused]] const ssize_t written =
        ::write(fd, line, static_cast<std::size_t>(n < static_cast<int>(sizeof line) ? n : sizeof line - 1));
  }
}

template <typename Fn>
Fn next(const char* name) {
  return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

long thread_id() { return static_cast<long>(syscall(SYS_gettid)); }

std::atomic<std::uintptr_t> g_next_id{1};
// Mix_PlayChannel may call Mix_PlayChannelTimed through the PLT: trace the outer call only.
thread_local int g_depth = 0;

// Per-channel effect: notes the first pass that mixes this sound, then does nothing.
struct FirstMix {
  std::uintptr_t id;
  bool seen = false;
};

void SDLCALL on_mix(int, void*, int, void* arg) {
  auto* first = static_cast<FirstMix*>(arg);
  if (first->seen) return;
  first->seen = true;
  trace("mixed %.6f %lu\n", now(), static_cast<unsigned long>(first->id));
}

void SDLCALL on_done(int, void* arg) { delete static_cast<FirstMix*>(arg); }

int traced_play(int channel, Mix_Chunk* chunk, int loops, int ticks, bool timed) {
  using Timed = int (*)(int, Mix_Chunk*, int, int);
  using Plain = int (*)(int, Mix_Chunk*, int);
  static const Timed real_timed = next<Timed>("Mix_PlayChannelTimed");
  static const Plain real_plain = next<Plain>("Mix_PlayChannel");
  const double called = now();
  ++g_depth;
  const int played = timed ? real_timed(channel, chunk, loops, ticks)
                           : real_plain(channel, chunk, loops);
  --g_depth;
  if (g_depth > 0 || trace_fd() < 0) return played;
  const std::uintptr_t id = g_next_id.fetch_add(1);
  if (played >= 0 && loops == 0) {
    auto* first = new FirstMix{id};
    if (Mix_RegisterEffect(played, on_mix, on_done, first) == 0) delete first;
  }
  trace("play %.6f %.6f %d %u %d %lu\n", called, now(), played, chunk != nullptr ? chunk->alen : 0U,
        loops, static_cast<unsigned long>(id));
  return played;
}

// Mix_LoadWAV may call Mix_LoadWAV_RW through the PLT: trace the outer call only.
thread_local int g_load_depth = 0;

template <typename Load>
Mix_Chunk* traced_load(Load load) {
  const bool outer = g_load_depth++ == 0;
  const long tid = thread_id();
  if (outer) trace("load_begin %.6f %ld\n", now(), tid);
  Mix_Chunk* chunk = load();
  if (outer) trace("load_end %.6f %ld %u\n", now(), tid, chunk != nullptr ? chunk->alen : 0U);
  --g_load_depth;
  return chunk;
}

}  // namespace

extern "C" {

DECLSPEC int SDLCALL Mix_OpenAudioDevice(int frequency, Uint16 format, int channels,
                                         int chunksize, const char* device,
                                         int allowed_changes) {
  using Fn = int (*)(int, Uint16, int, int, const char*, int);
  static const Fn real = next<Fn>("Mix_OpenAudioDevice");
  trace("open_begin %.6f\n", now());
  const int result = real(frequency, format, channels, chunksize, device, allowed_changes);
  trace("open_end %.6f\n", now());
  return result;
}

DECLSPEC Mix_Chunk* SDLCALL Mix_LoadWAV_RW(SDL_RWops* src, int freesrc) {
  using Fn = Mix_Chunk* (*)(SDL_RWops*, int);
  static const Fn real = next<Fn>("Mix_LoadWAV_RW");
  return traced_load([&] { return real(src, freesrc); });
}

DECLSPEC Mix_Chunk* SDLCALL Mix_LoadWAV(const char* file) {
  using Fn = Mix_Chunk* (*)(const char*);
  static const Fn real = next<Fn>("Mix_LoadWAV");
  return traced_load([&] { return real(file); });
}

int mpg123_open(mpg123_handle* handle, const char* path) {
  using Fn = int (*)(mpg123_handle*, const char*);
  static const Fn real = next<Fn>("mpg123_open");
  trace("mp3_begin %.6f %ld\n", now(), thread_id());
  return real(handle, path);
}

void mpg123_delete(mpg123_handle* handle) {
  using Fn = void (*)(mpg123_handle*);
  static const Fn real = next<Fn>("mpg123_delete");
  real(handle);
  trace("mp3_end %.6f %ld\n", now(), thread_id());
}

DECLSPEC int SDLCALL Mix_PlayChannel(int channel, Mix_Chunk* chunk, int loops) {
  return traced_play(channel, chunk, loops, -1, false);
}

DECLSPEC int SDLCALL Mix_PlayChannelTimed(int channel, Mix_Chunk* chunk, int loops, int ticks) {
  return traced_play(channel, chunk, loops, ticks, true);
}

}  // extern "C"
