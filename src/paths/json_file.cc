#include "paths/json_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>  // integers only (a process id in a name)
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <system_error>
#include <vector>

namespace brivelo {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view UTF8_BOM = "\xEF\xBB\xBF";
constexpr const char* TEMPORARY_MARK = ".tmp-";

// True when text is well-formed UTF-8 as a strict decoder sees it: no overlong forms, no
// encoded surrogates (U+D800 to U+DFFF), nothing above U+10FFFF, no cut-off sequence.
bool is_valid_utf8(std::string_view text) {
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
      ++i;
      continue;
    }
    std::size_t length = 0;
    unsigned char low = 0x80;  // allowed range of the second byte
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) low = 0xA0;   // overlong below U+0800
      if (lead == 0xED) high = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;   // overlong below U+10000
      if (lead == 0xF4) high = 0x8F;  // above U+10FFFF
    } else {
      return false;
    }
    if (n - i < length) return false;
    const auto second = static_cast<unsigned char>(text[i + 1]);
    if (second < low || second > high) return false;
    for (std::size_t k = 2; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if (next < 0x80 || next > 0xBF) return false;
    }
    i += length;
  }
  return true;
}

// An integer lexeme: digits with an optional minus sign, no fraction and no exponent.
bool is_integer_lexeme(std::string_view lexeme) {
  return lexeme.find_first_of(".eE") == std::string_view::npos;
}

// Builds the value through nlohmann's own DOM builder, stopping the parse as soon as the
// nesting goes deeper than MAX_JSON_DEPTH and keeping oversized integers exactly.
class BoundedBuilder {
 public:
  explicit BoundedBuilder(Json& root) : _dom(root, false) {}

  bool null() { return _dom.null(); }
  bool boolean(bool value) { return _dom.boolean(value); }
  bool number_integer(Json::number_integer_t value) { return _dom.number_integer(value); }
  bool number_unsigned(Json::number_unsigned_t value) { return _dom.number_unsigned(value); }
  bool number_float(Json::number_float_t value, const Json::string_t& lexeme) {
    if (is_integer_lexeme(lexeme)) {
      Json::binary_t digits(std::vector<std::uint8_t>(lexeme.begin(), lexeme.end()), BIG_INTEGER_SUBTYPE);
      return _dom.binary(digits);
    }
    return _dom.number_float(value, lexeme);
  }
  bool string(Json::string_t& value) { return _dom.string(value); }
  bool binary(Json::binary_t& value) { return _dom.binary(value); }
  bool start_object(std::size_t size) { return enter() && _dom.start_object(size); }
  bool key(Json::string_t& value) { return _dom.key(value); }
  bool end_object() {
    --_depth;
    return _dom.end_object();
  }
  bool start_array(std::size_t size) { return enter() && _dom.start_array(size); }
  bool end_array() {
    --_depth;
    return _dom.end_array();
  }
  template <class Exception>
  bool parse_error(std::size_t /*position*/, const std::string& /*token*/, const Exception& /*error*/) {
    return false;
  }

 private:
  bool enter() { return ++_depth <= MAX_JSON_DEPTH; }

  nlohmann::detail::json_sax_dom_parser<Json> _dom;
  std::size_t _depth = 0;
};

// Hands each element of a top-level array to a sink as soon as it is complete, building it with
// a BoundedBuilder of its own, so that only one element is held at a time.
class ArrayElementStream {
 public:
  explicit ArrayElementStream(const std::function<void(Json&&)>& sink) : _sink(sink) {}

