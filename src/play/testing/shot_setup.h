// Helpers for the swing, shot, completion and practice tests: put a round or the range in a
// known position, strike with a chosen power and swing error, and find what was played and
// said. Built on FlowHarness (fakes.h). Tests only.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "game/clubs.h"
#include "game/courses.h"
#include "play/play_flow.h"
#include "play/testing/fakes.h"

namespace brivelo::testing {

// Boots the flow (menu current, keys accepted) and starts a round on `course` at hole `hole`
// (0-based) with calm wind, so a shot's distance and direction depend only on the swing.
// Draws of 0.5 give a dry round with normal greens and a jitter factor of exactly 1.
inline PlayFlow& start_calm_round(FlowHarness& h, const Course& course = COURSES[0], int hole = 0) {
  PlayFlow& flow = h.boot_ready();
  flow.start_game(course);
  if (hole != 0) flow.setup_hole(hole);
  flow.state().wind = Wind{};
  return flow;
}

// Moves the ball: its lie, distance to the flag (metres), club and aim; strokes so far on the
// hole. The phase must be idle.
inline void place_ball(PlayFlow& flow, Lie lie, double distance, const Club& club, int aim = 0,
                       int strokes = 0) {
  GameState& s = flow.state();
  s.lie = lie;
  s.distance_remaining = distance;
  s.club = &club;
  s.aim_offset = aim;
  s.total_strokes += strokes - s.strokes_this_hole;
  s.strokes_this_hole = strokes;
}

// Strikes as the three presses do, with an exact power (the clock cannot give one exactly):
// beacon stopped, phase resolving, then the window's resolve_shot (round) or
// resolve_practice_shot (range).
inline void strike(PlayFlow& flow, double power, double swing_error) {
  flow.stop_beacon();
  PlayFlowPeer::set_charge_power(flow, power);
  PlayFlowPeer::set_phase(flow, Phase::resolving);
  if (flow.mode() == Mode::practice) {
    flow.resolve_practice_shot(swing_error);
  } else {
    flow.resolve_shot(swing_error);
  }
}

// The three presses of Space through the key front end: the second `charge_ms` after the
// first, the third `timing_ms` after the second.
inline void swing_keys(FlowHarness& h, double charge_ms, double timing_ms) {
  h.press(KEY_SPACE);
  h.time.advance(charge_ms);
  h.press(KEY_SPACE);
  h.time.advance(timing_ms);
  h.press(KEY_SPACE);
}

// One-shots of one sound, in order.
inline std::vector<AudioCall> one_shots(const FakeAudio& audio, const std::string& name) {
  std::vector<AudioCall> out;
  for (const AudioCall& c : audio.of_kind("one_shot"))
    if (c.name == name) out.push_back(c);
  return out;
}

// Utterances from index `from` of the transcript on (take the index with said.size()).
inline std::vector<Utterance> said_from(const FakeSpeech& speech, std::size_t from) {
  std::vector<Utterance> out;
  for (std::size_t i = from; i < speech.said.size(); ++i) out.push_back(speech.said[i]);
  return out;
}

// Whether any utterance contains `part`.
inline bool said_containing(const FakeSpeech& speech, const std::string& part) {
  for (const Utterance& u : speech.said)
    if (u.text.find(part) != std::string::npos) return true;
  return false;
}

inline std::string achievement_text(const std::string& name, const std::string& description) {
  return "¡Logro desbloqueado! " + name + ": " + description;
}

}  // namespace brivelo::testing
