// In-process fuzzing entry for the binary save file: each call writes the
// input as a save file and runs a script whose only group restores it
// ("Get") and fits the restored model, as qvt would; every area is reset
// before the next call.  A stop of the run (error 201 for a damaged file, or
// any other error) unwinds back here through the stop seam.  The report goes
// to /dev/null; crashes, sanitizer reports and hangs are what the fuzzer
// looks for.
//
// Seed it with files that "!@SAVE" wrote (see README.md); run it in a
// scratch directory, since the restored job may write files.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "jobctl/mainprog.hpp"
#include "support/script_unit.hpp"

namespace {

using qv::testing_support::kScriptUnit;

std::string stem() { return "qv_fuzz_restore_" + std::to_string(::getpid()); }

void write_file(const std::string& path, const void* data, std::size_t size) {
  if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const int devnull = ::open("/dev/null", O_WRONLY);
  if (devnull >= 0) ::dup2(devnull, 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qv;
  const std::string model = stem() + ".bin";
  const std::string script = "Restored model\n Get " + model + "\nEnd\n";
  write_file(model, data, size);
  write_file(stem() + ".qv", script.data(), script.size());
  jobctl::run_script_file(stem() + ".qv", kScriptUnit, false);
  return 0;
}