  bool null() { return primitive([](BoundedBuilder& b) { return b.null(); }); }
  bool boolean(bool value) { return primitive([value](BoundedBuilder& b) { return b.boolean(value); }); }
  bool number_integer(Json::number_integer_t value) {
    return primitive([value](BoundedBuilder& b) { return b.number_integer(value); });
  }
  bool number_unsigned(Json::number_unsigned_t value) {
    return primitive([value](BoundedBuilder& b) { return b.number_unsigned(value); });
  }
  bool number_float(Json::number_float_t value, const Json::string_t& lexeme) {
    return primitive([value, &lexeme](BoundedBuilder& b) { return b.number_float(value, lexeme); });
  }
  bool string(Json::string_t& value) { return primitive([&value](BoundedBuilder& b) { return b.string(value); }); }
  bool binary(Json::binary_t& value) { return primitive([&value](BoundedBuilder& b) { return b.binary(value); }); }
  bool start_object(std::size_t size) {
    if (_depth == 0) return false;  // not an array
    return open() && _builder->start_object(size);
  }
  bool key(Json::string_t& value) { return _builder && _builder->key(value); }
  bool end_object() { return _builder && _builder->end_object() && close(); }
  bool start_array(std::size_t size) {
    if (_depth == 0) {
      _depth = 1;
      return true;
    }
    return open() && _builder->start_array(size);
  }
  bool end_array() {
    if (_depth == 1) {
      _depth = 0;
      return true;
    }
    return _builder && _builder->end_array() && close();
  }
  template <class Exception>
  bool parse_error(std::size_t /*position*/, const std::string& /*token*/, const Exception& /*error*/) {
    return false;
  }

 private:
  // A value at the top of an element is the element; deeper, it belongs to the one being built.
  template <class Forward>
  bool primitive(Forward forward) {
    if (_depth == 0) return false;  // not an array
    if (_depth > 1) return forward(*_builder);
    Json element;
    BoundedBuilder builder(element);
    if (!forward(builder)) return false;
    _sink(std::move(element));
    return true;
  }
  bool open() {
    if (_depth++ == 1) {
      _element = Json();
      _builder.emplace(_element);
    }
    return true;
  }
  bool close() {
    if (--_depth == 1) {
      _builder.reset();
      _sink(std::move(_element));
    }
    return true;
  }

  const std::function<void(Json&&)>& _sink;
  std::size_t _depth = 0;  // 0 outside the array, 1 between its elements
  Json _element;
  std::optional<BoundedBuilder> _builder;
};

// ---- Writing -------------------------------------------------------------------------------

