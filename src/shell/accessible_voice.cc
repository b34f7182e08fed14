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

void AccessibleDescriptionVoice::attach(wxWindow& panel, Session session) {
  _accessible = accessible_of(panel);
  _session = std::move(session);
  // ATK announces no change of a description that was never set: start from an empty one.
  if (_accessible != nullptr) atk_object_set_description(_accessible, "");
}

void AccessibleDescriptionVoice::speak(const std::string& text, bool interrupt) {
  if (text.empty() || _accessible == nullptr) return;
  // Orca cuts itself off at the key that brought this text; held texts are the game's own.
  if (interrupt) _held.clear();
  if (_held.size() >= MAX_HELD) return;
  _held.push_back(text);
  flush();
}

void AccessibleDescriptionVoice::flush() {
  if (_held.empty() || !_session) return;
  if (_session() == 0) return;
  // Orca takes a change of a label's text for a move of the focus to that label, and one that
  // started after the window took the focus never heard of it: so the panel says again that it
  // has the focus (Orca says nothing when it knew already).
  atk_object_notify_state_change(_accessible, ATK_STATE_FOCUSED, TRUE);
  for (const std::string& text : _held) _present(text);
  _held.clear();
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
