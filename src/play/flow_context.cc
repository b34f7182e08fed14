// The context every screen works with. UI thread only (see flow_context.h).
#include "play/flow_context.h"

#include <utility>

namespace brivelo {

namespace {

// Moves the paths and the date function out of `deps`, so those fields must not be read again once
// the context is built.
PlayerDataFiles data_files(PlayFlowDeps& deps) {
  // Worked out before `history_path` is moved from below: with history at "data/history.json" the
  // settings land in "data" too.
  std::filesystem::path settings = deps.settings_path.empty()
                                       ? deps.history_path.parent_path() / SETTINGS_FILE_NAME
                                       : std::move(deps.settings_path);
  return PlayerDataFiles{.history = std::move(deps.history_path),
                         .achievements = std::move(deps.achievements_path),
                         .settings = std::move(settings),
                         .local_date_time = std::move(deps.local_date_time),
                         .store_in_background = deps.store_long_history_in_background};
}

}  // namespace

// Members are initialised in the order the class declares them, not the order listed here;
// `messages` must stay declared before `player`, which is handed it.
FlowContext::FlowContext(PlayFlowDeps& deps)
    : audio(deps.audio),
      clock(deps.clock),
      view(deps.view),
      random(deps.random),
      messages(deps.speech),
      timers(deps.scheduler),
      player(data_files(deps), messages, deps.audio) {}

void FlowContext::set_phase(Phase phase) {
  _phase = phase;
  timers.phase_changed(phase);
}

void FlowContext::set_label(std::string_view key, const std::string& value) {
  for (const StatusField& field : STATUS_FIELDS) {
    if (field.key == key) {
      view.set_status(field.key, value);
      return;
    }
  }
}

// Until a screen has called show_status_of() only the phase is set.
void FlowContext::refresh_labels() {
  if (_status != nullptr) _status->show_status();
  set_label("phase", std::string(phase_name(_phase)));
}

}  // namespace brivelo