void append_string(std::string& out, std::string_view text) {
  static constexpr char HEX[] = "0123456789abcdef";
  out += '"';
  for (const char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          out += "\\u00";
          out += HEX[(c >> 4) & 0xF];
          out += HEX[c & 0xF];
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

// Python's repr of a float: the shortest digits that read back as the same double, in
// positional form while the decimal point falls within 16 digits of the first one, else with
// an exponent of at least two digits ("1e+16", "1.5e-07"); positional forms keep a ".0".
void append_float(std::string& out, double value) {
  if (std::isnan(value)) {
    out += "NaN";
    return;
  }
  if (std::isinf(value)) {
    out += value < 0 ? "-Infinity" : "Infinity";
    return;
  }
  const ShortestDigits shortest = shortest_digits(value);
  if (shortest.negative) out += '-';
  const std::string& digits = shortest.digits;
  const int exponent = shortest.exponent;
  const int point = exponent + 1;  // value = 0.<digits> x 10^point
  const int count = static_cast<int>(digits.size());
  if (point <= -4 || point > 16) {
    out += digits[0];
    if (count > 1) {
      out += '.';
      out.append(digits, 1);
    }
    char exp_text[16];
    std::snprintf(exp_text, sizeof exp_text, "e%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
    out += exp_text;
  } else if (point <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-point), '0');
    out += digits;
  } else if (point >= count) {
    out += digits;
    out.append(static_cast<std::size_t>(point - count), '0');
    out += ".0";
  } else {
    out.append(digits, 0, static_cast<std::size_t>(point));
    out += '.';
    out.append(digits, static_cast<std::size_t>(point));
  }
}

void append_value(std::string& out, const Json& value, std::size_t level);

void append_newline_indent(std::string& out, std::size_t level) {
  out += '\n';
  out.append(2 * level, ' ');
}

void append_array(std::string& out, const Json& array, std::size_t level) {
  if (array.empty()) {
    out += "[]";
    return;
  }
  out += '[';
  bool first = true;
  for (const Json& element : array) {
    if (!first) out += ',';
    first = false;
    append_newline_indent(out, level + 1);
    append_value(out, element, level + 1);
  }
  append_newline_indent(out, level);
  out += ']';
}

void append_object(std::string& out, const Json& object, std::size_t level) {
  if (object.empty()) {
    out += "{}";
    return;
  }
  out += '{';
  bool first = true;
  for (const auto& [key, element] : object.items()) {
    if (!first) out += ',';
    first = false;
    append_newline_indent(out, level + 1);
    append_string(out, key);
    out += ": ";
    append_value(out, element, level + 1);
  }
  append_newline_indent(out, level);
  out += '}';
}

void append_value(std::string& out, const Json& value, std::size_t level) {
  switch (value.type()) {
    case Json::value_t::object: append_object(out, value, level); break;
    case Json::value_t::array: append_array(out, value, level); break;
    case Json::value_t::string: append_string(out, value.get_ref<const Json::string_t&>()); break;
    case Json::value_t::boolean: out += value.get<bool>() ? "true" : "false"; break;
    case Json::value_t::number_integer: out += std::to_string(value.get<std::int64_t>()); break;
    case Json::value_t::number_unsigned: out += std::to_string(value.get<std::uint64_t>()); break;
    case Json::value_t::number_float: append_float(out, value.get<double>()); break;
    case Json::value_t::binary: {  // only ever the exact digits of an oversized integer
      const auto& digits = value.get_binary();
      out.append(digits.begin(), digits.end());
      break;
    }
    case Json::value_t::null:
    case Json::value_t::discarded: out += "null"; break;
  }
}

// ---- Files ---------------------------------------------------------------------------------

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : _fd(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (_fd >= 0) ::close(_fd);
  }
  int get() const { return _fd; }
  // Closes now and tells whether the close succeeded (a late write error shows up here).
  bool close() {
    const int fd = _fd;
    _fd = -1;
    return ::close(fd) == 0;
  }

 private:
  int _fd;
};

// What reading a whole file gave: its content, or why there is none.
enum class ReadOutcome : unsigned char { read, not_regular, too_large, failed };

// Reads the whole file. Not a regular file or larger than MAX_JSON_FILE_BYTES: not read at all;
// a failing fstat or read (errno set): failed.
ReadOutcome read_whole(int fd, std::string& content) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return ReadOutcome::failed;
  if (!S_ISREG(info.st_mode)) return ReadOutcome::not_regular;
  if (static_cast<std::uint64_t>(info.st_size) > MAX_JSON_FILE_BYTES) return ReadOutcome::too_large;
  content.clear();
  content.reserve(static_cast<std::size_t>(info.st_size));
  char chunk[16384];
  for (;;) {
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got < 0) {
      if (errno == EINTR) continue;
      return ReadOutcome::failed;
    }
    if (got == 0) return ReadOutcome::read;
    content.append(chunk, static_cast<std::size_t>(got));
    if (content.size() > MAX_JSON_FILE_BYTES) return ReadOutcome::too_large;  // grew while read
  }
}

