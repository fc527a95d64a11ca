// The save file's checksum record for tests that damage a saved file on
// purpose: a file changed by hand and sealed again passes the checksum, so
// that the restore's checks of the words themselves are what refuses it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "jobbase/crc32.hpp"
#include "jobctl/savefile.hpp"

namespace qv::jobctl::save_seal {

// Whether the stamp record says that the file carries a checksum (its last
// four bytes "CK32").
inline bool sealed(const std::vector<std::uint8_t>& bytes) {
  return bytes.size() >= 8 && bytes[4] == 'C' && bytes[5] == 'K' && bytes[6] == '3' && bytes[7] == '2';
}

// Writes the CRC-32 of every byte before the last record into the last
// record of a file that carries a checksum; other files are left alone.
inline void reseal(std::vector<std::uint8_t>& bytes) {
  if (!sealed(bytes) || bytes.size() < 2 * BINRECL) return;
  const std::size_t last = bytes.size() - BINRECL;
  const std::uint32_t crc = jobbase::crc32(std::span<const std::uint8_t>(bytes.data(), last));
  for (std::size_t i = 0; i < BINRECL; ++i) bytes[last + i] = i < 4 ? static_cast<std::uint8_t>(crc >> (8 * i)) : 0;
}

// The file as versions before the checksum wrote it: no mark in the stamp
// record, no checksum record.
inline void unseal(std::vector<std::uint8_t>& bytes) {
  if (!sealed(bytes)) return;
  for (std::size_t i = 4; i < 8; ++i) bytes[i] = 0;
  bytes.resize(bytes.size() - BINRECL);
}

inline std::vector<std::uint8_t> read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline void write_bytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline void reseal_file(const std::string& path) {
  std::vector<std::uint8_t> bytes = read_bytes(path);
  reseal(bytes);
  write_bytes(path, bytes);
}

}  // namespace qv::jobctl::save_seal
