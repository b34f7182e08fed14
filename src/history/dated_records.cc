/*
 * Converts JSON integers without wrap-around and finds, by a backward scan, where a dated record
 * belongs in an array.
 */
#include "history/dated_records.h"

#include <limits>

namespace brivelo {

std::optional<std::int64_t> json_integer(const Json& value) {
  // Tested first because is_number_integer() also accepts unsigned values and would let 2^63 turn
  // negative.
  if (value.is_number_unsigned()) {
    const auto number = value.get<std::uint64_t>();
    if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(number);
  }
  if (value.is_number_integer()) return value.get<std::int64_t>();
  return std::nullopt;
}

std::size_t dated_insertion_index(const Json& records, const std::string& date) {
  std::size_t index = records.size();
  while (index > 0) {
    const Json& previous = records[index - 1];
    if (!previous.is_object()) break;
    const auto found = previous.find("date");
    // Fixed-width dates sort as text in time order.
    if (found == previous.end() || !found->is_string() || found->get_ref<const std::string&>() <= date) break;
    --index;
  }
  return index;
}

}  // namespace brivelo
