// Matrix files of values that are not finite, on whole jobs run in-process:
// a matrix written to a file with an infinity or a NaN among its values gets
// a warning (counted with the run's others) naming the matrix and how many
// such values it has, since the word written for them is no number to the
// data reader: reading the file back stops with error 140.  A finite matrix
// gets no warning and reads back.
//
// References: exp(800) overflows double precision (its largest value is
// about exp(709.78)); exp(800) - exp(800) is then inf - inf, a NaN; exp(1)
// = 2.718281828459045 (the file's 0.271828D+01).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "jobbase/areas.hpp"
#include "jobctl/mainprog.hpp"
#include "support/reset.hpp"
#include "support/script_dir.hpp"
#include "support/script_unit.hpp"
#include "ref_check.hpp"

namespace qv::fit {
namespace {

namespace fs = std::filesystem;
using testing_support::kScriptUnit;

using MatrixFileTest = testing_support::ScriptDirTest;

// A calculation group whose computed matrix E (or covariance formula) is
// `formula` of A = (800 1), C = (800 800), B = (0 1), written by `request`.
std::string job(const std::string& statement, const std::string& request) {
  return "Matrix file\n"
         " Calculation NGroups=1\n"
         " Begin Matrices;\n  A FU 1 2\n  B FU 1 2\n  C FU 1 2\n End Matrices;\n"
         " Matrix A 800 1\n Matrix B 0 1\n Matrix C 800 800\n" +
         statement + " Options " + request + "=OUT.MAT\nEnd\n";
}

TEST_F(MatrixFileTest, ValuesThatAreNotFiniteAreCountedInAWarning) {
  struct Case {
    const char* statement;
    const char* request;
    const char* matrix;  // as the warning names it
    int nonfinite;
    const char* first;   // the file's first value as written
  };
  const Case cases[] = {
      {" Begin Algebra;\n  E = \\EXP(A) ;\n End Algebra;\n", "QVE", "E", 1, "Infinity"},
      {" Begin Algebra;\n  E = -\\EXP(A) ;\n End Algebra;\n", "QVE", "E", 1, "-Infinity"},
      {" Begin Algebra;\n  E = \\EXP(A)-\\EXP(A) ;\n End Algebra;\n", "QVE", "E", 1, "NaN"},
      {" Begin Algebra;\n  E = \\EXP(C) ;\n End Algebra;\n", "QVE", "E", 2, "Infinity"},
      {" Covariance \\EXP(A) /\n", "QV%E", "%", 1, "Infinity"},
      {" Begin Algebra;\n  E = \\EXP(B) ;\n End Algebra;\n", "QVE", "E", 0, "0.100000D+01"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.statement) + c.request);
    const std::string out = run_script(job(c.statement, c.request));
    ASSERT_EQ(out.find("error code"), std::string::npos) << out;
    const std::string text = std::string(" Matrix ") + c.matrix + " has " + std::to_string(c.nonfinite) +
                             " value(s) that are not finite (infinite or not a number);\n"
                             " they are written as such, and the file cannot be read back as data\n";
    if (c.nonfinite > 0) {
      EXPECT_NE(out.find(" *** WARNING! ***\n" + text), std::string::npos) << out;
      EXPECT_EQ(warnings_, 1);
    } else {
      EXPECT_EQ(out.find("not finite"), std::string::npos) << out;
      EXPECT_EQ(warnings_, 0);
    }
    EXPECT_NE(out.find("Total number of warnings issued: " + std::to_string(warnings_)), std::string::npos);
    // The file as written: the header line, then the values, 13 columns
    // each.
    std::ifstream in("OUT.MAT");
    std::string header, values;
    std::getline(in, header);
    std::getline(in, values);
    std::string first = values.substr(0, 13);
    first.erase(0, first.find_first_not_of(' '));
    EXPECT_EQ(first, c.first);
  }
}

// What the warning says: the file cannot be read back, where the finite
// one can.
TEST_F(MatrixFileTest, OnlyTheFiniteFileReadsBack) {
  const std::string reader =
      "Read back\n"
      " Data NGroups=1 NInputvars=1 NObservations=100\n"
      " CMatrix Full File=OUT.MAT\n"
      " Begin Matrices;\n  S SY 1 1 Free\n End Matrices;\n"
      " Start 1 S 1 1 1\n Covariance S /\nEnd\n";
  auto one_by_one = [](const char* value) {
    return std::string("One value\n Calculation NGroups=1\n Begin Matrices;\n  A FU 1 1\n End Matrices;\n") +
           " Matrix A " + value + "\n Begin Algebra;\n  E = \\EXP(A) ;\n End Algebra;\n Options QVE=OUT.MAT\nEnd\n";
  };
  std::string out = run_script(one_by_one("1") + reader);
  EXPECT_EQ(out.find("error code"), std::string::npos) << out;
  EXPECT_EQ(warnings_, 0);
  out = run_script(one_by_one("800") + reader);
  EXPECT_NE(out.find("error code is  140"), std::string::npos) << out;
  EXPECT_EQ(warnings_, 1);
}

}  // namespace
}  // namespace qv::fit
