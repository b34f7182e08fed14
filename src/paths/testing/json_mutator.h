// Test helper: seeded, reproducible mutations of data files for the loaders' fuzz tests (byte
// flips, cuts, deep nesting, huge numbers, invalid UTF-8, stray tokens, splices). Header-only;
// used on the test's thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace brivelo::testing {

class JsonMutator {
 public:
  JsonMutator(std::uint64_t seed, std::vector<std::string> seeds) : _random(seed), _seeds(std::move(seeds)) {}

  // A seed file with one to four mutations applied.
  std::string next() {
    std::string text = _seeds[below(_seeds.size())];
    const std::size_t count = 1 + below(4);
    for (std::size_t i = 0; i < count; ++i) mutate(text);
    return text;
  }

 private:
  std::size_t below(std::size_t bound) { return bound == 0 ? 0 : static_cast<std::size_t>(_random() % bound); }
  std::size_t position(const std::string& text) { return below(text.size() + 1); }

  void insert(std::string& text, std::string_view piece) { text.insert(position(text), piece); }

  void mutate(std::string& text) {
    static constexpr std::string_view TOKENS[] = {
        ",", "]", "}", "[", "{", "\"", ":", "\\", "\\u", "\\ud800", "\\udc00", "\\u0000", "null", "true",
        "false", "NaN", "Infinity", "-", "0", "-0", "1e", ".5", "\xEF\xBB\xBF", std::string_view("\0", 1),
        "\r\n", "\t", "\"total_strokes\": ", "\"diff\": ", "\"course_id\": ", "{\"a\": [1, {\"b\": null}]}"};
    static constexpr std::string_view BAD_UTF8[] = {"\xC0\xAF", "\xED\xA0\x80", "\xFF", "\xF4\x90\x80\x80",
                                                    "\xC3", "\xE2\x82", "\x80", "\xF0\x9F\x98"};
    static constexpr std::string_view NUMBERS[] = {
        "1e999", "-1e999", "1.5e-400", "18446744073709551616", "-9223372036854775809", "9223372036854775808",
        "123456789012345678901234567890", "0.1", "1e20", "-0.0", "4.9e-324", "1.7976931348623157e308"};
    switch (below(12)) {
      case 0:  // flip a bit
        if (!text.empty()) text[below(text.size())] ^= static_cast<char>(1u << below(8));
        break;
      case 1:  // any byte
        if (!text.empty()) text[below(text.size())] = static_cast<char>(below(256));
        break;
      case 2:  // cut the end
        text.resize(below(text.size() + 1));
        break;
      case 3: {  // delete a range
        const std::size_t from = below(text.size() + 1);
        text.erase(from, below(16));
        break;
      }
      case 4: {  // repeat a range
        const std::size_t from = below(text.size() + 1);
        const std::string piece = text.substr(from, below(64));
        insert(text, piece);
        break;
      }
      case 5: {  // deep nesting, closed or not
        const std::size_t depth = 1 + below(below(2) == 0 ? 300 : 20000);
        const std::string open = below(2) == 0 ? "[" : "{\"k\":";
        std::string piece;
        for (std::size_t i = 0; i < depth; ++i) piece += open;
        if (below(2) == 0) piece += "1" + std::string(depth, open == "[" ? ']' : '}');
        insert(text, piece);
        break;
      }
      case 6: insert(text, NUMBERS[below(std::size(NUMBERS))]); break;
      case 7: {  // a very long number
        insert(text, std::string(1 + below(2000), static_cast<char>('0' + below(10))));
        break;
      }
      case 8: insert(text, BAD_UTF8[below(std::size(BAD_UTF8))]); break;
      case 9: insert(text, TOKENS[below(std::size(TOKENS))]); break;
      case 10: {  // splice in part of another seed
        const std::string& other = _seeds[below(_seeds.size())];
        const std::size_t from = below(other.size() + 1);
        insert(text, other.substr(from, below(200)));
        break;
      }
      default: {  // replace a digit, to reach integers of other sizes and signs
        const std::size_t at = text.find_first_of("0123456789", below(text.size() + 1));
        if (at != std::string::npos) text.replace(at, 1, NUMBERS[below(std::size(NUMBERS))]);
        break;
      }
    }
  }

  std::mt19937_64 _random;
  std::vector<std::string> _seeds;
};

// Bounds a fuzz loop by iterations and by wall time, whichever ends first.
class FuzzBudget {
 public:
  FuzzBudget(std::size_t iterations, std::chrono::seconds time)
      : _iterations(iterations), _deadline(std::chrono::steady_clock::now() + time) {}
  bool next() {
    if (_done >= _iterations) return false;
    if (_done % 64 == 0 && std::chrono::steady_clock::now() >= _deadline) return false;
    ++_done;
    return true;
  }
  std::size_t done() const { return _done; }

 private:
  std::size_t _iterations;
  std::chrono::steady_clock::time_point _deadline;
  std::size_t _done = 0;
};

}  // namespace brivelo::testing
