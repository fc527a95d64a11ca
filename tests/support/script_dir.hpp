// Whole scripts run in-process as qvt runs them, each test in a scratch
// directory of its own (scripts write files: saves, matrix files, PUT).
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>

#include "jobbase/areas.hpp"
#include "jobctl/mainprog.hpp"
#include "support/reset.hpp"
#include "support/script_unit.hpp"

namespace qv::testing_support {

class ScriptDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = std::filesystem::current_path();
    dir_ = ::testing::TempDir() + "qv_script_" + std::to_string(::getpid()) + "_" + std::to_string(++ndir_);
    std::filesystem::create_directories(dir_);
    std::filesystem::current_path(dir_);
  }
  void TearDown() override {
    std::filesystem::current_path(home_);
    std::filesystem::remove_all(dir_);
    reset_every_area();
  }

  // Copies the named fixture files of folder `from` into the directory.
  void copy_in(const std::filesystem::path& from, std::initializer_list<const char*> names) const {
    for (const char* f : names) std::filesystem::copy_file(from / f, dir_ / f);
  }

  // Runs the script from a fresh state of every area, as a new qvt process
  // would (a stop on an error ends the run, not the test); returns the
  // report.  warnings_ gets the number of warnings the run issued.
  std::string run_script(const std::string& text) {
    reset_every_area();
    std::ofstream("job.qv") << text;
    ::testing::internal::CaptureStdout();
    jobctl::run_script_file("job.qv", kScriptUnit, false);
    std::string out = ::testing::internal::GetCapturedStdout();
    warnings_ = jobbase::MAINPR.NWARN;
    return out;
  }

  int warnings_ = 0;
  std::filesystem::path home_, dir_;

 private:
  static inline int ndir_ = 0;
};

}  // namespace qv::testing_support
