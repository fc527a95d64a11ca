// In-process fuzzing entry: each call runs one whole script through the main
// program, as qvt would, and every area is reset before the next call.  A
// stop of the run (a script error, STOP) unwinds back here through the stop
// seam.  The report goes to /dev/null; crashes, sanitizer reports and hangs
// are what the fuzzer looks for.
//
// Built with clang's libFuzzer (see README.md); run it in a scratch
// directory, since scripts may write files (PUT, SAVE, output requests).
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_common.hpp"
#include "jobctl/mainprog.hpp"
#include "support/script_unit.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qv::fuzz::quiet_stdout();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qv;
  const std::string path = fuzz::own_name("qv_fuzz_script", ".qv");
  fuzz::write_file(path, data, size);
  jobctl::run_script_file(path, testing_support::kScriptUnit, false);
  return 0;
}
