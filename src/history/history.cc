#include "history/history.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <utility>

#include "game/courses.h"
#include "history/dated_records.h"
#include "paths/data_location.h"
#include "paths/json_update.h"

namespace brivelo {

namespace fs = std::filesystem;

namespace {

std::int64_t optional_integer(const Json& object, const char* key) {
  const auto found = object.find(key);
  return found == object.end() ? 0 : json_integer(*found).value_or(0);
}

// Drops the oldest elements until MAX_HISTORY_ROUNDS remain, except the newest round on each
// unlocked course that unlocks the next one: without it that course would lock again, and a
// player who plays thirty rounds on the later courses would lose them. So at most one or two
// rounds older than the thirty most recent stay, and the file never holds more than thirty.
void keep_within_cap(Json& records) {
  if (records.size() <= MAX_HISTORY_ROUNDS) return;
  std::vector<std::optional<std::string>> ids;
  std::vector<std::size_t> newest_on(COURSES.size(), records.size());  // records.size(): none
  for (std::size_t i = 0; i < records.size(); ++i) {
    const std::optional<RoundRecord> record = round_from_json(records[i]);
    if (!record || !record->course_id) continue;
    ids.push_back(record->course_id);
    for (std::size_t c = 0; c < COURSES.size(); ++c) {
      if (*record->course_id == COURSES[c].id) newest_on[c] = i;
    }
  }
  std::vector<bool> kept(records.size(), false);
  const std::size_t unlocked = get_unlocked_courses(ids).size();
  for (std::size_t c = 0; c + 1 < COURSES.size() && c < unlocked; ++c) {
    if (newest_on[c] < records.size()) kept[newest_on[c]] = true;
  }
  std::size_t to_drop = records.size() - MAX_HISTORY_ROUNDS;
  Json trimmed = Json::array();
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (to_drop > 0 && !kept[i]) {
      --to_drop;
      continue;
    }
    trimmed.push_back(std::move(records[i]));
  }
  records = std::move(trimmed);
}

struct HistoryRead {
  FileState state = FileState::missing;
  Json records = Json::array();  // the file's array as read, every element kept
  History history;               // the elements that are records, in order
};

// The elements a history over MAX_JSON_FILE_BYTES keeps, read one at a time: the newest
// MAX_HISTORY_ROUNDS, and the newest round on each course, which keep_within_cap then keeps
// when it unlocks the next course. Memory stays bounded whatever the length of the file.
JsonRead read_long_history(const fs::path& path) {
  std::deque<std::pair<std::size_t, Json>> newest;                     // (position, element)
  std::vector<std::optional<std::pair<std::size_t, Json>>> on_course(COURSES.size());
  std::size_t position = 0;
  const FileState state = read_json_array_elements(path, [&](Json&& element) {
    if (const std::optional<RoundRecord> record = round_from_json(element); record && record->course_id) {
      for (std::size_t c = 0; c < COURSES.size(); ++c) {
        if (*record->course_id == COURSES[c].id) on_course[c].emplace(position, element);
      }
    }
    newest.emplace_back(position++, std::move(element));
    if (newest.size() > MAX_HISTORY_ROUNDS) newest.pop_front();
  });
  if (state != FileState::ok) return {state, nullptr, false};
  std::vector<std::pair<std::size_t, Json>> kept;
  for (auto& round : on_course) {
    if (round && (newest.empty() || round->first < newest.front().first)) kept.push_back(std::move(*round));
  }
  std::sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  Json records = Json::array();
  for (auto& [at, element] : kept) records.push_back(std::move(element));
  for (auto& [at, element] : newest) records.push_back(std::move(element));
  keep_within_cap(records);
  return {FileState::ok, std::move(records), false};
}

bool is_array(const Json& value) { return value.is_array(); }

// The file as the save reads it: only a file that is not JSON or not an array is damaged; a
// valid history longer than the reader's bound gives its newest rounds (read_long_history).
JsonRead read_history_json(const fs::path& path) noexcept {
  JsonRead read = read_json_file_shaped(path, is_array);
  if (!read.over_size) return read;
  try {
    return read_long_history(path);
  } catch (...) {  // out of memory: the file may be fine, so it is left alone
    return {FileState::unreadable, nullptr, false};
  }
}

// The elements of records that are records, in order; elements of the wrong shape are left out.
History history_of(const Json& records) {
  History history;
  history.reserve(records.size());
  for (const Json& element : records) {
    if (std::optional<RoundRecord> record = round_from_json(element)) history.push_back(std::move(*record));
  }
  return history;
}

// The history with the state of its file; elements of the wrong shape stay in `records`.
HistoryRead read_history(const fs::path& path) noexcept {
  try {
    JsonRead read = read_history_json(path);
    if (read.state != FileState::ok) return {read.state, Json::array(), {}};
    History history = history_of(read.value);
    return {FileState::ok, std::move(read.value), std::move(history)};
  } catch (...) {  // out of memory: the file may be fine, so it is left alone
    return {FileState::unreadable, Json::array(), {}};
  }
}

// The name of a record's course, or nothing when the record has no course_id or an empty one.
std::optional<std::string_view> course_name(const RoundRecord& record) {
  if (!record.course_id || record.course_id->empty()) return std::nullopt;
  return get_course_by_id(*record.course_id).name;
}

std::string join(const std::vector<std::string>& pieces, std::string_view separator) {
  std::string text;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (i > 0) text += separator;
    text += pieces[i];
  }
  return text;
}

