// Units: OPEN statuses, default files, scratch files, positioning, direct
// access, internal files, unhandled errors; STOP and the signal handlers.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "runtime/stop.hpp"
#include "runtime/units.hpp"
#include "support/failing_input.hpp"

using namespace qv::runtime;
namespace fs = std::filesystem;

namespace {

// Each test runs in its own empty directory.
class UnitsTest : public ::testing::Test {
 protected:
  // mkdtemp swaps the XXXXXX of the template for a unique suffix and creates that directory; the
  // old working directory is kept so that TearDown can return to it.
  void SetUp() override {
    old_ = fs::current_path();
    char tmpl[] = "/tmp/qv_units_XXXXXX";
    dir_ = mkdtemp(tmpl);
    fs::current_path(dir_);
  }
  // Units are closed before the directory is removed so that open files and scratch files are
  // closed first; the process steps out of the directory before remove_all so it is not left
  // inside a deleted directory.
  void TearDown() override {
    close_all_units();
    fs::current_path(old_);
    fs::remove_all(dir_);
  }
  // Reads the whole file into a string; a file that cannot be opened gives an empty string.
  static std::string slurp(const std::string& f) {
    std::ifstream in(f);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  fs::path old_;
  std::string dir_;
};

}  // namespace

TEST_F(UnitsTest, UnitWithoutOpenIsFortFile) {
  // Unit 12 was never opened, so it is written to fort.12; list output starts with a blank and
  // puts a blank between items, giving " hello 3".
  write_list(12, {"hello", 3});
  close_unit(12);
  EXPECT_EQ(slurp("fort.12"), " hello 3\n");
  std::string rec;
  // After the close, a read reopens fort.12 from its start; the second read finds no record and,
  // with OnErr::Return, gives End instead of exiting.
  EXPECT_EQ(read_record(12, rec), IoStat::Ok);
  EXPECT_EQ(rec, " hello 3");
  EXPECT_EQ(read_record(12, rec, OnErr::Return), IoStat::End);
}

TEST_F(UnitsTest, OpenStatuses) {
  EXPECT_EQ(open_unit(20, {"missing.dat", "OLD"}, OnErr::Return), IoStat::Error);
  EXPECT_EQ(open_unit(20, {"new.dat", "NEW"}, OnErr::Return), IoStat::Ok);
  write_record(20, "one");
  write_record(20, "two");
  close_unit(20);
  // NEW on a file that now exists is an error.
  EXPECT_EQ(open_unit(20, {"new.dat", "NEW"}, OnErr::Return), IoStat::Error);
  // UNKNOWN on an existing file rewrites it from the start; the old tail goes.
  EXPECT_EQ(open_unit(20, {"new.dat", "UNKNOWN"}), IoStat::Ok);
  write_record(20, "3");
  close_unit(20);
  EXPECT_EQ(slurp("new.dat"), "3\n");
  // APPEND adds after the last record.
  EXPECT_EQ(open_unit(20, {"new.dat", "UNKNOWN", "APPEND"}), IoStat::Ok);
  write_record(20, "4");
  close_unit(20);
  EXPECT_EQ(slurp("new.dat"), "3\n4\n");
  EXPECT_TRUE(file_exists("new.dat"));
  // file_exists ignores trailing blanks in the name.
  EXPECT_TRUE(file_exists("new.dat   "));
  EXPECT_FALSE(file_exists("nothing.dat"));
  open_unit(20, {"new.dat", "OLD"});
  // Closing with DELETE removes the file.
  close_unit(20, "DELETE");
  EXPECT_FALSE(file_exists("new.dat"));
}

TEST_F(UnitsTest, ScratchFileLeavesNothingBehind) {
  // An empty name with SCRATCH opens a file that the close removes, as the empty directory at the
  // end shows.
  open_unit(7, {"", "SCRATCH"});
  write_record(7, "a");
  // With (a,i3), "b" is written as is and 5 is right-justified in three columns, so the record
  // reads "b  5".
  write_fmt(7, "(a,i3)", {"b", 5});
  rewind_unit(7);
  std::string r;
  read_record(7, r);
  EXPECT_EQ(r, "a");
  read_record(7, r);
  EXPECT_EQ(r, "b  5");
  close_unit(7);
  EXPECT_TRUE(fs::is_empty(fs::current_path()));
}

TEST_F(UnitsTest, BackspaceRereadsTheLastRecord) {
  std::ofstream("in.dat") << "first\nsecond\n";
  open_unit(15, {"in.dat", "OLD"});
  std::string r;
  read_record(15, r);
  // Backspace after the first read moves back to that record's start.
  backspace_unit(15);
  read_record(15, r);
  EXPECT_EQ(r, "first");
  read_record(15, r);
  EXPECT_EQ(r, "second");
}

TEST_F(UnitsTest, ListAndFormattedReadsFromFiles) {
  // "3*4" is a repeat count: three values of 4 fill the three doubles; the second read_list starts
  // on the next record.
  std::ofstream("d.dat") << "1 2.5\n 3*4\n";
  open_unit(11, {"d.dat", "OLD"});
  int i = 0;
  double x = 0;
  EXPECT_EQ(read_list(11, {i, x}), IoStat::Ok);
  std::vector<double> v(3);
  EXPECT_EQ(read_list(11, {std::span<double>(v)}), IoStat::Ok);
  EXPECT_EQ(i, 1);
  EXPECT_EQ(x, 2.5);
  EXPECT_EQ(v, (std::vector<double>{4, 4, 4}));
  EXPECT_EQ(read_list(11, {i}, OnErr::Return), IoStat::End);
}

// With recl 8, record n starts at byte (n-1)*8: writing record 3 makes the file 24 bytes, the size
// checked at the end.
TEST_F(UnitsTest, DirectAccessRecords) {
  OpenSpec s{"save.bin", "UNKNOWN"};
  s.direct = true;
  s.recl = 8;
  open_unit(30, s);
  const std::uint8_t a[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  const std::uint8_t b[4] = {9, 9, 9, 9};
  EXPECT_EQ(write_direct(30, 3, a), IoStat::Ok);
  EXPECT_EQ(write_direct(30, 1, b), IoStat::Ok);
  std::uint8_t got[8] = {};
  EXPECT_EQ(read_direct(30, 3, got), IoStat::Ok);
  EXPECT_EQ(got[7], 8);
  // Record 1 was written with only four bytes, yet reading it clears got[4], which still held 5
  // from record 3: the rest of the record reads as zeros.
  EXPECT_EQ(read_direct(30, 1, got), IoStat::Ok);
  EXPECT_EQ(got[3], 9);
  EXPECT_EQ(got[4], 0);
  // Record 4 lies past the 24 bytes, so the read gives End.
  EXPECT_EQ(read_direct(30, 4, got, OnErr::Return), IoStat::End);
  close_unit(30);
  EXPECT_EQ(fs::file_size("save.bin"), 24u);
}

TEST_F(UnitsTest, InternalFiles) {
  // (2I5) right-justifies each integer in five columns.
  EXPECT_EQ(write_internal("(2I5)", {1, 3}), "    1    3");
  int n = 0;
  double x = 0;
  EXPECT_EQ(read_internal_list(" 12  3.5 ", {n, x}), IoStat::Ok);
  EXPECT_EQ(n, 12);
  EXPECT_EQ(x, 3.5);
  // "abc" is not an integer; here the read returns Error instead of exiting.
  EXPECT_EQ(read_internal_list("abc", {n}), IoStat::Error);
  EXPECT_EQ(read_internal("   42", "(I5)", {n}), IoStat::Ok);
  EXPECT_EQ(n, 42);
}

// Without OnErr::Return an error exits with status 1 and a message that names the unit, the file
// and the cause.
TEST_F(UnitsTest, UnhandledErrorsNameUnitFileAndCause) {
  EXPECT_EXIT(open_unit(21, {"absent.dat", "OLD"}), ::testing::ExitedWithCode(1),
              "unit 21, file \"absent.dat\": the file does not exist");
  std::ofstream("num.dat") << "abc\n";
  EXPECT_EXIT(
      {
        open_unit(22, {"num.dat", "OLD"});
        int k;
        read_list(22, {k});
      },
      ::testing::ExitedWithCode(1), "unit 22, file \"num.dat\": bad data");
  // Unit 23 was never opened, so the message names its default file, fort.23.
  EXPECT_EXIT(
      {
        int k;
        read_list(23, {k});
      },
      ::testing::ExitedWithCode(1), "unit 23, file \"fort.23\"");
}

// A read that fails is an error with the system's cause, not the end of the
// file; a line cut short by the failure is not returned as a record.
TEST_F(UnitsTest, ReadErrorIsNotTheEndOfTheFile) {
  fs::create_directory("adir");
  // A directory opens as OLD; only the read fails, with the system's message for EISDIR.
  ASSERT_EQ(open_unit(24, {"adir", "OLD"}, OnErr::Return), IoStat::Ok);
  std::string rec = "kept";
  EXPECT_EQ(read_record(24, rec, OnErr::Return), IoStat::Error);
  EXPECT_EQ(unit_cause(24), "Is a directory");
  EXPECT_EXIT(read_record(24, rec), ::testing::ExitedWithCode(1), "unit 24, file \"adir\": Is a directory");

  // Standard input as a pipe that holds one line and a piece of another,
  // then fails; the test's own standard input is put back afterwards.
  const int saved = ::dup(0);
  // A copy of descriptor 0 is kept so the real standard input can be put back.
  ASSERT_GE(saved, 0);
  ASSERT_TRUE(qv::testing_support::stdin_fails_after("first\nsecond, cut"));
  EXPECT_EQ(unit_cause(kStdin), "");
  EXPECT_EQ(read_record(kStdin, rec, OnErr::Return), IoStat::Ok);
  EXPECT_EQ(rec, "first");
  // The cut piece "second, cut" is not returned; the read fails with EAGAIN.
  EXPECT_EQ(read_record(kStdin, rec, OnErr::Return), IoStat::Error);
  EXPECT_EQ(unit_cause(kStdin), "Resource temporarily unavailable");
  ::dup2(saved, 0);
  ::close(saved);
  // The failed read left the error flag set on stdin; clearing it keeps later reads of stdin in
  // this process unaffected.
  std::clearerr(stdin);

  // The end of a file is still the end.
  std::ofstream("one.dat") << "only";
  open_unit(25, {"one.dat", "OLD"});
  // A last line without a newline is still a record.
  EXPECT_EQ(read_record(25, rec, OnErr::Return), IoStat::Ok);
  EXPECT_EQ(rec, "only");
  EXPECT_EQ(read_record(25, rec, OnErr::Return), IoStat::End);
  EXPECT_EQ(unit_cause(25), "end of file");
}

TEST(StopDeathTest, StopCodesAndStatuses) {
  // A code prints "STOP <code> statement executed" and exits 1, an empty code drops the number,
  // and stop() exits 0 and prints nothing.
  EXPECT_EXIT(stop(911), ::testing::ExitedWithCode(1), "^STOP 911 statement executed\n$");
  EXPECT_EXIT(stop("567"), ::testing::ExitedWithCode(1), "STOP 567 statement executed");
  EXPECT_EXIT(stop(""), ::testing::ExitedWithCode(1), "^STOP statement executed\n$");
  EXPECT_EXIT(stop(), ::testing::ExitedWithCode(0), "^$");
}

TEST(SignalDeathTest, HandlersWriteMessageAndExitWithSignalStatus) {
  struct Case {
    int sig;
    const char* msg;
  } cases[] = {{SIGFPE, "Floating Exception"}, {SIGABRT, "IOT Trap"}, {SIGTRAP, "Trace trap"},
               {SIGQUIT, "Quit signal"},       {SIGINT, "Interrupt"}, {SIGTERM, "Killed"}};
  // Each signal is raised in its own death-test child after installing the handlers; the exit
  // status is 128 plus the signal number, so SIGINT (2) gives 130.
  for (const auto& c : cases) {
    EXPECT_EXIT(
        {
          install_signal_handlers();
          std::raise(c.sig);
        },
        ::testing::ExitedWithCode(128 + c.sig), std::string("^") + c.msg + "\n$")
        << c.msg;
  }
}

TEST(Timer, WallSecondsAdvances) {
  const double a = wall_seconds();
  const double b = wall_seconds();
  // Above 1e9, as a count of seconds since the Unix epoch is; b not below a means two consecutive
  // calls never go back.
  EXPECT_GT(a, 1.0e9);
  EXPECT_GE(b, a);
}
