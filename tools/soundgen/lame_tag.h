// Edits the gapless information of an MP3 written by lame: the encoder delay and padding in
// the LAME tag of its first frame, which decoders (libmpg123 among them) drop from the
// decoded sound. Pure computation on bytes; called from one thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace brivelo::soundgen {

struct GaplessTrim {
  unsigned delay;    // frames the encoder put before the sound
  unsigned padding;  // frames it put after
};

// The trim recorded in the LAME tag; false (and `error` set) when there is no valid tag.
bool read_gapless_trim(const std::vector<std::uint8_t>& mp3, GaplessTrim& trim, std::string& error);

// Adds `lead` frames to the delay and `tail` to the padding and rewrites the tag's CRC, so
// that a decoder also drops `lead` frames at the start and `tail` at the end. A loop encoded
// with its own tail before it and its head after it is thereby decoded to exactly one
// period, coded as if it had been running. False (bytes unchanged, `error` set) when there
// is no valid LAME tag or a field would overflow its 12 bits.
bool extend_gapless_trim(std::vector<std::uint8_t>& mp3, unsigned lead, unsigned tail, std::string& error);

// CRC-16 as the LAME tag uses it (polynomial 0x8005, reflected, initial 0).
std::uint16_t lame_crc16(const std::uint8_t* data, std::size_t size);

}  // namespace brivelo::soundgen
