// The CRC-32 of the save file's checksum record, against published check
// values of the common CRC-32 (zip, PNG): "123456789" gives 0xCBF43926 (the
// standard check value of the algorithm), the empty string 0; "a" and
// "The quick brown fox jumps over the lazy dog" as Python's zlib.crc32
// gives them (python3 -c "import zlib; print(hex(zlib.crc32(b'a')))").
#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string_view>

#include "jobbase/crc32.hpp"

namespace qv::jobbase {
namespace {

std::span<const std::uint8_t> bytes_of(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

TEST(Crc32, GivesThePublishedCheckValues) {
  struct Case {
    std::string_view text;
    std::uint32_t crc;
  };
  const Case cases[] = {
      {"123456789", 0xCBF43926U},
      {"", 0x00000000U},
      {"a", 0xE8B7BE43U},
      {"The quick brown fox jumps over the lazy dog", 0x414FA339U},
  };
  for (const Case& c : cases) EXPECT_EQ(crc32(bytes_of(c.text)), c.crc) << c.text;
}

TEST(Crc32, CarriedAcrossPiecesEqualsTheWhole) {
  const std::string_view text = "123456789";
  for (std::size_t cut = 0; cut <= text.size(); ++cut)
    EXPECT_EQ(crc32_update(crc32(bytes_of(text.substr(0, cut))), bytes_of(text.substr(cut))), 0xCBF43926U) << cut;
}

TEST(Crc32, ChangesWithEveryFlippedBit) {
  std::uint8_t buf[16] = {};
  const std::uint32_t clean = crc32(buf);
  for (int bit = 0; bit < 128; ++bit) {
    buf[bit / 8] ^= static_cast<std::uint8_t>(1U << (bit % 8));
    EXPECT_NE(crc32(buf), clean) << bit;
    buf[bit / 8] ^= static_cast<std::uint8_t>(1U << (bit % 8));
  }
}

}  // namespace
}  // namespace qv::jobbase
