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

}  // namespace
}  // namespace qv::fit
