// The shape passes of the formula machine (the compiler's trial and the main
// program's shape-only evaluation) skip the values of some functions.  What
// they skipped, and everything computed from it, must never stop the run on
// a value error: each formula below stopped one of the passes (the error
// named beside it) where its evaluation with values is sound.
//
// References: closed forms, with python3's math module for the numbers
// (outside the project):
//   PCHI of (x, df) with x <= 0 is 1 exactly; PCHI(800, 1) = erfc(20), about
//   5.4e-176, whose exponential is 1 in double precision;
//   MNOR of N(0, 0.25) below 0 and MULN of N(0, 1) below 0 are 1/2;
//   PDFNOR of x = mean = 0, variance 1 is 1/sqrt(2 pi) = 0.3989422804014327;
//   MOMNOR of N(0, 1) above 0: E[X^2 | X > 0] = 1, E[X | X > 0] = sqrt(2/pi);
//   sqrt(0.5) = 0.7071067811865476, sqrt(0.2) = 0.4472135954999579,
//   sqrt(0.5 - 1/sqrt(2 pi)) = 0.3178957684502379,
//   sqrt(sqrt(2/pi) - 0.5) = 0.5457880181928377.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "formula_fixture.hpp"

namespace qv::algebra {
namespace {

using testing_support::expect_mat;
using testing_support::FormulaTest;
using testing_support::Mat;

class ShapePassTest : public FormulaTest {
 protected:
  void SetUp() override {
    FormulaTest::SetUp();
    add('X', 9, 1, 2, {0, 1});
    add('W', 9, 1, 2, {800, 1});
    add('V', 9, 1, 1, {0});
    add('H', 9, 1, 1, {0.5});
    add('K', 9, 1, 1, {0.75});
    add('G', 9, 1, 1, {0.3});
    add('P', 9, 4, 2, std::vector<double>(8, 0.0));
    add('A', 9, 3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9});
    add('B', 9, 1, 1, {5});
    add('M', 9, 5, 1, {0.25, 0, 0, 0, 0});  // MNOR: variance, mean, upper, lower, upper only
    add('U', 9, 4, 1, {1, 0, 0, 1});        // MULN: correlation, upper, lower, upper only
    add('D', 9, 3, 1, {1, 0, 0});           // PDFNOR: variance, x, mean
    add('T', 9, 5, 1, {1, 0, 0, 1, 64});    // MOMNOR: above 0, 64 points
    add('J', 9, 2, 1, {0.5, 0.5});
  }
  void TearDown() override {
    FMFLAG.TRIAL = false;
    FMFLAG.SHAPE = false;
    FormulaTest::TearDown();
  }
};

struct Case {
  const char* formula;
  const char* stopped;  // what stopped a shape pass before the mend
  int r, c;
  std::vector<double> values;
  double tol;  // relative
};

const std::vector<Case>& cases() {
  static const std::vector<Case> table = {
      {"\\PCHI(X)^V", "error 152, zero to the power zero", 1, 1, {1}, 1e-15},
      {"V^\\PCHI(X)", "error 152, zero to the power zero", 1, 1, {0}, 1e-15},
      {"\\SQRT(\\PCHI(X)-H)", "error 107, root of a negative number", 1, 1, {0.7071067811865476}, 1e-14},
      {"((\\PCHI(X)|V)_(H|H))~", "error 43, singular matrix", 2, 2, {1, 0, -1, 2}, 1e-14},
      {"\\PART(A,\\PCHI(P))", "error 188, partition outside the matrix", 1, 1, {1}, 1e-15},
      {"\\SORTC(\\PCHI(X)_B)", "library stop, ranks not a permutation", 1, 1, {5}, 1e-15},
      {"\\SORTR(\\PCHI(X)|B)", "library stop, ranks not a permutation", 1, 1, {5}, 1e-15},
      {"\\STND(\\PCHI(X))", "a message about a zero diagonal", 1, 1, {1}, 1e-15},
      {"\\EVAL(\\EXP(\\PCHI(W)))", "none seen; guards the library's failure on infinities", 1, 1, {1}, 1e-15},
      {"\\SQRT(\\MNOR(M)-G)", "error 107, root of a negative number", 1, 1, {0.4472135954999579}, 1e-12},
      {"\\SQRT(K-\\MULN(U))", "error 107, root of a negative number", 1, 1, {0.5}, 1e-12},
      {"\\SQRT(H-\\PDFNOR(D))", "error 107, root of a negative number", 1, 1, {0.3178957684502379}, 1e-14},
      {"\\SQRT(\\MOMNOR(T)-J)", "error 107, root of a negative number", 2, 1,
       {0.7071067811865476, 0.5457880181928377}, 1e-5},
  };
  return table;
}

// Under each shape pass the formula gives its shape, writes nothing and
// stops nothing; evaluated with values it gives the closed form.
TEST_F(ShapePassTest, SkippedValuesNeverStopAShapePass) {
  for (const Case& k : cases()) {
    SCOPED_TRACE(std::string(k.formula) + " (stopped before: " + k.stopped + ")");
    for (bool* flag : {&FMFLAG.TRIAL, &FMFLAG.SHAPE}) {
      // In a child, so that a stop fails the row and the table goes on.
      EXPECT_EXIT(
          {
            *flag = true;
            Mat m;
            const std::string out = jobbase::testing_support::capture([&] { m = eval(k.formula); });
            const bool ok = m.r == k.r && m.c == k.c && out.empty();
            if (!ok) std::fprintf(stderr, "shape %d x %d, report:\n%s", m.r, m.c, out.c_str());
            std::exit(ok ? 0 : 2);
          },
          ::testing::ExitedWithCode(0), "");
    }
    const Mat m = eval(k.formula);
    ASSERT_EQ(m.v.size(), k.values.size());
    EXPECT_EQ(m.r, k.r);
    EXPECT_EQ(m.c, k.c);
    for (std::size_t i = 0; i < k.values.size(); ++i)
      EXPECT_NEAR(m.v[i], k.values[i], k.tol * std::max(1.0, std::fabs(k.values[i]))) << "element " << i;
  }
}

// What a shape pass did compute is still checked: a value error of the
// matrices' own values stops it, as it stops the evaluation with values.
TEST_F(ShapePassTest, ComputedValuesStillStopTheShapeOnlyPass) {
  add('Q', 9, 4, 1, {0, 0, 0, 0});
  FMFLAG.SHAPE = true;
  EXPECT_QV_ERROR(eval("V^V"), 152);
  EXPECT_QV_ERROR(eval("\\SQRT(V-H)"), 107);
  EXPECT_QV_ERROR(eval("\\PART(A,Q)"), 188);
  // Beside a skipped value: the power of PCHI's result is skipped, the root
  // of V - H is not.
  EXPECT_QV_ERROR(eval("(\\PCHI(X)^V)|\\SQRT(V-H)"), 107);
}

// The operators keep the order of the translator: % binds as * and @ do,
// from left to right (8 % 2 * 4 = 16, 8 % (2 * 4) = 1).
TEST_F(ShapePassTest, DivisionBindsAsTheProductsFromLeftToRight) {
  add('E', 9, 1, 1, {8});
  add('F', 9, 1, 1, {2});
  add('C', 9, 1, 1, {4});
  expect_mat(eval("E%F*C"), 1, 1, {16}, "E%F*C");
  expect_mat(eval("E%(F*C)"), 1, 1, {1}, "E%(F*C)");
  expect_mat(eval("E*F%C"), 1, 1, {4}, "E*F%C");
  expect_mat(eval("E%F@C"), 1, 1, {16}, "E%F@C");
  expect_mat(eval("E@F%C"), 1, 1, {4}, "E@F%C");
}

}  // namespace
}  // namespace qv::algebra
