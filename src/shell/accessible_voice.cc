#include "shell/accessible_voice.h"

#include <atk/atk.h>
#include <dlfcn.h>

#include <cstdlib>

#include <functional>
#include <utility>

namespace brivelo {
namespace {

// GTK's own, already loaded by the toolkit: found at run time, so the build needs no GTK
// headers beside wxWidgets'.
AtkObject* accessible_of(wxWindow& window) {
  using GetAccessible = AtkObject* (*)(void* widget);
  static const auto get_accessible =
      reinterpret_cast<GetAccessible>(dlsym(RTLD_DEFAULT, "gtk_widget_get_accessible"));
  void* widget = window.GetHandle();
  if (get_accessible == nullptr || widget == nullptr) return nullptr;
  return get_accessible(widget);
}

void for_each_window(wxWindow& window, const std::function<void(wxWindow&)>& act) {
  act(window);
  for (wxWindow* child : window.GetChildren()) for_each_window(*child, act);
}

}  // namespace

AccessibleDescriptionVoice::~AccessibleDescriptionVoice() {
  if (_nowhere != nullptr) g_object_unref(_nowhere);
}

void AccessibleDescriptionVoice::attach(wxWindow& panel, Session session) {
  attach(accessible_of(panel), std::move(session));
}

void AccessibleDescriptionVoice::attach(AtkObject* panel, Session session) {
  _accessible = panel;
  _session = std::move(session);
  if (_accessible == nullptr) return;
  // ATK announces no change of a description that was never set: start from an empty one.
  atk_object_set_description(_accessible, "");
  if (_nowhere == nullptr) {
    _nowhere = ATK_OBJECT(g_object_new(ATK_TYPE_OBJECT, nullptr));
    atk_object_set_name(_nowhere, "");
    atk_object_set_role(_nowhere, ATK_ROLE_REDUNDANT_OBJECT);
  }
}

void AccessibleDescriptionVoice::speak(const std::string& text, bool interrupt) {
  if (text.empty() || _accessible == nullptr) return;
  // Orca cuts itself off at the key that brought this text; held texts are the game's own.
  if (interrupt) _held.clear();
  if (_held.size() >= MAX_HELD) return;
  _held.push_back({text, interrupt && !_answering_key});
  flush();
}

void AccessibleDescriptionVoice::flush() {
  if (_held.empty() || !_session) return;
  if (_session() == 0) return;
  // Orca takes a change of a label's text for a move of the focus to that label, and one that
  // started after the window took the focus never heard of it: so the panel says again that it
  // has the focus (Orca says nothing when it knew already).
  atk_object_notify_state_change(_accessible, ATK_STATE_FOCUSED, TRUE);
  for (const Held& held : _held) {
    if (held.cut_off) _cut_off();
    _present(held.text);
  }
  _held.clear();
}

void AccessibleDescriptionVoice::_cut_off() {
  // Orca stops speaking, then finds the new descendant in no window and keeps its focus on the
  // panel: nothing is said, and the description that follows is still the focused object's.
  g_signal_emit_by_name(_accessible, "active-descendant-changed", _nowhere);
}

void AccessibleDescriptionVoice::_present(const std::string& text) {
  atk_object_set_description(_accessible, text.c_str());
  atk_object_set_description(_accessible, "");
}

void keep_screen_reader_from_reading(wxWindow& top) {
  for_each_window(top, [](wxWindow& window) {
    AtkObject* accessible = accessible_of(window);
    if (accessible == nullptr) return;
    atk_object_set_name(accessible, "");
    // A label keeps its role: Orca 43 follows a change of the text of anything else inside the
    // focused panel as a move of its focus there (isPresentableTextChangedEventForLocusOfFocus),
    // and would then pass over the panel's next description; a label's text changes it leaves
    // alone, and a label never has the focus, so its role is never said.
    if (atk_object_get_role(accessible) == ATK_ROLE_LABEL) return;
    atk_object_set_role(accessible, ATK_ROLE_REDUNDANT_OBJECT);
  });
}

bool join_accessibility_bus() {
  using BridgeInit = int (*)(int* argc, char*** argv);
  const auto init = reinterpret_cast<BridgeInit>(dlsym(RTLD_DEFAULT, "atk_bridge_adaptor_init"));
  if (init == nullptr) return false;
  // The bridge refuses to start under NO_AT_BRIDGE=1. Replacing the value swaps one pointer in
  // the environment (no entry moves), safe beside other threads reading it.
  setenv("NO_AT_BRIDGE", "0", /*overwrite=*/1);
  return init(nullptr, nullptr) == 0;
}

}  // namespace brivelo
