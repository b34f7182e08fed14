/*
 * Plays rounds, games with friends and practice sessions by key strokes on a test harness, and
 * checks a finished round's speech against its score. A strategy turns the flow's current state
 * into a plan of aim steps, club presses and press times. swing() carries that plan out, and
 * play_to_the_end() repeats this, choosing each step by the flow's phase. The simulated clock
 * moves in swing() and wait_until(), so results don't depend on real time. A flow that leaves the
 * expected path raises ScriptError, while round_problems() gathers its findings and returns them
 * together.
 */
#include "play/testing/scripted_player.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <numbers>
#include <utility>

#include "game/describe.h"
#include "game/friends_game.h"
#include "play/menu_screen.h"
#include "game/shot.h"
#include "game/text.h"

namespace brivelo::testing {

namespace {

// Plans are clamped to the same floor that lock_power() applies, so a very short putt is planned
// with the power it will really get.
constexpr double POWER_FLOOR = 0.05;  // the swing never gives less
// Degrees of aim are turned into arrow presses by dividing by this, so it has to match what one
// press does in the flow.
constexpr int AIM_STEP_DEG = 5;
// Longest wait for anything the game schedules: a landing is at most 1.75 s away, the next hole
// 4.2 s; the margin covers a beacon pulse in between.
constexpr double LONGEST_WAIT_MS = 10000.0;

double radians(double degrees) { return degrees * std::numbers::pi / 180.0; }

// Practice is tested first because the range keeps its own club, and the round's club pointer may
// be null there.
const Club& club_in_use(const PlayFlow& flow) {
  if (flow.mode() == Mode::practice) return flow.practice_club();
  if (flow.state().club == nullptr) throw ScriptError("no club selected in a round");
  return *flow.state().club;
}

// What the round's conditions do to a shot with this club at power `power`: distance factor
// (before the accuracy tier and the jitter) and drift in degrees.
struct Conditions {
  double factor = 1.0;
  double drift = 0.0;
};

Conditions conditions(const GameState& s, const Club& club, double power) {
  Conditions c;
  // Strength is 1 at the reference wind speed. Direction 0 gives cosine 1 and sine 0, so the wind
  // acts on distance alone; at 90 degrees it is all sideways drift, with positive values to the
  // right.
  const double strength = s.wind.speed / WIND_REF_KMH;
  c.factor = 1.0 + strength * WIND_DIST_EFFECT * std::cos(radians(s.wind.dir));
  c.drift = strength * WIND_DRIFT_DEG * std::sin(radians(s.wind.dir));
  if (s.weather.rain) c.factor *= RAIN_DIST_MUL;
  if (club.is_putter()) {
    const GreenSlope slope = s.hole().slope();
    c.factor *= GREEN_SLOPE_GRADE_MUL[slope.grade] * GREEN_SPEED_MUL[s.weather.green_speed];
    const double side = slope.lateral == Lateral::left ? -1.0 : slope.lateral == Lateral::right ? 1.0 : 0.0;
    // The sideways break grows with the putt's length before slope and speed are applied: full
    // power gives d0 = max_dist and the whole break, and a gentler putt gets its share of it.
    const double d0 = club.min_dist + (club.max_dist - club.min_dist) * power;
    c.drift += side * GREEN_SLOPE_LATERAL_DEG * std::min(1.0, d0 / club.max_dist);
  }
  return c;
}

// Inverts the straight line from min_dist at power 0 to max_dist at power 1. With a range of 20 to
// 120 m, a carry of 70 m gives 0.5; a carry past 120 m gives 1.
double power_for(const Club& club, double carry) {
  return std::clamp((carry - club.min_dist) / (club.max_dist - club.min_dist), POWER_FLOOR, 1.0);
}

// Works backwards from the distance left to a power, then from the drift at that power to an aim
// and a swing error. leave_m keeps the ball short of the hole with the other clubs; the putter
// ignores it and plays the full distance.
SwingPlan aimed_plan(const PlayFlow& flow, double leave_m) {
  const Club& club = club_in_use(flow);
  if (flow.mode() == Mode::practice) {
    SwingPlan plan = timed_swing(club, 0.8, 0.0);
    // Brings the range's aim back to the centre: an aim of 15 degrees gives -3, which swing()
    // plays as three presses of Left.
    plan.aim_steps = -flow.practice_aim() / AIM_STEP_DEG;
    return plan;
  }
  const GameState& s = flow.state();
  const double target = club.is_putter() ? s.distance_remaining
                                         : std::max(0.0, s.distance_remaining - leave_m);
  // The putter's break depends on the power, so settle the power with the break of a first
  // guess; the distance factor does not depend on it.
  const double factor = conditions(s, club, 1.0).factor;
  // Dividing by the factor undoes the conditions: 100 m wanted at a factor of 1.25 needs a shot
  // that would carry 80 m in neutral ones.
  const double power = power_for(club, target / factor);
  const double drift = conditions(s, club, power).drift;
  // Aim against the drift in whole steps; the swing error takes the rest within the club's
  // deviation.
  int aim = s.aim_offset;
  // The present aim stays if the swing error alone can cancel the drift. Otherwise, with a drift
  // of 7, an aim of 0 and a deviation of 4, -1.4 steps round to -1 and the aim becomes -5.
  if (std::abs(-drift - aim) > club.deviation) {
    aim = static_cast<int>(std::lround(-drift / AIM_STEP_DEG)) * AIM_STEP_DEG;
    aim = std::clamp(aim, -45, 45);
  }
  // Continuing that example, (-7 + 5) / 4 gives an error of -0.5. Drift beyond the reach of aim
  // and error together is left uncorrected by the clamp.
  const double error = std::clamp((-drift - aim) / club.deviation, -1.0, 1.0);
  SwingPlan plan = timed_swing(club, power, error);
  // Arrow presses are relative, so the steps count from the aim the flow already has, not from
  // zero.
  plan.aim_steps = (aim - s.aim_offset) / AIM_STEP_DEG;
  return plan;
}

}  // namespace

// The inverse of the swing's power wave and timing tick. Power is taken on the wave's rising half,
// so 0.8 with a max_charge of 1.5 s means a press after 1200 ms. The aim steps and club presses
// keep their defaults for the caller to fill in.
SwingPlan timed_swing(const Club& club, double power, double swing_error) {
  SwingPlan plan;
  plan.charge_ms = std::clamp(power, 0.0, 1.0) * club.max_charge * 1000.0;
  // error = sin(2 pi t / period): the first quarter of the cycle for a positive error, the
  // last quarter for a negative one.
  double t = std::asin(std::clamp(swing_error, -1.0, 1.0)) / (2.0 * std::numbers::pi) * club.period;
  // A negative error gives a negative time, which one added period moves to the same point of the
  // cycle. With a period of 2 s, an error of -0.5 gives -0.167 s and so 1.833 s.
  if (t < 0.0) t += club.period;
  plan.timing_ms = t * 1000.0;
  return plan;
}

// leave_m is captured by value, so the strategy can outlive this call. The plan is worked out
// afresh from the flow's state at each swing.
Strategy aimed_strategy(double leave_m) {
  return [leave_m](const PlayFlow& flow) { return aimed_plan(flow, leave_m); };
}

Strategy random_strategy(std::uint64_t seed, int max_random_strokes) {
  // Held by shared_ptr so that copies of the strategy draw from one sequence instead of each
  // replaying it from the seed.
  auto random = std::make_shared<std::mt19937_64>(seed);
  return [random, max_random_strokes](const PlayFlow& flow) {
    // After this many strokes on a hole the aimed plan takes over, so that random play still gets
    // the ball in. Practice has no hole to finish and stays random.
    if (flow.mode() == Mode::round && flow.state().strokes_this_hole >= max_random_strokes) {
      return aimed_plan(flow, 0.0);
    }
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::uniform_int_distribution<int> aim(-3, 3);
    std::uniform_int_distribution<int> clubs(0, 2);
    const Club& club = club_in_use(flow);
    SwingPlan plan;
    // The order of the draws is part of what a seed means: aim, club change, charge, timing.
    // Swapping them or adding one changes the rounds that existing seeds play.
    plan.aim_steps = aim(*random);
    plan.club_presses = clubs(*random) == 0 ? 1 : 0;
    // Anywhere on two cycles of the power wave and one of the tick, press times in whole
    // microseconds (the clock's resolution).
    plan.charge_ms = std::round(unit(*random) * 4.0 * club.max_charge * 1e6) / 1e3;
    plan.timing_ms = std::round(unit(*random) * club.period * 1e6) / 1e3;
    return plan;
  };
}

// Returns one text per broken rule, and an empty list when the round holds together. It reads the
// utterances from first_said up to, but not including, end_said, so those marks must come from the
// same recording.
std::vector<std::string> round_problems(const FakeSpeech& speech, const PlayedRound& round) {
  std::vector<std::string> problems;
  auto problem = [&](std::string text) { problems.push_back(std::move(text)); };
  // The checks below read the course's holes and name, so without a course there is nothing to
  // compare.
  if (round.course == nullptr) return {"no course"};
  std::vector<std::string> said;
  for (std::size_t i = round.first_said; i < round.end_said && i < speech.said.size(); ++i) {
    said.push_back(speech.said[i].text);
  }
  auto count_prefix = [&](const std::string& prefix) {
    return std::count_if(said.begin(), said.end(),
                         [&](const std::string& t) { return t.starts_with(prefix); });
  };
  // Looks anywhere in the text, because penalties and holed balls are told inside a longer
  // announcement, such as the one that starts with "Golpe con".
  auto count_part = [&](const std::string& part) {
    return std::count_if(said.begin(), said.end(),
                         [&](const std::string& t) { return t.find(part) != std::string::npos; });
  };

  // Holes announced once each, in order.
  std::size_t at = 0;
  for (const Hole& hole : round.course->holes) {
    const std::string text = "Hoyo " + std::to_string(hole.number) + ", par " +
                             std::to_string(hole.par) + ", " + std::to_string(hole.length) +
                             " metros. ";
    // The search starts where the previous hole was found, so a hole announced before its
    // predecessor counts as missing.
    auto found = std::find_if(said.begin() + static_cast<std::ptrdiff_t>(at), said.end(),
                              [&](const std::string& t) { return t.starts_with(text); });
    if (found == said.end()) {
      problem("hole " + std::to_string(hole.number) + " not announced in order");
    } else {
      at = static_cast<std::size_t>(found - said.begin());
    }
    if (count_prefix(text) != 1) problem("hole " + std::to_string(hole.number) + " announced twice");
  }

  // One timing prompt and one shot announcement per swing; penalties add one stroke each.
  const auto swings = static_cast<long>(round.swings);
  if (count_prefix("Sincroniza el golpe.") != swings) problem("timing prompts != swings");
  if (count_prefix("Golpe con ") != swings) problem("shot announcements != swings");
  const long penalties = count_part("Un golpe de penalización");
  // For example, 30 swings with 2 penalties must score 32 strokes.
  if (round.total_strokes != swings + penalties) {
    problem("strokes " + std::to_string(round.total_strokes) + " != swings " +
            std::to_string(swings) + " + penalties " + std::to_string(penalties));
  }
  if (count_part("¡La bola entra en el hoyo!") != 6) problem("not six holed balls");

  // Hole results as scored.
  int sum = 0;
  if (round.scorecard.size() != round.course->holes.size()) problem("scorecard is not six holes");
  for (const ScorecardEntry& entry : round.scorecard) {
    sum += entry.strokes;
    const std::string result = "Hoyo " + std::to_string(entry.hole) + " completado en " +
                               std::to_string(entry.strokes) + " golpes: " + entry.name + ".";
    if (count_prefix(result) != 1) problem("hole result missing: " + result);
    // Hole numbers start at 1 and the vector at 0, so hole 3 is holes[2]. An entry has to name a
    // hole of this course.
    const Hole& hole = round.course->holes[static_cast<std::size_t>(entry.hole - 1)];
    if (entry.par != hole.par || entry.name != score_name(entry.strokes, hole.par)) {
      problem("scorecard entry of hole " + std::to_string(entry.hole) + " is wrong");
    }
  }
  if (sum != round.total_strokes) problem("scorecard does not add up to the total");

  // The summary.
  const std::string opening = "Ronda terminada en " + std::string(round.course->name) +
                              ". Total: " + std::to_string(round.total_strokes) + " golpes, ";
  // Rebuilds the card as the summary should speak it, with ". " between holes and none after the
  // last; the search below supplies the closing full stop.
  std::string card;
  for (const ScorecardEntry& entry : round.scorecard) {
    if (!card.empty()) card += ". ";
    card += "Hoyo " + std::to_string(entry.hole) + ": " + std::to_string(entry.strokes) + " (" +
            entry.name + ")";
  }
  if (!round.summary.starts_with(opening)) problem("summary opening: " + round.summary);
  if (round.summary.find(" " + card + ". Estadísticas de la ronda. ") == std::string::npos) {
    problem("summary card: " + round.summary);
  }
  // Dividing by 6.0 keeps the fraction: 13 putts over six holes are 2.17 before formatting, where
  // whole-number division would give 2.
  if (!round.summary.ends_with(" por hoyo: " + format_one_decimal(round.total_putts / 6.0) + ".")) {
    problem("summary closing: " + round.summary);
  }
  // The prompt to go on, last of all, behind the end-of-round achievements.
  if (said.empty() || said.back() != "Pulsa cualquier tecla para volver al menú principal.") {
    problem("the round did not end with the prompt to go on");
  }
  if (count_prefix("Ronda terminada en ") != 1) problem("not one summary");
  return problems;
}

// Covers the whole recording, not one round's slice, so achievements from earlier rounds on the
// same harness are included unless the speech was cleared.
std::vector<std::string> achievement_announcements(const FakeSpeech& speech) {
  std::vector<std::string> out;
  for (const Utterance& u : speech.said)
    if (u.text.starts_with("¡Logro desbloqueado! ")) out.push_back(u.text);
  return out;
}

// The same seed and count queue the same draws, each from 0 up to but not including 1. Once they
// are used up, the harness falls back to its fixed value.
void queue_random_draws(FlowHarness& harness, std::uint64_t seed, std::size_t count) {
  std::mt19937_64 engine(seed);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (std::size_t i = 0; i < count; ++i) harness.random.push({unit(engine)});
}

ScriptedPlayer::ScriptedPlayer(FlowHarness& harness) : ScriptedPlayer(harness, Options{}) {}

// The chatter seed is read from the member, since the parameter has already been moved from. This
// relies on _options being declared before _chatter_random.
ScriptedPlayer::ScriptedPlayer(FlowHarness& harness, Options options)
    : _h(harness), _options(std::move(options)), _chatter_random(_options.chatter_seed) {}

void ScriptedPlayer::press(int key) { _h.press(key); }

// Jumps from one due timer to the next and tests the condition after each, so it stops at the
// first timer that makes it true.
void ScriptedPlayer::wait_until(const std::function<bool()>& pred, double max_ms, const char* what) {
  double waited = 0.0;
  while (!pred()) {
    const std::optional<double> due = _h.time.next_due_in_ms();
    // With no timer pending nothing more can happen, so waiting on would never end. The limit is
    // tested before the jump: 9900 ms waited and 200 ms to go fails a limit of 10000.
    if (!due || waited + *due > max_ms) {
      throw ScriptError(std::string("timed out waiting for ") + what + " in phase " +
                        std::string(phase_id(_h.flow().phase())));
    }
    _h.time.advance(*due);
    waited += *due;
  }
}

void ScriptedPlayer::maybe_chatter() {
  // Returns before drawing, so a player without chatter leaves the generator untouched.
  if (!_options.chatter) return;
  std::uniform_int_distribution<int> pick(0, 7);
  switch (pick(_chatter_random)) {
    case 0: press(KEY_I); break;
    case 1: press(KEY_H); break;
    case 2: press(KEY_F1); break;
    case 3: press(KEY_M); press(KEY_M); break;
    default: break;  // most of the time the player just listens
  }
}

// Must start in a phase that accepts the first press, and ends with the ball in play. The key
// strokes themselves take no simulated time, so the three presses are exactly charge_ms and
// timing_ms apart. They give the planned power and error when the player's timing offset is zero.
void ScriptedPlayer::swing(const SwingPlan& plan) {
  for (int i = 0; i < std::abs(plan.aim_steps); ++i) press(plan.aim_steps > 0 ? KEY_RIGHT : KEY_LEFT);
  for (int i = 0; i < plan.club_presses; ++i) press(KEY_C);
  press(KEY_SPACE);
  if (_h.flow().phase() != Phase::charging) throw ScriptError("first press did not start the power");
  _h.time.advance(plan.charge_ms);
  press(KEY_SPACE);
  if (_h.flow().phase() != Phase::timing) throw ScriptError("second press did not start the timing");
  _h.time.advance(plan.timing_ms);
  press(KEY_SPACE);
  if (_h.flow().phase() != Phase::resolving) throw ScriptError("third press did not strike");
  maybe_chatter();
}

void ScriptedPlayer::choose_course(const Course& course) {
  PlayFlow& flow = _h.flow();
  const auto& options = flow.course_options();
  // Without this check, the loop below would press Down for ever on a course that isn't in the
  // list. Courses are compared by address, so the caller must pass the element of COURSES itself,
  // not a copy.
  if (std::find(options.begin(), options.end(), &course) == options.end()) {
    throw ScriptError("course not offered: " + std::string(course.id));
  }
  while (options[flow.course_select_index()] != &course) press(KEY_DOWN);
  press(KEY_RETURN);
}

PlayedRound ScriptedPlayer::play_round(const Course& course) {
  PlayFlow& flow = _h.flow();
  if (flow.phase() != Phase::menu) throw ScriptError("a round starts from the menu");
  while (flow.menu_index() != 0) press(KEY_UP);
  PlayedRound round;
  // Marked before the key that starts the round, so the first hole's announcement falls inside the
  // slice.
  round.first_said = _h.speech.said.size();
  press(KEY_RETURN);  // "Jugar una ronda nueva"
  if (flow.phase() == Phase::courseselect) {
    choose_course(course);
  } else if (&course != &COURSES.front()) {
    throw ScriptError("no course list: only the first course is unlocked");
  }
  if (flow.phase() != Phase::idle || flow.state().course != &course) {
    throw ScriptError("the round did not start on " + std::string(course.id));
  }
  round.course = &course;
  round.swings = play_to_the_end();

  // The results are copied while the round is still complete, before the key below sends the flow
  // back to the menu.
  const GameState& s = flow.state();
  round.scorecard = s.scorecard;
  round.total_strokes = s.total_strokes;
  round.fairways_hit = s.fairways_hit;
  round.fairways_attempted = s.fairways_attempted;
  round.greens_in_regulation = s.greens_in_regulation;
  round.total_putts = s.total_putts;
  round.fell_in_water = s.fell_in_water;
  for (std::size_t i = round.first_said; i < _h.speech.said.size(); ++i) {
    if (_h.speech.said[i].text.starts_with("Ronda terminada en ")) round.summary = _h.speech.said[i].text;
  }
  // Taken before that key as well, so the menu's speech stays out of the slice and the prompt to
  // go on is its last utterance, as round_problems() requires.
  round.end_said = _h.speech.said.size();
  press(KEY_SPACE);  // any key but F1 returns to the menu
  if (flow.phase() != Phase::menu) throw ScriptError("the summary did not return to the menu");
  return round;
}

// Shared by rounds and games with friends. swing() leaves the flow resolving, the landing leads to
// idle or holeComplete, and the next hole brings idle again; another phase here is an error.
int ScriptedPlayer::play_to_the_end() {
  PlayFlow& flow = _h.flow();
  int swings = 0;
  while (flow.phase() != Phase::roundComplete) {
    switch (flow.phase()) {
      case Phase::idle:
        // Counted before the swing, so a limit of 200 allows 200 swings and throws when a 201st is
        // due.
        if (++swings > _options.max_swings_per_round) throw ScriptError("the round does not end");
        swing(_options.strategy(flow));
        break;
      case Phase::resolving:
        wait_until([&] { return flow.phase() != Phase::resolving; }, LONGEST_WAIT_MS, "the landing");
        break;
      case Phase::holeComplete:
        maybe_chatter();
        wait_until([&] { return flow.phase() != Phase::holeComplete; }, LONGEST_WAIT_MS,
                   "the next hole");
        break;
      default:
        throw ScriptError("unexpected phase " + std::string(phase_id(flow.phase())));
    }
  }
  return swings;
}

PlayedFriends ScriptedPlayer::play_friends(const Course& course, const std::vector<std::string>& names) {
  PlayFlow& flow = _h.flow();
  if (flow.phase() != Phase::menu) throw ScriptError("a game with friends starts from the menu");
  while (MenuScreen::item_text(flow.menu_index()) != "Jugar con amigos") press(KEY_DOWN);
  PlayedFriends game;
  game.first_said = _h.speech.said.size();
  press(KEY_RETURN);
  if (flow.phase() != Phase::friendssetup) throw ScriptError("no set-up of a game with friends");
  // Pressing Down this many times reaches the top count from whatever number the set-up offers;
  // the Up presses then count back to the number of names. If the most were 4, three names would
  // take one Up.
  for (std::size_t i = 0; i < FRIENDS_MAX_PLAYERS; ++i) press(KEY_DOWN);  // stops at the most
  for (std::size_t count = FRIENDS_MAX_PLAYERS; count > names.size(); --count) press(KEY_UP);
  press(KEY_RETURN);
  for (const std::string& name : names) {
    press(KEY_BACK);  // clears a name offered from the last game
    type_text(_h, name);
    press(KEY_RETURN);
  }
  if (flow.phase() == Phase::courseselect) {
    choose_course(course);
  } else if (&course != &COURSES.front()) {
    throw ScriptError("no course list: only the first course is unlocked");
  }
  // The null test must come before the course is compared, because the game is dereferenced there.
  if (flow.phase() != Phase::idle || flow.friends_game() == nullptr ||
      &flow.friends_game()->course() != &course) {
    throw ScriptError("the game with friends did not start on " + std::string(course.id));
  }
  game.swings = play_to_the_end();
  game.end_said = _h.speech.said.size();
  press(KEY_SPACE);  // any key returns to the menu
  if (flow.phase() != Phase::menu) throw ScriptError("the result did not return to the menu");
  return game;
}

void type_text(FlowHarness& harness, std::string_view text) {
  // Decoded as UTF-8: each code point is one key stroke, its character sent after the key-down.
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    // The lead byte tells the length of the sequence. The text must be well-formed UTF-8, as the
    // bytes that follow are taken on trust.
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    // The mask strips the length bits from the lead byte. For "ó" (C3 B3), C3 & 1F leaves 3, and
    // adding the low six bits of B3 gives 3 * 64 + 51 = 243, which is U+00F3.
    char32_t code = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
      code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    }
    i += length;
    // ASCII letters go out under their capital's key code, while on_char() still gets the
    // character as typed. Other characters have key code 0 and are told apart by raw.
    const int key = code < 0x80 ? std::toupper(static_cast<int>(code)) : 0;
    const auto raw = static_cast<std::uint32_t>(1000 + code);  // one physical key each
    harness.flow().on_key_down(key, raw);
    harness.flow().on_char(code);
    harness.flow().on_key_up(key, raw);
  }
}

void ScriptedPlayer::practice(int shots) {
  PlayFlow& flow = _h.flow();
  if (flow.phase() != Phase::menu) throw ScriptError("the range is entered from the menu");
  while (flow.menu_index() != 1) press(KEY_DOWN);
  press(KEY_RETURN);  // "Modo práctica"
  if (flow.mode() != Mode::practice || flow.phase() != Phase::idle) {
    throw ScriptError("the range did not open");
  }
  for (int shot = 0; shot < shots; ++shot) {
    swing(_options.strategy(flow));
    // Waits for idle after each landing, the last included, because the next swing's first press
    // and the Escape below both come from that phase.
    wait_until([&] { return flow.phase() == Phase::idle; }, LONGEST_WAIT_MS, "the range landing");
  }
  press(KEY_ESCAPE);
  if (flow.phase() != Phase::menu) throw ScriptError("Escape did not leave the range");
}

}  // namespace brivelo::testing
