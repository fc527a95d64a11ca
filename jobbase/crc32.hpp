// CRC-32 of a byte sequence: the checksum the binary save file carries as
// its last record, so that a file changed after it was written is refused.
//
// The common CRC-32 (reflected polynomial 0xEDB88320, initial value and final
// mask 0xFFFFFFFF), as used by zip and PNG: the CRC of "123456789" is
// 0xCBF43926.  A running value is carried from one piece to the next.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace qv::jobbase {

// The CRC-32 of `bytes` continued from `crc`, the value returned for the
// bytes before them (0 for the first piece).
std::uint32_t crc32_update(std::uint32_t crc, std::span<const std::uint8_t> bytes);

// The CRC-32 of `bytes` alone.
inline std::uint32_t crc32(std::span<const std::uint8_t> bytes) { return crc32_update(0, bytes); }

}  // namespace qv::jobbase
