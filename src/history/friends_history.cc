/*
 * Converts games between JSON and records, merges them into their file and phrases the report on
 * the newest one. Reading passes the array through games_of to friends_game_from_json, which drops
 * elements that do not fit. Saving works on the raw array inside update_json_file, not on that
 * filtered list, so elements the reader skips are still there to be written back. A record that
 * was read carries its source element in as_read, which to_json prefers to the parsed fields. The
 * noexcept functions turn exceptions into a file state or an unset stored flag.
 */
#include "history/friends_history.h"

#include <algorithm>
#include <utility>

#include "game/courses.h"
#include "history/dated_records.h"
#include "paths/data_location.h"
#include "paths/json_update.h"

namespace brivelo {

namespace fs = std::filesystem;

namespace {

bool is_array(const Json& value) { return value.is_array(); }

// The file as the save reads it: only a file that is not JSON or not an array is damaged.
JsonRead read_friends_json(const fs::path& path) noexcept { return read_json_file_shaped(path, is_array); }

// Accepts a player whole or not at all: one stroke such as 4.5 rejects them, and
// friends_game_from_json then rejects the game. An empty strokes array passes, and the total is
// taken as written, without comparing it with the sum of the strokes.
std::optional<FriendsPlayerRecord> player_from_json(const Json& element) {
  if (!element.is_object()) return std::nullopt;
  const auto name = element.find("name");
  const auto strokes = element.find("strokes");
  const auto total = element.find("total_strokes");
  if (name == element.end() || !name->is_string() || strokes == element.end() || !strokes->is_array() ||
      total == element.end()) {
    return std::nullopt;
  }
  FriendsPlayerRecord player;
  player.name = name->get<std::string>();
  for (const Json& hole : *strokes) {
    const std::optional<std::int64_t> value = json_integer(hole);
    if (!value) return std::nullopt;
    player.strokes.push_back(*value);
  }
  const std::optional<std::int64_t> total_value = json_integer(*total);
  if (!total_value) return std::nullopt;
  player.total_strokes = *total_value;
  return player;
}

std::vector<FriendsGameRecord> games_of(const Json& elements) {
  std::vector<FriendsGameRecord> games;
  for (const Json& element : elements) {
    if (std::optional<FriendsGameRecord> game = friends_game_from_json(element)) games.push_back(std::move(*game));
  }
  return games;
}

// The course's name when id names one of the courses (an unknown id names none).
std::optional<std::string_view> course_name_of(std::string_view id) {
  for (const Course& course : COURSES) {
    if (course.id == id) return course.name;
  }
  return std::nullopt;
}

}  // namespace

Json to_json(const FriendsGameRecord& game) {
  // The stored element wins over the fields: editing the date or a name of a record that was read
  // back changes nothing in the output unless as_read is set to null.
  if (!game.as_read.is_null()) return game.as_read;
  Json players = Json::array();
  for (const FriendsPlayerRecord& player : game.players) {
    Json entry = Json::object();
    entry["name"] = player.name;
    entry["strokes"] = player.strokes;
    entry["total_strokes"] = player.total_strokes;
    players.push_back(std::move(entry));
  }
  Json json = Json::object();
  json["date"] = game.date;
  json["course_id"] = game.course_id;
  json["players"] = std::move(players);
  return json;
}

std::optional<FriendsGameRecord> friends_game_from_json(const Json& element) {
  if (!element.is_object()) return std::nullopt;
  const auto course = element.find("course_id");
  const auto players = element.find("players");
  if (course == element.end() || !course->is_string() || players == element.end() || !players->is_array() ||
      players->empty()) {
    return std::nullopt;
  }
  FriendsGameRecord game;
  game.course_id = course->get<std::string>();
  for (const Json& entry : *players) {
    std::optional<FriendsPlayerRecord> player = player_from_json(entry);
    if (!player) return std::nullopt;
    game.players.push_back(std::move(*player));
  }
  // Without a text date the game still counts; its date stays empty.
  if (const auto date = element.find("date"); date != element.end() && date->is_string()) {
    game.date = date->get<std::string>();
  }
  game.as_read = element;
  return game;
}

fs::path friends_path() { return data_location().dir / FRIENDS_FILE_NAME; }

FriendsFile read_friends_file(const fs::path& path) noexcept {
  try {
    const JsonRead read = read_friends_json(path);
    // A missing file leaves here too, keeping its own state and no games.
    if (read.state != FileState::ok) return {read.state, {}};
    return {FileState::ok, games_of(read.value)};
  } catch (...) {  // out of memory: the file may be fine, so it is left alone
    return {FileState::unreadable, {}};
  }
}

std::optional<FriendsGameRecord> last_friends_game(const FriendsFile& file) {
  if (file.games.empty()) return std::nullopt;
  // Position decides which game is newest; dates are not compared here.
  return file.games.back();
}

FriendsGamesSaved save_friends_games(const fs::path& path, std::span<const FriendsGameRecord> games) noexcept {
  FriendsGamesSaved saved;
  try {
    const JsonUpdate update = update_json_file(path, read_friends_json, [&](JsonRead& file) -> std::optional<Json> {
      Json records = file.state == FileState::ok ? std::move(file.value) : Json::array();
      // The index is worked out again for each game because earlier insertions shift the array.
      // Games with equal dates keep their order in the span.
      for (const FriendsGameRecord& game : games) {
        const auto at = static_cast<std::ptrdiff_t>(dated_insertion_index(records, game.date));
        records.insert(records.begin() + at, to_json(game));
      }
      // Elements that are not games count towards the limit too. With 30 stored and 1 added, 31 -
      // 30 = 1 element goes from the front.
      if (records.size() > MAX_FRIENDS_GAMES) {
        records.erase(records.begin(), records.begin() + static_cast<std::ptrdiff_t>(records.size() - MAX_FRIENDS_GAMES));
      }
      return records;
    });
    // Reached only when the update returns; an exception inside it leaves stored false, so the
    // caller keeps the games.
    saved.stored = update.stored();
    saved.set_aside_as = update.set_aside_as;
  } catch (...) {  // out of memory
  }
  return saved;
}

FriendsGamesSaved save_friends_game(const fs::path& path, const FriendsGameRecord& game) noexcept {
  return save_friends_games(path, std::span<const FriendsGameRecord>(&game, 1));
}

std::string friends_game_sentence(const FriendsGameRecord& game) {
  // Indices are sorted instead of players because an empty name is numbered by its place at the
  // first tee. Two empty names with totals 5 and 1 give the order {1, 0}, told as "Jugador 2 1
  // golpe, Jugador 1 5".
  std::vector<std::size_t> order(game.players.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&game](std::size_t a, std::size_t b) {
    return game.players[a].total_strokes < game.players[b].total_strokes;
  });
  const std::optional<std::string_view> course = course_name_of(game.course_id);
  std::string text = "Última partida con amigos";
  if (course) text += ", en " + std::string(*course);
  text += ":";
  for (std::size_t place = 0; place < order.size(); ++place) {
    const FriendsPlayerRecord& player = game.players[order[place]];
    const std::string name = player.name.empty() ? "Jugador " + std::to_string(order[place] + 1) : player.name;
    text += (place == 0 ? " " : ", ") + name + " " + std::to_string(player.total_strokes);
    // Only the first total says what it counts, as a spoken score list does.
    if (place == 0) text += player.total_strokes == 1 ? " golpe" : " golpes";
  }
  return text + ".";
}

std::string friends_report_sentence(const FriendsFile& file) {
  if (file.state == FileState::unreadable) return std::string(FRIENDS_UNREADABLE_TEXT);
  if (file.state == FileState::damaged) return std::string(FRIENDS_DAMAGED_TEXT);
  const std::optional<FriendsGameRecord> last = last_friends_game(file);
  // Missing files and empty arrays both end here with an empty sentence, which history_report
  // takes as nothing to add.
  return last ? friends_game_sentence(*last) : std::string();
}

std::string history_report(const HistoryFile& history, bool explorer, const FriendsFile& friends) {
  const std::string report = history_report(history, explorer);
  const std::string sentence = friends_report_sentence(friends);
  return sentence.empty() ? report : report + " " + sentence;
}

}  // namespace brivelo
