// A shim for the real game, loaded with LD_PRELOAD by environment_test.py: it wraps setenv,
// unsetenv and putenv and appends one line per change of the environment to the file named by
// BRIVELO_ENVIRONMENT_TRACE, with how many threads the process had at that moment and the
// calling libraries, so that a name added or taken away beside another thread is seen.
//
// Lines: KIND NAME THREADS CALLERS, KIND being add (a name not present), replace (a name's value),
// remove (a name present taken away) or remove_last (the same for the environment's last entry,
// which moves no other entry); a call that changes nothing writes nothing.
#include <dirent.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

extern char** environ;

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int trace_fd() {
  static const int fd = [] {
    const char* path = std::getenv("BRIVELO_ENVIRONMENT_TRACE");
    if (path == nullptr || *path == '\0') return -1;
    return ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  }();
  return fd;
}

int thread_count() {
  DIR* tasks = opendir("/proc/self/task");
  if (tasks == nullptr) return -1;
  int count = 0;
  while (const dirent* entry = readdir(tasks)) {
    if (entry->d_name[0] != '.') ++count;
  }
  closedir(tasks);
  return count;
}

// The libraries (or the executable) of the calls that led here, outermost last.
std::string callers() {
  void* frames[16];
  const int n = backtrace(frames, 16);
  std::string out;
  for (int i = 2; i < n; ++i) {
    Dl_info info{};
    if (dladdr(frames[i], &info) == 0 || info.dli_fname == nullptr) continue;
    const char* base = std::strrchr(info.dli_fname, '/');
    out += out.empty() ? "" : ",";
    out += base ? base + 1 : info.dli_fname;
    if (info.dli_sname != nullptr) out += std::string(":") + info.dli_sname;
  }
  return out;
}

// One whole line per write(): lines from several threads never interleave (O_APPEND).
void trace(const char* kind, const std::string& name) {
  const int fd = trace_fd();
  if (fd < 0) return;
  const std::string line =
      std::string(kind) + " " + name + " " + std::to_string(thread_count()) + " " + callers() + "\n";
  [[maybe_unused]] const ssize_t written = ::write(fd, line.data(), line.size());
}

// "remove_last" when name is the environment's last entry, "remove" when it is another one, null
// when it is not there.
const char* removal(const std::string& name) {
  const char* kind = nullptr;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const bool match = std::strncmp(*entry, name.c_str(), name.size()) == 0 &&
                       (*entry)[name.size()] == '=';
    if (match) kind = entry[1] == nullptr ? "remove_last" : "remove";
  }
  return kind;
}

template <typename F>
F real(const char* symbol) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, symbol));
}

}  // namespace

extern "C" {

int setenv(const char* name, const char* value, int overwrite) {
  static const auto next = real<int (*)(const char*, const char*, int)>("setenv");
  const bool present = std::getenv(name) != nullptr;
  if (!present || overwrite != 0) trace(present ? "replace" : "add", name);
  return next(name, value, overwrite);
}

int unsetenv(const char* name) {
  static const auto next = real<int (*)(const char*)>("unsetenv");
  if (const char* kind = removal(name)) trace(kind, name);
  return next(name);
}

int putenv(char* string) {
  static const auto next = real<int (*)(char*)>("putenv");
  const char* equals = std::strchr(string, '=');
  const std::string name =
      equals ? std::string(string, static_cast<std::size_t>(equals - string)) : std::string(string);
  if (equals == nullptr) {  // glibc's putenv("NAME") takes NAME away
    if (const char* kind = removal(name)) trace(kind, name);
  } else {
    trace(std::getenv(name.c_str()) != nullptr ? "replace" : "add", name);
  }
  return next(string);
}

}  // extern "C"