bool write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(fd, text.data(), text.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

// Best effort: makes the rename itself durable; a failure changes nothing the game relies on.
void sync_folder(const fs::path& folder) {
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

std::string local_timestamp() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  char text[32] = "unknown-time";
  if (::localtime_r(&now, &local) != nullptr) std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
  return text;
}

// Renames without ever replacing an existing file; errno tells why it failed.
bool rename_no_replace(const char* from, const char* to) {
#ifdef RENAME_NOREPLACE
  if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
#endif
  // Systems or file systems without the flag: check first (nothing else in the game writes here).
  struct stat info {};
  if (::lstat(to, &info) == 0) {
    errno = EEXIST;
    return false;
  }
  return std::rename(from, to) == 0;
}

// "<path>.tmp-<pid>-<count>": unique to this writer among the running processes.
std::string temporary_name(const fs::path& path) {
  static std::atomic<unsigned> count{0};
  return path.string() + TEMPORARY_MARK + std::to_string(::getpid()) + "-" + std::to_string(++count);
}

// Removes "<path>.tmp" (left by earlier versions of the game) and the "<path>.tmp-<pid>-<n>"
// of writers that no longer run: a save cut short by a crash or a power cut. A temporary of a
// process that still runs is left alone: it may be writing it now.
void remove_stale_temporaries(const fs::path& path) {
  const std::string base = path.filename().string() + TEMPORARY_MARK;
  const fs::path folder = path.parent_path().empty() ? fs::path(".") : path.parent_path();
  ::unlink((path.string() + ".tmp").c_str());
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (!name.starts_with(base)) continue;
    const std::string rest = name.substr(base.size());
    const std::size_t dash = rest.find('-');
    int pid = 0;
    const auto parsed = std::from_chars(rest.data(), rest.data() + dash, pid);
    if (dash == std::string::npos || parsed.ec != std::errc() || parsed.ptr != rest.data() + dash || pid <= 0)
      continue;
    if (pid == ::getpid()) continue;  // a failed save of this process removes its own
    if (::kill(pid, 0) != 0 && errno == ESRCH) ::unlink(it->path().c_str());
  }
}

}  // namespace

std::optional<Json> parse_json_text(std::string_view text) noexcept {
  try {
    if (text.starts_with(UTF8_BOM)) text.remove_prefix(UTF8_BOM.size());
    if (text.starts_with(UTF8_BOM)) return std::nullopt;  // the parser would skip a second one
    if (text.size() > MAX_JSON_FILE_BYTES || !is_valid_utf8(text)) return std::nullopt;
    // No JSON text holds a raw NUL, and the parser would take one for the end of the input.
    if (text.find('\0') != std::string_view::npos) return std::nullopt;
    Json root;
    BoundedBuilder builder(root);
    if (!Json::sax_parse(text.begin(), text.end(), &builder)) return std::nullopt;
    return root;
  } catch (...) {  // out of memory, or any error nlohmann raises despite the handler
    return std::nullopt;
  }
}

JsonRead read_json_file(const fs::path& path) noexcept {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    // Only "not there" is missing: a file the player cannot read now (permissions, I/O error,
    // too many open files) may hold every round played so far.
    const bool absent = errno == ENOENT || errno == ENOTDIR;
    return {absent ? FileState::missing : FileState::unreadable, nullptr, false};
  }
  FileDescriptor file(fd);
  try {
    std::string content;
    switch (read_whole(file.get(), content)) {
      case ReadOutcome::read: break;
      case ReadOutcome::failed: return {FileState::unreadable, nullptr, false};
      case ReadOutcome::not_regular: return {FileState::damaged, nullptr, false};
      case ReadOutcome::too_large: return {FileState::damaged, nullptr, true};
    }
    std::optional<Json> value = parse_json_text(content);
    if (!value) return {FileState::damaged, nullptr, false};
    return {FileState::ok, std::move(*value), false};
  } catch (...) {  // out of memory while reading: nothing is known about the content
    return {FileState::unreadable, nullptr, false};
  }
}

FileState read_json_array_elements(const fs::path& path, const std::function<void(Json&&)>& element) noexcept {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? FileState::missing : FileState::unreadable;
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    ::close(fd);
    return FileState::unreadable;
  }
  if (!S_ISREG(info.st_mode) || static_cast<std::uint64_t>(info.st_size) > MAX_STREAMED_JSON_BYTES) {
    ::close(fd);
    return FileState::damaged;
  }
  std::FILE* file = ::fdopen(fd, "rb");
  if (file == nullptr) {
    ::close(fd);
    return FileState::unreadable;
  }
  FileState state = FileState::unreadable;
  try {
    ArrayElementStream stream(element);
    const bool parsed = Json::sax_parse(file, &stream);
    if (std::ferror(file) != 0) {
      state = FileState::unreadable;  // the read failed, not the file
    } else {
      state = parsed ? FileState::ok : FileState::damaged;
    }
  } catch (...) {  // out of memory, or thrown by the sink
    state = FileState::unreadable;
  }
  std::fclose(file);
  return state;
}

