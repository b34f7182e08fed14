#include "shell/failure_report.h"

#include <wx/msgdlg.h>  // declares the base of the generic dialog
#include <wx/generic/msgdlgg.h>
#include <wx/timer.h>

#include <chrono>
#include <iostream>
#include <thread>

namespace brivelo {

namespace {

void show_self_closing_box(const StartupFailure& failure) {
  const wxString text = wxString::FromUTF8(failure_message(failure) + "\n\nEl juego se cierra.");
  // The generic dialog, not GTK's native one: only a wx dialog can be ended by our timer.
  wxGenericMessageDialog box(nullptr, text, wxString::FromUTF8("Brivelo no puede empezar"),
                             wxOK | wxICON_ERROR | wxCENTRE);
  box.SetOKLabel(wxString::FromUTF8("Aceptar"));
  wxTimer closer(&box);
  box.Bind(wxEVT_TIMER, [&box](wxTimerEvent&) {
    if (box.IsModal()) box.EndModal(wxID_OK);
  });
  closer.StartOnce(FAILURE_BOX_SECONDS * 1000);
  // Without a window manager nothing gives the box the focus; the button takes it, so that
  // Enter, Space or Escape answer the box.
  box.Bind(wxEVT_INIT_DIALOG, [&box](wxInitDialogEvent& event) {
    event.Skip();
    box.CallAfter([&box] {
      if (wxWindow* ok = box.FindWindow(wxID_OK)) ok->SetFocus();
    });
  });
  box.ShowModal();
  closer.Stop();
}

}  // namespace

void report_failure(const StartupFailure& failure, SpeechOut* speech, bool display_available) {
  std::cerr << "brivelo: " << failure_message(failure) << std::endl;
  const auto spoken_at = std::chrono::steady_clock::now();
  if (speech != nullptr) speech->speak(failure_speech(failure), true);
  if (display_available) {
    try {
      show_self_closing_box(failure);
    } catch (...) {
      // The box is a courtesy; standard error and speech have told it already.
    }
  }
  if (speech != nullptr) {
    std::this_thread::sleep_until(spoken_at + std::chrono::milliseconds(FAILURE_SPEECH_GRACE_MS));
  }
}

}  // namespace brivelo
