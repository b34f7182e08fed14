// What the files of dated records (history.json, friends.json) share: their integers read as
// 64-bit values, and where a newly finished record goes among those a file holds.
// Any thread; keeps no state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "paths/json_file.h"

namespace brivelo {

// An integer of the file as a 64-bit value; nothing for other types, oversized integers included.
std::optional<std::int64_t> json_integer(const Json& value);

// Where a record that ended at `date` ("YYYY-MM-DDTHH:MM:SS") goes among records (a JSON
// array): after every record that ended at the same time or earlier. Only a run of later-dated
// records at the end is passed over, so the order of a file is otherwise left as it is; an
// element without a text "date" stops the search.
std::size_t dated_insertion_index(const Json& records, const std::string& date);

}  // namespace brivelo
