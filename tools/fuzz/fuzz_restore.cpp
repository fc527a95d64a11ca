// In-process fuzzing entry for the binary save file: each call writes the
// input as a save file and runs a script whose only group restores it
// ("Get") and fits the restored model, as qvt would; every area is reset
// before the next call.  A stop of the run (error 201 for a damaged file, or
// any other error) unwinds back here through the stop seam.  The report goes
// to a file emptied before each call and measured after it: crashes,
// sanitizer reports, hangs and a report that runs away are what the fuzzer
// looks for.
//
// Seed it with files that "!@SAVE" wrote (see README.md); run it in a
// scratch directory, since the restored job may write files.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "fuzz_common.hpp"
#include "jobbase/crc32.hpp"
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
  // An input that carries the checksum mark is sealed again (its last
  // record made the CRC-32 of the bytes before it), as a file made by hand
  // can be: the mutations then reach the restore's checks of the words
  // instead of ending at the checksum.
  std::vector<std::uint8_t> bytes(data, data + size);
  if (size >= 16 && size % 8 == 0 && bytes[4] == 'C' && bytes[5] == 'K' && bytes[6] == '3' && bytes[7] == '2') {
    const std::uint32_t crc = jobbase::crc32(std::span<const std::uint8_t>(bytes.data(), size - 8));
    for (std::size_t i = 0; i < 8; ++i) bytes[size - 8 + i] = i < 4 ? static_cast<std::uint8_t>(crc >> (8 * i)) : 0;
  }
  fuzz::write_file(model, bytes.data(), bytes.size());
  fuzz::write_file(path, script.data(), script.size());
  fuzz::empty_report();
  jobctl::run_script_file(path, testing_support::kScriptUnit, false);
  fuzz::check_report_size();
  return 0;
}
