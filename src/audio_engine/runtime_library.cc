#include "audio_engine/runtime_library.h"

#include <dlfcn.h>

namespace brivelo {
namespace {

// The dynamic linker's reason for the last failure on this thread.
std::string linker_error() {
  const char* reason = dlerror();
  return reason != nullptr ? reason : "no reason given";
}

}  // namespace

void* open_runtime_library(const std::string& file, const std::string& what, std::string& error) {
  void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) error = "cannot load " + what + " " + file + ": " + linker_error();
  return handle;
}

void* find_runtime_function(void* handle, const std::string& file, const std::string& what,
                            const char* name, std::string& error) {
  dlerror();  // clears an older reason
  void* own = dlsym(handle, name);
  if (own == nullptr) {
    error = what + " " + file + " lacks " + name + ": " + linker_error();
    return nullptr;
  }
  // Without a shim this finds nothing: the library was opened RTLD_LOCAL.
  void* interposed = dlsym(RTLD_DEFAULT, name);
  return interposed != nullptr ? interposed : own;
}

}  // namespace brivelo
