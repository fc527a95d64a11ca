// What the in-process fuzzing entries share: the report sent to /dev/null
// and the input written to a file of this process's own.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <string>

namespace qv::fuzz {

// A name of this process's own, so that parallel fuzzing jobs sharing a
// directory do not read each other's files.
inline std::string own_name(const std::string& stem, const std::string& ending) {
  return stem + "_" + std::to_string(::getpid()) + ending;
}

inline void write_file(const std::string& path, const void* data, std::size_t size) {
  if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
}

// The report goes to /dev/null: crashes, sanitizer reports and hangs are
// what the fuzzer looks for.
inline void quiet_stdout() {
  const int devnull = ::open("/dev/null", O_WRONLY);
  if (devnull >= 0) ::dup2(devnull, 1);
}

}  // namespace qv::fuzz
