/*
 * Computes the common reflected CRC-32 one byte at a time, using a 256-entry remainder table that
 * make_table fills at compile time.
 */
#include "jobbase/crc32.hpp"

#include <array>

namespace qv::jobbase {

namespace {

// The remainders of the 256 byte values, bit-reflected.
constexpr std::array<std::uint32_t, 256> make_table() {
  std::array<std::uint32_t, 256> t{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1U) != 0 ? 0xEDB88320U ^ (c >> 1) : c >> 1;
    t[n] = c;
  }
  return t;
}

constexpr std::array<std::uint32_t, 256> kTable = make_table();

}  // namespace

std::uint32_t crc32_update(std::uint32_t crc, std::span<const std::uint8_t> bytes) {
  // Undoing the final mask on entry lets a value this function returned carry on where it stopped,
  // and an input of 0 becomes the 0xFFFFFFFF start.
  std::uint32_t c = crc ^ 0xFFFFFFFFU;
  for (std::uint8_t b : bytes) c = kTable[(c ^ b) & 0xFFU] ^ (c >> 8);
  return c ^ 0xFFFFFFFFU;
}

}  // namespace qv::jobbase
