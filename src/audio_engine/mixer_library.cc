#include "audio_engine/mixer_library.h"

#include <dlfcn.h>

#include <atomic>
#include <cassert>
#include <mutex>
#include <utility>

namespace brivelo {
namespace {

std::mutex g_mutex;
std::string g_file = MIXER_LIBRARY_FILE;  // under g_mutex
MixerLibrary g_table;                     // written under g_mutex, before g_loaded points at it
std::atomic<const MixerLibrary*> g_loaded{nullptr};

// The dynamic linker's reason for the last failure on this thread.
std::string linker_error() {
  const char* reason = dlerror();
  return reason != nullptr ? reason : "no reason given";
}

// Finds `name` in the opened library. A definition the process already has in its global scope
// is taken instead, as it would be over a linked library: a measuring shim preloaded before the
// game (bench/mixer_trace_preload.cc) wraps some of these functions. Without one, that lookup
// finds nothing, the library being opened RTLD_LOCAL.
template <typename Pointer>
bool resolve(void* handle, const std::string& file, const char* name, Pointer& pointer,
             std::string& error) {
  dlerror();  // clears an older reason
  void* own = dlsym(handle, name);
  if (own == nullptr) {
    error = "the mixer library " + file + " lacks " + name + ": " + linker_error();
    return false;
  }
  void* interposed = dlsym(RTLD_DEFAULT, name);
  pointer = reinterpret_cast<Pointer>(interposed != nullptr ? interposed : own);
  return true;
}

}  // namespace

const MixerLibrary* load_mixer_library(std::string& error) {
  if (const MixerLibrary* loaded = g_loaded.load(std::memory_order_acquire)) return loaded;
  std::lock_guard lock(g_mutex);
  if (const MixerLibrary* loaded = g_loaded.load(std::memory_order_acquire)) return loaded;
  // RTLD_NOW: a library that lacks a function its own code needs fails here, not mid-game.
  void* handle = dlopen(g_file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    error = "cannot load the mixer library " + g_file + ": " + linker_error();
    return nullptr;
  }
  // Never closed: the mixer's state, audio thread and chunks live in it until the process ends.
  MixerLibrary table;
#define BRIVELO_MIXER_RESOLVE(name) \
  if (!resolve(handle, g_file, #name, table.name, error)) return nullptr;
  BRIVELO_MIXER_FUNCTIONS(BRIVELO_MIXER_RESOLVE)
#undef BRIVELO_MIXER_RESOLVE
  g_table = table;
  g_loaded.store(&g_table, std::memory_order_release);
  return &g_table;
}

const MixerLibrary& mixer() {
  const MixerLibrary* loaded = g_loaded.load(std::memory_order_acquire);
  assert(loaded != nullptr && "the mixer is used before it was loaded");
  return *loaded;
}

bool mixer_library_loaded() { return g_loaded.load(std::memory_order_acquire) != nullptr; }

void use_mixer_library_file(std::string file) {
  std::lock_guard lock(g_mutex);
  if (file == g_file) return;
  g_file = std::move(file);
  g_loaded.store(nullptr, std::memory_order_release);
}

}  // namespace brivelo