// "Campos desbloqueados: ..." and, while a course is still locked, how to unlock the next.
std::string unlocked_sentence(std::span<const RoundRecord> history, bool explorer) {
  const std::vector<const Course*> unlocked = unlocked_courses(history, explorer);
  std::vector<std::string> names;
  for (const Course* course : unlocked) names.emplace_back(course->name);
  std::string text = "Campos desbloqueados: " + join(names, ", ") + ".";
  if (unlocked.size() < COURSES.size()) {
    text += " Terminá una ronda en " + std::string(unlocked.back()->name) + " para desbloquear " +
            std::string(COURSES[unlocked.size()].name) + ".";
  }
  return text;
}

}  // namespace

Json to_json(const RoundRecord& record) {
  if (!record.as_read.is_null()) return record.as_read;
  Json json = Json::object();
  json["date"] = record.date;
  json["course_id"] = record.course_id ? Json(*record.course_id) : Json(nullptr);
  json["total_strokes"] = record.total_strokes;
  json["total_par"] = record.total_par;
  json["diff"] = record.diff;
  json["fairways_hit"] = record.fairways_hit;
  json["fairways_attempted"] = record.fairways_attempted;
  json["greens_in_regulation"] = record.greens_in_regulation;
  json["total_putts"] = record.total_putts;
  return json;
}

std::optional<RoundRecord> round_from_json(const Json& element) {
  if (!element.is_object()) return std::nullopt;
  const auto strokes = element.find("total_strokes");
  const auto diff = element.find("diff");
  if (strokes == element.end() || diff == element.end()) return std::nullopt;
  RoundRecord record;
  const std::optional<std::int64_t> strokes_value = json_integer(*strokes);
  const std::optional<std::int64_t> diff_value = json_integer(*diff);
  if (!strokes_value || !diff_value) return std::nullopt;
  record.total_strokes = *strokes_value;
  record.diff = *diff_value;
  if (const auto course = element.find("course_id"); course != element.end()) {
    if (course->is_string()) {
      record.course_id = course->get<std::string>();
    } else if (!course->is_null()) {
      return std::nullopt;
    }
  }
  if (const auto date = element.find("date"); date != element.end() && date->is_string()) {
    record.date = date->get<std::string>();
  }
  record.total_par = optional_integer(element, "total_par");
  record.fairways_hit = optional_integer(element, "fairways_hit");
  record.fairways_attempted = optional_integer(element, "fairways_attempted");
  record.greens_in_regulation = optional_integer(element, "greens_in_regulation");
  record.total_putts = optional_integer(element, "total_putts");
  record.as_read = element;
  return record;
}

fs::path history_path() { return data_location().dir / HISTORY_FILE_NAME; }

History load_history(const fs::path& path) noexcept { return read_history(path).history; }

HistoryFile read_history_file(const fs::path& path) noexcept {
  HistoryRead read = read_history(path);
  return {read.state, std::move(read.history)};
}

