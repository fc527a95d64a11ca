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
  const std::string model = fuzz::own_name("qv_fuzz_restore", ".bin");
  const std::string script = "Restored model\n Get " + model + "\nEnd\n";
  const std::string path = fuzz::own_name("qv_fuzz_restore", ".qv");
  fuzz::write_file(model, data, size);
  fuzz::write_file(path, script.data(), script.size());
  jobctl::run_script_file(path, testing_support::kScriptUnit, false);
  return 0;
}
