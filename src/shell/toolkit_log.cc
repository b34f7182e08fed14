#include "shell/toolkit_log.h"

#include <wx/log.h>

namespace brivelo {
namespace {

// One line a message, marked as the game's other lines on standard error are, without a time.
class StderrFormatter final : public wxLogFormatter {
 public:
  wxString Format(wxLogLevel level, const wxString& message,
                  const wxLogRecordInfo&) const override {
    const char* kind = level <= wxLOG_Error ? "error" : level == wxLOG_Warning ? "warning" : "note";
    return wxString::Format("brivelo: wx %s: %s", kind, message);
  }
};

}  // namespace

void send_toolkit_log_to_stderr() {
  // UTF-8 as the game's other lines, whatever the locale.
  auto* target = new wxLogStderr(nullptr, wxConvUTF8);
  delete target->SetFormatter(new StderrFormatter);
  delete wxLog::SetActiveTarget(target);
}

}  // namespace brivelo
