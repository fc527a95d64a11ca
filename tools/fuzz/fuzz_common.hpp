// What the in-process fuzzing entries share: the report sent to /dev/null
// and the input written to a file of this process's own.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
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

// The report goes to a file of this process's own, emptied before each
// input and measured after it: crashes, sanitizer reports, hangs and a
// report that runs away are what the fuzzer looks for.  No script of a
// fuzzing round writes more than a few MB of report (a fit of the corpus
// writes some kB); an input whose report passes kReportCap aborts, and the
// fuzzer keeps it as a crash.
inline constexpr long long kReportCap = 8LL << 20;

inline void quiet_stdout() {
  const std::string path = own_name("qv_fuzz_report", ".out");
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0644);
  if (fd >= 0) {
    ::dup2(fd, 1);
    ::close(fd);
  }
}

inline void empty_report() {
  std::fflush(stdout);
  if (::ftruncate(1, 0) != 0) return;
}

inline void check_report_size() {
  std::fflush(stdout);
  struct stat st {};
  if (::fstat(1, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > kReportCap) {
    std::fprintf(stderr, "fuzz: the report of one input passed %lld bytes (%lld)\n", kReportCap,
                 static_cast<long long>(st.st_size));
    std::abort();
  }
}

}  // namespace qv::fuzz