std::string json_text(const Json& value) {
  std::string out;
  append_value(out, value, 0);
  return out;
}

std::optional<fs::path> set_aside(const fs::path& path) noexcept {
  try {
    const std::string base = path.string() + ".corrupt-" + local_timestamp();
    for (int attempt = 1; attempt <= 1000; ++attempt) {
      const std::string target = attempt == 1 ? base : base + "-" + std::to_string(attempt);
      if (rename_no_replace(path.c_str(), target.c_str())) {
        sync_folder(path.parent_path());
        return fs::path(target);
      }
      if (errno != EEXIST) return std::nullopt;
    }
  } catch (...) {
  }
  return std::nullopt;
}

bool replace_file(const fs::path& path, std::string_view text, bool set_aside_old,
                  std::optional<fs::path>* set_aside_as) noexcept {
  try {
    remove_stale_temporaries(path);
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
      temporary = temporary_name(path);
      fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
      if (fd < 0 && errno != EEXIST) return false;
    }
    if (fd < 0) return false;
    FileDescriptor file(fd);
    struct stat old {};
    const bool old_exists = ::lstat(path.c_str(), &old) == 0;
    // Keep the old file's permissions (a new file has 0666 less the umask), but never a mode
    // that would lock the player out of their own file.
    struct stat created {};
    mode_t mode = ::fstat(file.get(), &created) == 0 ? created.st_mode & 07777 : 0600;
    if (old_exists && S_ISREG(old.st_mode)) mode = old.st_mode & 07777;
    ::fchmod(file.get(), mode | S_IRUSR | S_IWUSR);

    const bool written = write_all(file.get(), text) && ::fsync(file.get()) == 0;
    if (!file.close() || !written) {
      ::unlink(temporary.c_str());
      return false;
    }
    std::optional<fs::path> aside;
    if (set_aside_old && old_exists) {
      aside = set_aside(path);
      if (!aside) {
        ::unlink(temporary.c_str());
        return false;
      }
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
      ::unlink(temporary.c_str());
      if (aside) rename_no_replace(aside->c_str(), path.c_str());  // put the old file back
      return false;
    }
    sync_folder(path.parent_path());
    if (set_aside_as != nullptr) *set_aside_as = aside;
    return true;
  } catch (...) {  // out of memory building a name
    return false;
  }
}

ShortestDigits shortest_digits(double value) {
  ShortestDigits result;
  if (!std::isfinite(value)) return result;
  result.negative = std::signbit(value);
  if (value == 0.0) {
    result.digits = "0";
    return result;
  }
  // The fewest significant digits, correctly rounded, that read back as the same double. Both
  // directions avoid the locale: the digits are taken from printf's output without its
  // separator, and read back as an integer mantissa with an exponent ("15e-8").
  for (int precision = 1; precision <= 17; ++precision) {
    char buffer[64];
    const int length = std::snprintf(buffer, sizeof buffer, "%.*e", precision - 1, std::fabs(value));
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof buffer) break;
    const std::string_view text(buffer, static_cast<std::size_t>(length));
    const std::size_t e = text.find('e');
    if (e == std::string_view::npos) break;
    std::string digits;
    for (const char c : text.substr(0, e)) {
      if (c >= '0' && c <= '9') digits += c;
    }
    const int exponent = std::atoi(std::string(text.substr(e + 1)).c_str());
    const std::string back = digits + "e" + std::to_string(exponent - (precision - 1));
    if (std::strtod(back.c_str(), nullptr) == std::fabs(value) || precision == 17) {
      while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
      result.digits = digits;
      result.exponent = exponent;
      return result;
    }
  }
  return result;
}

}  // namespace brivelo
