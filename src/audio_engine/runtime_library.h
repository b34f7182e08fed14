// A shared library the engine loads at run time rather than links, and the table of its
// functions that the engine calls: opened once with dlopen, each function found with dlsym.
// Used for SDL2 (sdl_library.h) and SDL2_mixer (mixer_library.h); each says why it is not
// linked.
//
// Threads: load() may run on any thread, at once on several (the first loads, the others wait
// for it); table() on a thread that saw load() succeed. use_file() only while nothing loads or
// uses the library (tests).
#pragma once

#include <atomic>
#include <cassert>
#include <mutex>
#include <string>

namespace brivelo {

// Opens `file` for the rest of the run (RTLD_NOW: a library that lacks a function its own code
// needs fails here, not mid-game). Null when it cannot, with why in `error`, naming the library
// as `what` and in the dynamic linker's words.
void* open_runtime_library(const std::string& file, const std::string& what, std::string& error);

// `name` in the opened library. A definition the process already has in its global scope is
// taken instead, as it would be over a linked library: a measuring shim preloaded before the
// game (bench/mixer_trace_preload.cc) wraps some of these functions. Null when the library
// lacks it, with why in `error`.
void* find_runtime_function(void* handle, const std::string& file, const std::string& what,
                            const char* name, std::string& error);

// The table of one library. `Fill` finds every function of a Table in an opened library:
// bool fill(void* handle, const std::string& file, const std::string& what, Table&, std::string& error).
template <typename Table, auto Fill>
class RuntimeLibrary {
 public:
  RuntimeLibrary(std::string file, std::string what) : _file(std::move(file)), _what(std::move(what)) {}

  // Loads the library and every function of the table; after the first success, returns the
  // same table at once. Null on failure, with why in `error`; the next call tries again (the
  // library may have been installed meanwhile).
  const Table* load(std::string& error) {
    if (const Table* loaded = _loaded.load(std::memory_order_acquire)) return loaded;
    std::lock_guard lock(_mutex);
    if (const Table* loaded = _loaded.load(std::memory_order_acquire)) return loaded;
    // Never closed: the library's state, threads and buffers live in it until the process ends.
    void* handle = open_runtime_library(_file, _what, error);
    if (handle == nullptr) return nullptr;
    Table table;
    if (!Fill(handle, _file, _what, table, error)) return nullptr;
    _table = table;
    _loaded.store(&_table, std::memory_order_release);
    return &_table;
  }

  // The loaded table. Only after load() has succeeded.
  const Table& table() const {
    const Table* loaded = _loaded.load(std::memory_order_acquire);
    assert(loaded != nullptr && "a library's function is used before the library was loaded");
    return *loaded;
  }
  bool loaded() const { return _loaded.load(std::memory_order_acquire) != nullptr; }

  // Which file load() opens from now on: a name the dynamic linker looks up, or a path (tests
  // name one that does not exist). A table loaded from another file is given up (the library
  // itself stays loaded).
  void use_file(std::string file) {
    std::lock_guard lock(_mutex);
    if (file == _file) return;
    _file = std::move(file);
    _loaded.store(nullptr, std::memory_order_release);
  }

 private:
  std::mutex _mutex;
  std::string _file;        // under _mutex
  const std::string _what;  // "the mixer library": how errors name it
  Table _table;             // written under _mutex, before _loaded points at it
  std::atomic<const Table*> _loaded{nullptr};
};

// Finds `name` into `pointer`, typed as the table's member.
template <typename Pointer>
bool find_runtime_function(void* handle, const std::string& file, const std::string& what,
                           const char* name, Pointer& pointer, std::string& error) {
  void* found = find_runtime_function(handle, file, what, name, error);
  pointer = reinterpret_cast<Pointer>(found);
  return found != nullptr;
}

}  // namespace brivelo