RoundsSaved save_rounds(const fs::path& path, std::span<const RoundRecord> rounds) noexcept {
  RoundsSaved saved;
  try {
    const JsonUpdate update = update_json_file(path, read_history_json, [&](JsonRead& file) -> std::optional<Json> {
      Json records = file.state == FileState::ok ? std::move(file.value) : Json::array();
      saved.before = history_of(records);
      for (const RoundRecord& record : rounds) {
        const auto at = static_cast<std::ptrdiff_t>(dated_insertion_index(records, record.date));
        records.insert(records.begin() + at, to_json(record));
      }
      keep_within_cap(records);
      saved.after = history_of(records);
      return records;
    });
    // Without the lock nothing was read: what the file holds is read without it.
    if (update.outcome == UpdateOutcome::not_locked) saved.before = read_history(path).history;
    saved.stored = update.stored();
    saved.set_aside_as = update.set_aside_as;
    if (!saved.stored) saved.after = saved.before;
  } catch (...) {  // out of memory
  }
  return saved;
}

bool save_round(const fs::path& path, const RoundRecord& record, std::optional<fs::path>* set_aside_as) noexcept {
  RoundsSaved saved = save_rounds(path, std::span<const RoundRecord>(&record, 1));
  if (set_aside_as != nullptr) *set_aside_as = std::move(saved.set_aside_as);
  return saved.stored;
}

std::optional<RoundRecord> best_round(std::span<const RoundRecord> records) {
  const RoundRecord* best = nullptr;
  for (const RoundRecord& record : records) {
    if (best == nullptr || record.total_strokes < best->total_strokes) best = &record;
  }
  if (best == nullptr) return std::nullopt;
  return *best;
}

std::vector<std::optional<std::string>> course_ids(std::span<const RoundRecord> records) {
  std::vector<std::optional<std::string>> ids;
  ids.reserve(records.size());
  for (const RoundRecord& record : records) ids.push_back(record.course_id);
  return ids;
}

std::vector<const Course*> unlocked_courses(std::span<const RoundRecord> history, bool explorer) {
  if (explorer) {
    std::vector<const Course*> all;
    for (const Course& course : COURSES) all.push_back(&course);
    return all;
  }
  return get_unlocked_courses(course_ids(history));
}

std::string history_report(const HistoryFile& file, bool explorer) {
  if (file.state == FileState::unreadable) return std::string(HISTORY_UNREADABLE_TEXT);
  if (file.state == FileState::damaged) {
    return std::string(HISTORY_DAMAGED_TEXT) + " " + unlocked_sentence(file.history, explorer);
  }
  return history_report(file.history, explorer);
}

std::string history_report(std::span<const RoundRecord> history, bool explorer) {
  const std::string unlocked = unlocked_sentence(history, explorer);
  if (history.empty()) return "Todavía no hay ninguna ronda registrada. " + unlocked;

  const RoundRecord best = *best_round(history);
  const std::optional<std::string_view> best_course = course_name(best);
  const std::string course_text = best_course ? " en " + std::string(*best_course) : "";

  // The five most recent rounds, newest first.
  constexpr std::size_t RECENT_ROUNDS = 5;
  std::vector<std::string> recent;
  for (std::size_t i = 0; i < history.size() && i < RECENT_ROUNDS; ++i) {
    const RoundRecord& record = history[history.size() - 1 - i];
    recent.push_back(std::string(course_name(record).value_or("campo desconocido")) + ": " +
                     std::to_string(record.total_strokes) + " golpes, " + diff_to_par_text(record.diff));
  }

  return "Jugaste " + std::to_string(history.size()) + (history.size() == 1 ? " ronda" : " rondas") +
         " en total. Mejor resultado: " + std::to_string(best.total_strokes) + " golpes" + course_text + ", " +
         diff_to_par_text(best.diff) + ". " + unlocked +
         " Últimas rondas, de la más reciente a la más antigua: " + join(recent, ". ") + ".";
}

std::string round_date_text(const std::tm& local_time) {
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", local_time.tm_year + 1900, local_time.tm_mon + 1,
                local_time.tm_mday, local_time.tm_hour, local_time.tm_min, local_time.tm_sec);
  return text;
}

}  // namespace brivelo
