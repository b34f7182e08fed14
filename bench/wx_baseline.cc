// The toolkit's own memory baseline: an empty wxFrame (GTK 3), shown, left for a second, then
// its peak resident memory (VmHWM), current resident memory (VmRSS) and the anonymous and
// file-backed parts of it printed as "VmHWM_kB N VmRSS_kB N RssAnon_kB N RssFile_kB N" on
// standard output before it quits. The game's peak is judged
// against this figure (bench/process_bench.py runs it under the same X server).
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/timer.h>

#include <fstream>
#include <iostream>
#include <string>

namespace {

// Long enough for the first paint and idle events to have been handled.
constexpr int SETTLE_MS = 1000;

long status_kb(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
  }
  return -1;
}

class BaselineApp : public wxApp {
 public:
  bool OnInit() override {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "Baseline", wxDefaultPosition, wxSize(640, 480));
    frame->Show();
    _timer.Bind(wxEVT_TIMER, [frame](wxTimerEvent&) {
      std::cout << "VmHWM_kB " << status_kb("VmHWM") << " VmRSS_kB " << status_kb("VmRSS")
                << " RssAnon_kB " << status_kb("RssAnon") << " RssFile_kB " << status_kb("RssFile")
                << std::endl;
      frame->Close();
    });
    _timer.StartOnce(SETTLE_MS);
    return true;
  }

 private:
  wxTimer _timer;
};

}  // namespace

wxIMPLEMENT_APP(BaselineApp);
