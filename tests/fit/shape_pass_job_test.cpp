// The main program's shape-only evaluation after the script, on whole jobs:
// the golden cases algebra_shape_pass_*, run in-process as they stand.  A
// value that evaluation skipped (the normal-distribution functions) must
// not stop the run through the operators after it, through a computed matrix
// that holds it, or through an earlier group's computed matrix; each job now
// runs to the end and its matrices hold the closed forms.
//
// References: closed forms (python3's math module for the numbers):
//   PCHI of (x, df) with x <= 0 is 1, so \PCHI(X)^V = 1^0 = 1 and
//   V^\PCHI(X) = 0^1 = 0; sqrt(0.5) = 0.7071067811865476;
//   MNOR of N(0, 0.25) below 0 is 1/2: sqrt(1/2 - 0.3) = 0.4472135954999579;
//   sqrt(0.5 - 1/sqrt(2 pi)) = 0.3178957684502379;
//   MOMNOR of N(0, 1) above 0: sqrt(1 - 0.5), sqrt(sqrt(2/pi) - 0.5) =
//   0.5457880181928377;
//   a saturated covariance model S reproduces the observed matrix, F = 0.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "fit/fitstat.hpp"
#include "jobbase/areas.hpp"
#include "jobbase/tabnames.hpp"
#include "jobbase/workspace.hpp"
#include "jobctl/mainprog.hpp"
#include "support/reset.hpp"
#include "support/script_dir.hpp"
#include "support/script_unit.hpp"
#include "ref_check.hpp"

