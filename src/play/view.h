// What the play flow shows for sighted onlookers, as a port: the shells implement it.
// UI thread only.
#pragma once

#include <string>
#include <string_view>

namespace brivelo {

// What the play flow shows for sighted onlookers. The wx shell implements it with static texts.
class View {
 public:
  virtual ~View() = default;
  // Sets the value label of one status field (key from STATUS_FIELDS).
  virtual void set_status(std::string_view key, const std::string& value) = 0;
  // Sets the multi-line menu text; the shell lays the panel out again afterwards.
  virtual void set_menu_label(const std::string& text) = 0;
  // Asks the window to close as its close button does; the shell then calls on_close().
  virtual void request_close() = 0;
};

}  // namespace brivelo
