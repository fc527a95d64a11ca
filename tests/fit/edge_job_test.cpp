// Fits whose best value lies on the edge of the model, run as whole jobs:
// thresholds that meet over an empty category, a correlation of +-1, an
// implied correlation matrix that becomes singular.  Outside the edge the
// fit functions have no value (thresholds out of order, an expected
// correlation matrix that is not positive definite), so the search
// approaches the edge from inside.  It may stop on it short of the least
// value; then the report says so and prints no "CODE GREEN".
//
// The least value of each case is the saturated one, -2 sum n ln(n / N)
// over the filled cells (chi-squared 0 for a table), a closed form that the
// model reaches only in the limit; tests/fit/refs/edge_refs.R computes each
// and checks it against the model's likelihood (mvtnorm) just inside the
// edge (output edge_refs.txt).  Before, these fits ended beyond the edge
// with values below the least possible one (0.000 for 6.730, chi-squared
// -118.4 and -138.6) or stopped on it with "CODE GREEN".
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "fit/objcel.hpp"
#include "fit/tablefit.hpp"
#include "jobbase/tabnames.hpp"
#include "jobctl/job_fixture.hpp"

namespace qv::fit {
namespace {

using jobctl::testing_support::JobTest;
namespace gcol = jobbase::gcol;

// Records "a b ..." repeated: {text, count}.
std::string records(const std::vector<std::pair<const char*, int>>& pats) {
  std::string s;
  for (const auto& [text, n] : pats)
    for (int k = 0; k < n; ++k) s += std::string(text) + "\n";
  return s;
}

std::string one_item(const char* start) {
  return "One ordinal item, its middle category empty\n Data NGroups=1 NInputvars=1 NObservations=5\n Ordinal\n" +
         records({{"0", 2}, {"2", 3}}) +
         "End\n Begin Matrices;\n  R ID 1 1\n  T FU 2 1 Free\n End Matrices;\n Matrix T " + start +
         "\n Covariance R /\n Thresholds T /\nEnd\n";
}
std::string table(const char* size, const char* counts, const char* thresholds, const char* statements) {
  return std::string("Contingency table\n Data NGroups=1 NInputvars=2 NObservations=100\n CTable ") + size + "\n" +
         counts + " Begin Matrices;\n" + thresholds + "  R ST 2 2 Free\n End Matrices;\n" + statements +
         " Start 0.3 R 2 1\n Thresholds T /\n Covariance R /\nEnd\n";
}
std::string two_binary(const char* r, const char* t) {
  return "Two binary items, one cell empty\n Data NGroups=1 NInputvars=2 NObservations=127\n Ordinal\n" +
         records({{"0 0", 20}, {"1 0", 46}, {"1 1", 61}}) +
         "End\n Begin Matrices;\n  R ST 2 2 Free\n  T FU 1 2 Free\n End Matrices;\n Start " + r +
         " R 2 1\n Start " + t + " T 1 1 T 1 2\n Covariance R /\n Thresholds T /\nEnd\n";
}
std::string staircase() {
  return "Staircase table of two ordinal items\n Data NGroups=1 NInputvars=2 NObservations=97\n Ordinal\n" +
         records({{"0 0", 82}, {"1 0", 4}, {"1 1", 1}, {"2 1", 5}, {"2 2", 5}}) +
         "End\n Begin Matrices;\n  R ST 2 2 Free\n  T FU 2 2 Free\n End Matrices;\n Start 0.4 R 2 1\n"
         " Start -.5 T 1 1 T 1 2\n Start .6 T 2 1 T 2 2\n Covariance R /\n Thresholds T /\nEnd\n";
}
std::string one_factor() {
  return "One factor, three binary items, the first two always equal\n"
         " Data NGroups=1 NInputvars=3 NObservations=195\n Ordinal\n" +
         records({{"0 0 0", 60}, {"0 0 1", 35}, {"1 1 0", 30}, {"1 1 1", 70}}) +
         "End\n Begin Matrices;\n  L FU 3 1 Free\n  I ID 3 3\n  T FU 1 3 Free\n End Matrices;\n"
         " Start .5 L 1 1 L 2 1 L 3 1\n Covariance L*L' + I - \\v2d(\\d2v(L*L')) /\n Thresholds T /\nEnd\n";
}

// How the model is kept inside the edge at the end.
enum class Inside { Thresholds, Correlation, Factor };

struct Case {
  const char* name;
  std::string script;
  double least;  // edge_refs.txt
  bool reaches;  // from this start the search reaches the least value (to 1e-3)
  Inside inside;
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

const Case kCases[] = {
    // -2 ln L; least at t1 = t2 = qnorm(0.4).
    {"OneItemEmptyCategory", one_item("-0.5 0.5"), 6.730116670, false, Inside::Thresholds},
    {"OneItemEmptyCategoryNearStart", one_item("-0.3 -0.2"), 6.730116670, true, Inside::Thresholds},
    // Chi-squared; least 0.
    {"TableMiddleRowEmpty", table("3 2", "  30 20\n   0  0\n  10 40\n", "  T FU 2 2\n",
                                     " Pattern T\n  1 1\n  1 0\n Matrix T -0.5 0.5 0 0\n"),
     0.0,
     false, Inside::Thresholds},
    {"TableOffDiagonal", table("2 2", "   0 50\n  50  0\n", "  T FU 2 1 Free\n", ""), 0.0, false, Inside::Correlation},
    // -2 ln L of records.
    {"TwoBinaryItems", two_binary("-0.5", "1.5"), 256.832609112, false, Inside::Correlation},
    {"TwoBinaryItemsOtherStart", two_binary("0.5", "0"), 256.832609112, true, Inside::Correlation},
    {"Staircase", staircase(), 121.512860141, false, Inside::Correlation},
    {"OneFactorSingular", one_factor(), 517.412939282, false, Inside::Factor},
};

class EdgeFit : public JobTest, public ::testing::WithParamInterface<Case> {};

TEST_P(EdgeFit, StaysInsideTheModelAndNeverBelowItsLeastValue) {
  const Case& c = GetParam();
  const std::string out = run_jobs(c.script);
  const double F = col(gcol::kFitValue);
  EXPECT_GE(F, c.least - 1e-3);
  if (c.reaches) EXPECT_NEAR(F, c.least, 1e-3);
  switch (c.inside) {
    case Inside::Thresholds: {
      // The table's row thresholds or the item's thresholds: the first
      // column of T, in order.
      EXPECT_LE(val('T', 1), val('T', 2));
      break;
    }
    case Inside::Correlation:
      EXPECT_LT(std::fabs(val('R', 1)), 1.0);
      break;
    case Inside::Factor: {
      // The implied correlations l_i l_j: a positive-definite matrix.
      const double l1 = val('L', 1), l2 = val('L', 2), l3 = val('L', 3);
      const double a = l1 * l2, b = l1 * l3, d = l2 * l3;
      EXPECT_GT(1.0 - a * a, 0.0);
      EXPECT_GT(1.0 - a * a - b * b - d * d + 2.0 * a * b * d, 0.0);
      break;
    }
  }
  // A search that stopped against the edge says so; none of these ends
  // with a clean optimum that earns "CODE GREEN" unless it reached the
  // least value from inside without touching the edge at its end.
  if (!c.reaches || out.find("could not be computed") != std::string::npos)
    EXPECT_EQ(out.find("CODE GREEN"), std::string::npos) << out;
  if (HasFailure()) ADD_FAILURE() << out;
}

INSTANTIATE_TEST_SUITE_P(Edge, EdgeFit, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qv::fit