namespace qv::fit {
namespace {

namespace fs = std::filesystem;
using testing_support::kScriptUnit;

const fs::path kCases = fs::path(QV_FAMILIES_DIR) / ".." / ".." / "scripts" / "cases";

class ShapePassJobTest : public testing_support::ScriptDirTest {
 protected:
  // Runs a golden case's script; its report.
  std::string run_case(const std::string& name) {
    return run_script(qv::testing_support::read_file(kCases / name / "job.qv"));
  }
  // The values of matrix L of group g, row by row (a computed matrix from
  // its result area, any other expanded from its storage).
  static std::vector<double> values(int g, char L) {
    auto X = jobbase::WORKSP.x();
    const jobbase::GroupView G{X, jobbase::icell(X(1)), g};
    const int k = L - 'A' + 1;
    const int type = jobbase::icell(G.type(k)), r = jobbase::icell(G.rows(k)), c = jobbase::icell(G.cols(k));
    const int a = jobbase::icell(G.addr(k));
    std::vector<double> v;
    if (type == jobbase::kTypeComputed || type == jobbase::kTypeCompRef) {
      const int from = a + jobbase::icell(X(a + 1)) + 5;
      for (int i = 0; i < r * c; ++i) v.push_back(X(from + i));
    } else if (type == jobbase::kTypeSym) {
      const int from = a + r * (r + 1) / 2;  // behind the specification numbers
      for (int i = 0; i < r; ++i)
        for (int j = 0; j < r; ++j) v.push_back(X(from + (i >= j ? i * (i + 1) / 2 + j : j * (j + 1) / 2 + i)));
    }
    return v;
  }
};

void expect_values(const std::vector<double>& got, const std::vector<double>& want, double rel,
                   const std::string& what) {
  SCOPED_TRACE(what);
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i)
    EXPECT_TRUE(qv::testing_support::near_ref(got[i], want[i], rel, rel)) << "element " << i;
}

TEST_F(ShapePassJobTest, ComputedMatricesAfterSkippedValuesHoldTheirClosedForms) {
  const std::string out = run_case("algebra_shape_pass_values_qvt");
  ASSERT_EQ(out.find("error code"), std::string::npos) << out;
  struct Row {
    int g;
    char L;
    std::vector<double> want;
    double rel;
  };
  const Row rows[] = {
      {1, 'C', {1}, 1e-15},  // \PCHI(X)^V: error 152 in the shape pass before
      {1, 'E', {0}, 1e-15},  // V^\PCHI(X)
      {1, 'F', {0.7071067811865476}, 1e-14},
      {1, 'I', {1, 0, -1, 2}, 1e-14},
      {1, 'L', {1}, 1e-15},  // \PART(A,\PCHI(Q)): error 188 in the compiler's trial before
      {1, 'N', {5}, 1e-15},
      {1, 'O', {5}, 1e-15},
      {1, 'R', {1}, 1e-15},
      {1, 'S', {1}, 1e-15},
      {1, 'Z', {1}, 1e-15},  // Y^V with the computed Y = \PCHI(X)
      {2, 'A', {0.4472135954999579}, 1e-12},
      {2, 'B', {0.5}, 1e-12},
      {2, 'C', {0.3178957684502379}, 1e-14},
      {2, 'E', {0.7071067811865476, 0.5457880181928377}, 1e-5},
      {3, 'P', {0}, 1e-15},  // V^Y with group 1's Y
  };
  for (const Row& r : rows)
    expect_values(values(r.g, r.L), r.want, r.rel, std::string("group ") + std::to_string(r.g) + " " + r.L);
}

// The paths alone: a computed matrix that holds a skipped value, used by the
// next computed matrix of its group and by a later group's formula.
TEST_F(ShapePassJobTest, ComputedMatrixHoldingASkippedValueStopsNoLaterFormula) {
  const std::string group1 =
      "Y holds PCHI's result\n"
      " Calculation NGroups=2\n"
      " Begin Matrices;\n  X FU 1 2\n  V FU 1 1\n End Matrices;\n"
      " Matrix X 0 1\n Matrix V 0\n"
      " Begin Algebra;\n  Y = \\PCHI(X) ;\n";
  const std::string group2 =
      " End Algebra;\nEnd\n"
      "Group 1's Y in a later group\n"
      " Calculation\n Begin Matrices = Group 1;\n End Matrices;\n"
      " Begin Algebra;\n  P = V^Y ;\n End Algebra;\nEnd\n";
  // Z = Y^V in the same group: 1^0 = 1.
  std::string out = run_script(group1 + "  Z = Y^V ;\n" + group2);
  ASSERT_EQ(out.find("error code"), std::string::npos) << out;
  expect_values(values(1, 'Z'), {1}, 1e-15, "Z");
  // P = V^Y in group 2 alone: 0^1 = 0.
  out = run_script(group1 + group2);
  ASSERT_EQ(out.find("error code"), std::string::npos) << out;
  expect_values(values(2, 'P'), {0}, 1e-15, "P");
}

TEST_F(ShapePassJobTest, CovarianceFormulaAfterASkippedValueIsFitted) {
  const std::string out = run_case("algebra_shape_pass_cov_qvt");
  ASSERT_EQ(out.find("error code"), std::string::npos) << out;
  EXPECT_TRUE(qv::testing_support::near_ref(FITRES.F, 0.0, 0.0, 1e-8));
  expect_values(values(1, 'S'), {2.0, 0.5, 0.5, 1.0}, 1e-5, "S");
}

// A partition at coordinates the shape pass skipped: S is 3 x 3 and the
// coordinates are \PCHI(X)@C with X = (0, 1), so PCHI gives 1 and the
// coordinates are C.  With C = (2 2 3 3) the result is rows and columns 2..3
// of S, the 2 x 2 that two variables need; the shape pass took some other
// partition's shape and stopped the run with error 61 ("Order of expected
// matrix ... = 1"), the compiler's trial of record data with error 61
// ("Elements implied by NI: 4").  The order is now checked on the evaluated
// result: the model is fitted, and a partition of the wrong order (C =
// (1 1 3 3), all of S) still stops the run.
//
// References (closed forms): S's free block reproduces the observed matrix
// of the matrix data (2, .5, 1), chi-squared 0; for the five records (the
// first group of kTwoRecordGroups in savefile_job_test.cpp) the ML means
// (3, 3.7) and covariances (2, 1.8, 2.06), |S| = 0.88, so -2 ln L =
// 5 (2 ln 2pi + ln 0.88 + 2) = 27.73960380654403 (python3's math module).
TEST_F(ShapePassJobTest, APartitionAtCoordinatesThePassSkippedIsCheckedOnItsEvaluatedOrder) {
  const std::string matrices =
      " Begin Matrices;\n  S SY 3 3\n  X FU 1 2\n  C FU 1 4\n  M FU 1 2 Free\n End Matrices;\n"
      " Specification S\n  0\n  0 3\n  0 4 5\n Matrix S\n  1\n  0 1\n  0 0.5 1\n Matrix X 0 1\n";
  const std::string cov_data =
      "Partition of matrix data\n Data NGroups=1 NInputvars=2 NObservations=100\n CMatrix\n  2.0\n  0.5 1.0\n";
  const std::string record_data =
      "Partition of record data\n Data NGroups=1 NInputvars=2 NObservations=5\n Rectangular\n"
      " 1.0 2.0\n 2.0 2.5\n 3.0 4.5\n 4.0 3.5\n 5.0 6.0\n End Rectangular\n";
  struct Case {
    const char* what;
    std::string data;
    const char* coordinates;
    const char* means;
    double F;                  // closed form; < 0: the run stops
    std::vector<double> S;     // S's estimates, row by row
    const char* stop;          // the line the stop prints
  };
  const Case cases[] = {
      {"matrix data", cov_data, "2 2 3 3", "", 0.0, {1, 0, 0, 0, 2.0, 0.5, 0, 0.5, 1.0}, ""},
      {"record data", record_data, "2 2 3 3", " Means M /\n Start 3 M 1 1 M 1 2\n", 27.73960380654403,
       {1, 0, 0, 0, 2.0, 1.8, 0, 1.8, 2.06}, ""},
      {"matrix data, all of S", cov_data, "1 1 3 3", "", -1.0, {},
       " Order of expected matrix resulting from your Cov formula = 3\n\n  We have a problem whose error code is   61"},
      {"record data, all of S", record_data, "1 1 3 3", " Means M /\n", -1.0, {},
       " Elements implied by NI: 4\n Elements in the result of this formula: 9\n\n  We have a problem whose error code is   61"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string out = run_script(c.data + matrices + " Matrix C " + c.coordinates + "\n" +
                                       " Covariance \\PART(S, \\PCHI(X)@C) /\n" + c.means + "End\n");
    if (c.F < 0.0) {
      EXPECT_NE(out.find(c.stop), std::string::npos) << out;
      continue;
    }
    ASSERT_EQ(out.find("error code"), std::string::npos) << out;
    EXPECT_TRUE(qv::testing_support::near_ref(FITRES.F, c.F, 1e-6, 1e-6)) << FITRES.F;
    expect_values(values(1, 'S'), c.S, 1e-4, "S");
  }
}

// The same partition in a means formula of records and in a thresholds
// formula of ordinal records: both stopped the run with error 61 (the
// compiler's trial, or the data summary's count of the trial's shape).  The
// element count is now checked on the evaluated result.  M and T are 3 x 3,
// C = (1 1 1 2) takes row 1, columns 1..2: the two means, or the two items'
// thresholds; C = (1 1 2 2) takes a 2 x 2 and still stops the run.
//
// References (closed forms): the five records above with free means and
// covariances, 27.73960380654403; two independent binary items (four of
// eight records in category 1 of item 1, five of item 2) at thresholds
// -0.5 and 0.3: -2 (4 ln Phi(-.5) + 4 ln Phi(.5) + 3 ln Phi(.3) + 5 ln
// Phi(-.3)) = 24.868355 (R's pnorm; tests/fit/refs/part_formula_refs.R).
TEST_F(ShapePassJobTest, APartitionAtSkippedCoordinatesInMeansOrThresholdsIsCheckedOnItsEvaluatedCount) {
  const std::string means =
      "Means by a partition\n Data NGroups=1 NInputvars=2 NObservations=5\n Rectangular\n"
      " 1.0 2.0\n 2.0 2.5\n 3.0 4.5\n 4.0 3.5\n 5.0 6.0\n End Rectangular\n"
      " Begin Matrices;\n  S SY 2 2 Free\n  M FU 3 3 Free\n  C FU 1 4\n  X FU 1 2\n End Matrices;\n"
      " Matrix X 0 1\n Start 3 M 1 1 M 1 2\n Start 2 S 1 1 S 2 2\n Covariance S /\n"
      " Means \\PART(M, \\PCHI(X)@C) /\n Matrix C ";
  const std::string thresholds =
      "Thresholds by a partition\n Data NGroups=1 NInputvars=2 NObservations=8\n Ordinal\n"
      "0 0\n0 0\n0 1\n1 0\n1 1\n1 1\n1 1\n0 1\nEnd\n"
      " Begin Matrices;\n  I ID 2 2\n  T FU 3 3\n  C FU 1 4\n  X FU 1 2\n End Matrices;\n"
      " Matrix T -0.5 0.3 0 0 0 0 0 0 0\n Matrix X 0 1\n Covariance I /\n"
      " Thresholds \\PART(T, \\PCHI(X)@C) /\n Matrix C ";
  struct Case {
    const char* what;
    std::string script;
    double F;          // closed form; < 0: the run stops
    const char* stop;  // the lines the stop prints
  };
  const Case cases[] = {
      {"means", means + "1 1 1 2\nEnd\n", 27.73960380654403, ""},
      {"thresholds", thresholds + "1 1 1 2\nEnd\n", 24.868355, ""},
      {"means, a 2 x 2", means + "1 1 2 2\nEnd\n", -1.0,
       " Elements implied by NI: 2\n Elements in the result of this formula: 4\n"},
      {"thresholds, a 2 x 2", thresholds + "1 1 2 2\nEnd\n", -1.0,
       " Number of elements that should be in the Threshold formula: 2\n"
       " Number of elements that were the result of the formula: 4\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string out = run_script(c.script);
    if (c.F < 0.0) {
      EXPECT_NE(out.find(c.stop), std::string::npos) << out;
      EXPECT_NE(out.find("error code is   61"), std::string::npos) << out;
      continue;
    }
    ASSERT_EQ(out.find("error code"), std::string::npos) << out;
    EXPECT_TRUE(qv::testing_support::near_ref(FITRES.F, c.F, 1e-6, 1e-6)) << FITRES.F;
  }
}

// Thresholds of two models whose vectors are columns put side by side (T |
// U) have the shape of the models' rows, and were read as rows: model 1
// given the first item's thresholds, no warning.  The shape pass knows the
// formula's last operation: columns side by side are refused; the same
// thresholds written as rows (T' _ U') give the mixture's value.
//
// References: two binary items, eight records, identity covariance, weights
// 1/2, T = (-1, 0.5)', U = (0.8, -0.3)': 23.60823 (tests/fit/refs/ordmix_ref.R,
// closed form; the rows read as models give 24.44097).  Four hundred records
// with T and U rows of two items (ordfit_job_test.cpp's binary mixture):
// 1090.7706740162 (tests/fit/refs/ordfit_layout_refs.R, mvtnorm); T' | U'
// was read as rows, 1108.335.
TEST_F(ShapePassJobTest, ThresholdsOfModelsAsColumnsSideBySideAreRefused) {
  const std::string columns =
      "Two binary items, each model's thresholds a column\n"
      " Data NGroups=1 NInputvars=2 NObservations=8 NModels=2\n Ordinal\n"
      "0 0\n0 0\n0 1\n1 0\n1 1\n1 1\n1 1\n0 1\nEnd\n"
      " Begin Matrices;\n  I ID 2 2\n  T FU 2 1\n  U FU 2 1\n  W FU 2 1\n End Matrices;\n"
      " Matrix T -1 0.5\n Matrix U 0.8 -0.3\n Matrix W 0.5 0.5\n Covariance I _ I /\n Thresholds ";
  std::string rows =
      "Two binary items, each model's thresholds a row\n"
      " Data NGroups=1 NInputvars=2 NObservations=400 NModels=2\n Ordinal\n";
  for (const auto& [pattern, n] : {std::pair{"0 0", 120}, {"0 1", 60}, {"1 0", 70}, {"1 1", 150}})
    for (int k = 0; k < n; ++k) rows += std::string(pattern) + "\n";
  rows +=
      "End\n Begin Matrices;\n  R ST 2 2\n  S ST 2 2\n  T FU 1 2\n  U FU 1 2\n  W FU 2 1\n"
      " End Matrices;\n Matrix R 0.5\n Matrix S -0.2\n Matrix T -0.4 0.1\n Matrix U 0.2 0.6\n"
      " Matrix W 0.7 0.3\n Covariance R _ S /\n Thresholds ";
  struct Case {
    const char* what;
    std::string script;
    double F;  // reference; < 0: refused
  };
  const std::string end = " /\n Weights W /\nEnd\n";
  const Case cases[] = {
      {"columns side by side", columns + "T | U" + end, -1.0},
      {"the columns as rows", columns + "T' _ U'" + end, 23.60823},
      {"rows side by side in one row", rows + "T | U" + end, 1090.7706740162},
      {"rows transposed side by side", rows + "T' | U'" + end, -1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string out = run_script(c.script);
    if (c.F < 0.0) {
      EXPECT_NE(out.find(" Rows and columns of the result of the formula: 2 by 2\n"
                         " The Threshold formula puts columns side by side (T | U), which would be\n"),
                std::string::npos)
          << out;
      EXPECT_NE(out.find("error code is   61"), std::string::npos) << out;
      continue;
    }
    ASSERT_EQ(out.find("error code"), std::string::npos) << out;
    EXPECT_TRUE(qv::testing_support::near_ref(FITRES.F, c.F, 1e-6, 1e-6)) << FITRES.F;
  }
}

}  // namespace
}  // namespace qv::fit
