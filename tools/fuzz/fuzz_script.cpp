// In-process fuzzing entry: each call runs one whole script through the main
// program, as qvt would, and every area is reset before the next call.  A
// stop of the run (a script error, STOP) unwinds back here through the stop
// seam.  The report goes to a file emptied before each call and measured
// after it: crashes, sanitizer reports, hangs and a report that runs away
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
  fuzz::empty_report();
  jobctl::run_script_file(path, testing_support::kScriptUnit, false);
  fuzz::check_report_size();
  return 0;
}
