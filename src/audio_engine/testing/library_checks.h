// Checks shared by the tests of the libraries the engine loads at run time (runtime_library.h):
// header only, for test programs that link GoogleTest.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <ostream>
#include <utility>
#include <vector>

namespace brivelo::testing {

// One function of a table: its name and the pointer the table holds.
using NamedFunction = std::pair<const char*, void*>;
#define BRIVELO_NAMED_FUNCTION(table, name) \
  ::brivelo::testing::NamedFunction{#name, reinterpret_cast<void*>((table)->name)},

// Every pointer is the loaded `file`'s own definition of its name.
inline void expect_functions_of(const char* file, const std::vector<NamedFunction>& functions) {
  void* handle = dlopen(file, RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
  ASSERT_NE(handle, nullptr) << file << " is not loaded after all";
  for (const auto& [name, pointer] : functions) {
    EXPECT_EQ(pointer, dlsym(handle, name)) << name;
  }
  dlclose(handle);  // only the reference taken here
}

// What goes wrong in loading a library, and the dynamic linker's words that must reach the
// player's message.
struct LoadFailure {
  const char* file;
  const char* told;
  const char* linker_says;
};

inline void PrintTo(const LoadFailure& failure, std::ostream* out) { *out << failure.file; }

}  // namespace brivelo::testing
