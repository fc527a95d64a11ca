// The remote relay's read errors: a script that cannot be read, in whole or
// part way, is not run as the part read, and a report that cannot be read is
// not echoed as a whole one.  The relay is called in-process, in a fresh
// directory, with a command that leaves a mark when it runs.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "launcher/launcher.hpp"
#include "support/failing_input.hpp"

namespace {

namespace fs = std::filesystem;

class RelayRead : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = fs::current_path();
    std::string tmpl = (fs::temp_directory_path() / "qvrun-read-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    fs::current_path(dir_);
    out_ = std::tmpfile();
    ASSERT_NE(out_, nullptr);
  }
  void TearDown() override {
    if (out_) std::fclose(out_);
    fs::current_path(old_);
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  // A fresh directory and output for the next case.
  void renew() {
    TearDown();
    out_ = nullptr;
    SetUp();
  }
  // What the relay wrote.
  std::string relayed() {
    std::fflush(out_);
    std::rewind(out_);
    std::string s;
    for (int c; (c = std::fgetc(out_)) != EOF;) s.push_back(static_cast<char>(c));
    return s;
  }
  fs::path old_, dir_;
  std::FILE* out_ = nullptr;
};

// The program's stand-in: it marks that it ran and writes a one-line report.
const std::string kProgram = "touch ran; echo report > '_qv#Output#.qvl'";

TEST_F(RelayRead, InputThatCannotBeReadIsNotRun) {
  struct Case {
    const char* name;
    std::string text;  // held by a pipe that then fails; "" with none: a directory
  };
  const Case cases[] = {
      {"a directory", ""},
      {"failing after the front line", "!@front\nA\n"},
      {"failing before any front line", "x\n"},
  };
  for (const Case& c : cases) {
    renew();
    std::FILE* in = nullptr;
    if (c.text.empty()) {
      fs::create_directory("script_dir");
      in = std::fopen("script_dir", "r");
    } else {
      const int fd = qv::testing_support::failing_pipe(c.text);
      ASSERT_GE(fd, 0);
      in = ::fdopen(fd, "r");
    }
    ASSERT_NE(in, nullptr) << c.name;
    EXPECT_EQ(qv::launcher::relay(in, out_, kProgram), 1) << c.name;
    std::fclose(in);
    const std::string started = c.text == "x\n" ? "!QvStarted!\n" : "";
    EXPECT_EQ(relayed(), started + "can't read input in remote\n!QvError!\n") << c.name;
    EXPECT_FALSE(fs::exists("ran")) << c.name;
  }
}

TEST_F(RelayRead, ReportThatCannotBeReadIsAnError) {
  std::FILE* in = std::tmpfile();
  ASSERT_NE(in, nullptr);
  std::fputs("!@front\n!@bye!\n", in);
  std::rewind(in);
  // The program leaves a directory where its report belongs.
  EXPECT_EQ(qv::launcher::relay(in, out_, "touch ran; mkdir '_qv#Output#.qvl'"), 1);
  std::fclose(in);
  EXPECT_EQ(relayed(), "can't read file in remote\n!QvError!\n");
  EXPECT_TRUE(fs::exists("ran"));

  // A readable report is echoed as before.
  renew();
  in = std::tmpfile();
  std::fputs("!@front\n!@bye!\n", in);
  std::rewind(in);
  EXPECT_EQ(qv::launcher::relay(in, out_, kProgram), 0);
  std::fclose(in);
  EXPECT_EQ(relayed(), "report\n\n!QvEnded!\n");
}

}  // namespace
