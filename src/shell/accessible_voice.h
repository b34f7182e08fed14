// Speaking through the player's running screen reader by way of the window's accessibility, and
// keeping that screen reader from reading the window itself. UI thread only.
//
// Orca 43 (and later) presents a change of the accessible description of the object that has
// the focus (its default script's onDescriptionChanged) through presentMessage: in the player's
// Orca voice, rate and punctuation, flashed on a braille display, and kept in its own review of
// messages. Orca 43's speech queues every message it presents (its speech-dispatcher client never
// cancels before speaking), so a queued text of the game is heard whole after the one before it.
// Orca cuts itself off at each key press it hears, and when the focused object's active
// descendant changes (onActiveDescendantChanged stops its speech before moving its focus): an
// interrupting text that answers no key is preceded by such a change to an object that is in no
// window, which Orca will not move its focus to, so it stops speaking and says nothing of it.
// That way a text fired by a timer (a hole's result) cuts off what Orca is saying, as a key's
// answer does.
#pragma once

#include <wx/window.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>

#include "ports/speech_out.h"

typedef struct _AtkObject AtkObject;

namespace brivelo {

class AccessibleDescriptionVoice final : public SpeechOut {
 public:
  // 0 while the screen reader cannot hear the window yet (the toolkit's bridge has not
  // registered it).
  using Session = std::function<std::uint64_t()>;

  // Says nothing until attached.
  AccessibleDescriptionVoice() = default;
  ~AccessibleDescriptionVoice();
  AccessibleDescriptionVoice(const AccessibleDescriptionVoice&) = delete;
  AccessibleDescriptionVoice& operator=(const AccessibleDescriptionVoice&) = delete;
  // panel: the window that has the keys; it must outlive this object.
  void attach(wxWindow& panel, Session session);
  // The same on the panel's accessible object (kept referenced by its owner).
  void attach(AtkObject* panel, Session session);

  // The text becomes the panel's description and is cleared again at once: the screen reader
  // reads the new value from the change itself, so a text repeated is a change each time and
  // is spoken again, and nothing of it is left for the screen reader to read when the focus
  // comes back to the panel. An interrupting text first stops what the screen reader is
  // saying. While the screen reader cannot hear the window yet (the first moments after start),
  // texts are held, in order (an interrupting one drops those held before it), and handed over
  // by flush().
  void speak(const std::string& text, bool interrupt = false) override;
  // Between true and false, texts answer a key that the screen reader heard on its way to the
  // game: Orca stopped speaking at that key itself, then echoed it if the player has key echo
  // on. Such a text is not preceded by a stop, so the echo is heard before the answer, as
  // everywhere else in Orca.
  void set_answering_key(bool answering) { _answering_key = answering; }
  // Hands over the texts held, once the screen reader can hear the window, each batch after
  // telling it that the panel has the focus (Orca presents only the focused object's changes).
  // Called often by a timer.
  void flush();

  // Far more than the game says before the window is known (the menu's introduction).
  static constexpr std::size_t MAX_HELD = 64;

 private:
  struct Held {
    std::string text;
    bool cut_off;  // what the screen reader is saying is stopped first
  };

  void _cut_off();
  void _present(const std::string& text);

  AtkObject* _accessible = nullptr;
  // Outside every window (no parent): the active descendant that stops the screen reader.
  AtkObject* _nowhere = nullptr;
  Session _session;
  std::deque<Held> _held;
  bool _answering_key = false;
};

// Takes the name and role off the window and everything in it (a role the screen reader does
// not say, an empty name; labels stay labels, whose changes Orca does not follow), so that
// showing or focusing the window says nothing of its own: no "Brivelo frame", no "panel", no
// label read out. Only the game's texts are heard.
void keep_screen_reader_from_reading(wxWindow& top);

// Starts the toolkit's accessibility bridge that NO_AT_BRIDGE=1 kept off at start, so that a
// screen reader started after the game can hear the window. True when the bridge runs. Its
// start asks the session bus for the accessibility bus's address, which the screen reader's
// watch has just found answering.
bool join_accessibility_bus();

}  // namespace brivelo
