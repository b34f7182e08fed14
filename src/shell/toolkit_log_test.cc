// The toolkit's log messages on standard error, one line each, in UTF-8 whatever the locale.
#include "shell/toolkit_log.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <wx/init.h>
#include <wx/log.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace brivelo {
namespace {

// Standard error (file descriptor 2) written into a file while it lives.
class CapturedStderr {
 public:
  // The process id in the name keeps test processes running side by side out of each other's file.
  CapturedStderr() : _path(std::filesystem::temp_directory_path() /
                           ("brivelo-toolkit-log-" + std::to_string(getpid()))) {
    // Text buffered earlier must go to the real standard error before the switch, or it would land
    // in the file.
    std::fflush(stderr);
    _saved = dup(STDERR_FILENO);
    std::FILE* file = std::fopen(_path.c_str(), "w");
    dup2(fileno(file), STDERR_FILENO);
    // Descriptor 2 is now a duplicate, so the file stays open for writing after this close.
    std::fclose(file);
  }
  ~CapturedStderr() { restore(); }
  // Ends the capture before reading, so buffered text is in the file. The file is then removed, so
  // call this once.
  std::string text() {
    restore();
    std::ifstream in(_path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    std::filesystem::remove(_path);
    return all.str();
  }

 private:
  void restore() {
    // -1 means already restored, which lets the destructor run after text().
    if (_saved < 0) return;
    std::fflush(stderr);
    dup2(_saved, STDERR_FILENO);
    close(_saved);
    _saved = -1;
  }
  std::filesystem::path _path;
  int _saved = -1;
};

TEST(ToolkitLog, ErrorsWarningsAndNotesAreLinesOnStandardError) {
  wxInitializer toolkit;
  ASSERT_TRUE(toolkit.IsOk());
  send_toolkit_log_to_stderr();
  std::string text;
  {
    CapturedStderr captured;
    wxLogError("%s", wxString::FromUTF8("No se pudo abrir «sonidos»."));
    wxLogWarning("%s", wxString::FromUTF8("¡Aviso! ¿Seguro?"));
    wxLogMessage("Nota %d", 3);
    // Has the log target write out anything it still holds before the text is read.
    wxLog::FlushActive();
    text = captured.text();
  }
  EXPECT_EQ(text,
            "brivelo: wx error: No se pudo abrir «sonidos».\n"
            "brivelo: wx warning: ¡Aviso! ¿Seguro?\n"
            "brivelo: wx note: Nota 3\n");
}

}  // namespace
}  // namespace brivelo
