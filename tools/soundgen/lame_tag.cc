#include "soundgen/lame_tag.h"

#include <cstring>

namespace brivelo::soundgen {
namespace {

// Byte offsets inside the LAME extension, which follows the Xing/Info fields.
constexpr std::size_t DELAY_PADDING_AT = 21;  // 12 bits delay, 12 bits padding
constexpr std::size_t CRC_AT = 34;            // CRC-16 of every byte of the frame before it
constexpr std::size_t EXTENSION_SIZE = 36;
constexpr unsigned FIELD_MAX = 4095;
// The Xing/Info header sits after the frame header and side information: at most
// 4 + 32 bytes in, so it is looked for only near the start of the first frame.
constexpr std::size_t SEARCH_LIMIT = 64;

// Offset of the LAME extension in `mp3`, or 0 when it is missing or its CRC is wrong.
std::size_t find_extension(const std::vector<std::uint8_t>& mp3, std::string& error) {
  if (mp3.size() < 4 || mp3[0] != 0xFF || (mp3[1] & 0xE0) != 0xE0) {
    error = "the file does not start with an MP3 frame";
    return 0;
  }
  std::size_t info = 0;
  for (std::size_t i = 4; i + 8 <= mp3.size() && i < SEARCH_LIMIT; ++i) {
    if (std::memcmp(&mp3[i], "Info", 4) == 0 || std::memcmp(&mp3[i], "Xing", 4) == 0) {
      info = i;
      break;
    }
  }
  if (info == 0) {
    error = "no Xing/Info header in the first frame";
    return 0;
  }
  const unsigned flags = static_cast<unsigned>(mp3[info + 4]) << 24 | static_cast<unsigned>(mp3[info + 5]) << 16 |
                         static_cast<unsigned>(mp3[info + 6]) << 8 | mp3[info + 7];
  std::size_t at = info + 8;
  if (flags & 1) at += 4;    // frame count
  if (flags & 2) at += 4;    // byte count
  if (flags & 4) at += 100;  // seek table
  if (flags & 8) at += 4;    // quality
  if (at + EXTENSION_SIZE > mp3.size() || std::memcmp(&mp3[at], "LAME", 4) != 0) {
    error = "no LAME tag after the Xing/Info header";
    return 0;
  }
  const unsigned stored = static_cast<unsigned>(mp3[at + CRC_AT]) << 8 | mp3[at + CRC_AT + 1];
  if (stored != lame_crc16(mp3.data(), at + CRC_AT)) {
    error = "the LAME tag's CRC does not match";
    return 0;
  }
  return at;
}

}  // namespace

std::uint16_t lame_crc16(const std::uint8_t* data, std::size_t size) {
  unsigned crc = 0;
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
  }
  return static_cast<std::uint16_t>(crc);
}

bool read_gapless_trim(const std::vector<std::uint8_t>& mp3, GaplessTrim& trim, std::string& error) {
  const std::size_t at = find_extension(mp3, error);
  if (at == 0) return false;
  const std::uint8_t* f = &mp3[at + DELAY_PADDING_AT];
  trim.delay = static_cast<unsigned>(f[0]) << 4 | f[1] >> 4;
  trim.padding = static_cast<unsigned>(f[1] & 0x0F) << 8 | f[2];
  return true;
}

bool extend_gapless_trim(std::vector<std::uint8_t>& mp3, unsigned lead, unsigned tail, std::string& error) {
  GaplessTrim trim{};
  if (!read_gapless_trim(mp3, trim, error)) return false;
  if (trim.delay + lead > FIELD_MAX || trim.padding + tail > FIELD_MAX) {
    error = "the delay or padding would not fit the tag's 12 bits";
    return false;
  }
  const std::size_t at = find_extension(mp3, error);
  const unsigned delay = trim.delay + lead;
  const unsigned padding = trim.padding + tail;
  mp3[at + DELAY_PADDING_AT] = static_cast<std::uint8_t>(delay >> 4);
  mp3[at + DELAY_PADDING_AT + 1] = static_cast<std::uint8_t>((delay & 0x0F) << 4 | padding >> 8);
  mp3[at + DELAY_PADDING_AT + 2] = static_cast<std::uint8_t>(padding & 0xFF);
  const std::uint16_t crc = lame_crc16(mp3.data(), at + CRC_AT);
  mp3[at + CRC_AT] = static_cast<std::uint8_t>(crc >> 8);
  mp3[at + CRC_AT + 1] = static_cast<std::uint8_t>(crc & 0xFF);
  return true;
}

}  // namespace brivelo::soundgen
