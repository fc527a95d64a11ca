// Fits whose best value lies on the edge of the model, run as whole jobs:
// thresholds that meet over an empty category, a correlation of +-1, an
// implied correlation matrix that becomes singular.  Outside the edge the
// fit functions have no value (thresholds out of order, an expected
// correlation matrix that is not positive definite), so the search
// approaches the edge from inside; a difference step that would leave it is
// taken on the other side, and the search goes on along the edge to the
// least value (or as near the supremum as the domain allows).
//
// The least value of each case is the saturated one, -2 sum n ln(n / N)
// over the filled cells (chi-squared 0 for a table), a closed form that the
// model reaches only in the limit, or, for a table whose collapsed form
// keeps a degree of freedom, R's optim from four starts;
// tests/fit/refs/edge_refs.R computes each and checks the closed forms
// against the model's likelihood (mvtnorm) on or just inside the edge
// (output edge_refs.txt).  Before, these fits ended beyond the edge with
// values below the least possible one (0.000 for 6.730, chi-squared -118.4
// and -138.6) or stopped on it with "CODE GREEN"; then stopped against it
// with result code -1 or 1 far above the least value (22.148 for 21.778,
// 292.350 for 256.833, 193.669 for 121.513).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "fit/newtchk.hpp"
#include "fit/objcel.hpp"
#include "fit/tablefit.hpp"
#include "jobbase/tabnames.hpp"
#include "jobctl/job_fixture.hpp"
#include "job_values.hpp"

namespace qv::fit {
namespace {

using jobctl::testing_support::JobTest;
namespace gcol = jobbase::gcol;

using job_values::repeated_records;

std::string one_item(const char* start) {
  return "One ordinal item, its middle category empty\n Data NGroups=1 NInputvars=1 NObservations=5\n Ordinal\n" +
         repeated_records({{"0", 2}, {"2", 3}}) +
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
         repeated_records({{"0 0", 20}, {"1 0", 46}, {"1 1", 61}}) +
         "End\n Begin Matrices;\n  R ST 2 2 Free\n  T FU 1 2 Free\n End Matrices;\n Start " + r +
         " R 2 1\n Start " + t + " T 1 1 T 1 2\n Covariance R /\n Thresholds T /\nEnd\n";
}
std::string staircase() {
  return "Staircase table of two ordinal items\n Data NGroups=1 NInputvars=2 NObservations=97\n Ordinal\n" +
         repeated_records({{"0 0", 82}, {"1 0", 4}, {"1 1", 1}, {"2 1", 5}, {"2 2", 5}}) +
         "End\n Begin Matrices;\n  R ST 2 2 Free\n  T FU 2 2 Free\n End Matrices;\n Start 0.4 R 2 1\n"
         " Start -.5 T 1 1 T 1 2\n Start .6 T 2 1 T 2 2\n Covariance R /\n Thresholds T /\nEnd\n";
}
std::string one_factor() {
  return "One factor, three binary items, the first two always equal\n"
         " Data NGroups=1 NInputvars=3 NObservations=195\n Ordinal\n" +
         repeated_records({{"0 0 0", 60}, {"0 0 1", 35}, {"1 1 0", 30}, {"1 1 1", 70}}) +
         "End\n Begin Matrices;\n  L FU 3 1 Free\n  I ID 3 3\n  T FU 1 3 Free\n End Matrices;\n"
         " Start .5 L 1 1 L 2 1 L 3 1\n Covariance L*L' + I - \\v2d(\\d2v(L*L')) /\n Thresholds T /\nEnd\n";
}

std::string four_categories() {
  return "One ordinal item, category 2 of 0..3 empty\n Data NGroups=1 NInputvars=1 NObservations=10\n Ordinal\n" +
         repeated_records({{"0", 4}, {"1", 3}, {"3", 3}}) +
         "End\n Begin Matrices;\n  R ID 1 1\n  T FU 3 1 Free\n End Matrices;\n Matrix T -0.5 0 0.5\n"
         " Covariance R /\n Thresholds T /\nEnd\n";
}
std::string table33() {
  return "Contingency table 3 x 3, middle row empty\n Data NGroups=1 NInputvars=2 NObservations=100\n"
         " CTable 3 3\n  30 10 5\n   0  0 0\n  10 15 30\n Begin Matrices;\n  T FU 2 2 Free\n  R ST 2 2 Free\n"
         " End Matrices;\n Matrix T -0.5 0.5 -0.5 0.5\n Start 0.3 R 2 1\n Thresholds T /\n Covariance R /\nEnd\n";
}

// How the model is kept inside the edge at the end.
enum class Inside { Thresholds, Correlation, Factor };

struct Case {
  const char* name;
  std::string script;
  double least;  // edge_refs.txt
  Inside inside;
  const char* order;  // a letter and two elements of it, one variable's thresholds in order ("" none)
  double tol = 1e-3;  // the report prints F to three decimals
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Every case ends within tol of its least value (the supremum, for the
// edges that the model reaches only in the limit), and never below it.
constexpr double kTol = 1e-3;

const Case kCases[] = {
    // -2 ln L; least at t1 = t2 = qnorm(0.4).
    {"OneItemEmptyCategory", one_item("-0.5 0.5"), 6.730116670, Inside::Thresholds, "T12"},
    {"OneItemEmptyCategoryNearStart", one_item("-0.3 -0.2"), 6.730116670, Inside::Thresholds, "T12"},
    // -2 ln L; least at t1 = qnorm(0.4), t2 = t3 = qnorm(0.7).
    {"OneItemFourCategoriesOneEmpty", four_categories(), 21.777999507, Inside::Thresholds, "T23"},
    // Chi-squared; least 0.
    {"TableMiddleRowEmpty", table("3 2", "  30 20\n   0  0\n  10 40\n", "  T FU 2 2\n",
                                     " Pattern T\n  1 1\n  1 0\n Matrix T -0.5 0.5 0 0\n"),
     0.0, Inside::Thresholds, "T12"},
    // Chi-squared; least 0.008704071 (R's optim from four starts).
    {"TableThreeByThreeMiddleRowEmpty", table33(), 0.008704071, Inside::Thresholds, "T12"},
    // Chi-squared; least 0 at r = -1, approached slowly: at r = -1 + 1e-9
    // the model still gives 0.002847 (edge_refs.txt) and at r = -1 + 1e-7
    // 0.028473 (closed form at thresholds 0: -200 ln(1/2 - asin(r) / pi)),
    // so the search, whose steps in r cannot go below a few 1e-8, ends
    // within 3e-2 (0.019 at r = -1 + 4.6e-8 with the cells' rectangles
    // exact, 0.008 with the six-digit grid of cumulative values before).
    {"TableOffDiagonal", table("2 2", "   0 50\n  50  0\n", "  T FU 2 1 Free\n", ""), 0.0, Inside::Correlation, "",
     3e-2},
    // -2 ln L of records.
    {"TwoBinaryItems", two_binary("-0.5", "1.5"), 256.832609112, Inside::Correlation, ""},
    {"TwoBinaryItemsOtherStart", two_binary("0.5", "0"), 256.832609112, Inside::Correlation, ""},
    {"Staircase", staircase(), 121.512860141, Inside::Correlation, ""},
};

class EdgeFit : public JobTest, public ::testing::WithParamInterface<Case> {};

TEST_P(EdgeFit, ReachesItsLeastValueFromInsideTheModel) {
  const Case& c = GetParam();
  const std::string out = run_jobs(c.script);
  const double F = col(gcol::kFitValue);
  EXPECT_GE(F, c.least - kTol);
  EXPECT_NEAR(F, c.least, c.tol);
  // One variable's thresholds in order: c.order = "Tab", elements a and b
  // of T in storage order; thresholds that meet may stand a few rounding
  // errors apart in either order, which the fit counts as equal.
  if (c.order[0] != '\0') {
    const double a = val(c.order[0], c.order[1] - '0'), b = val(c.order[0], c.order[2] - '0');
    EXPECT_LE(a, b + 16.0 * 2.220446049250313e-16 * std::max({1.0, std::fabs(a), std::fabs(b)}));
  }
  if (c.inside == Inside::Correlation) { EXPECT_LT(std::fabs(val('R', 1)), 1.0); }
  // The search moved: the report never claims that the estimates are the
  // start values.
  EXPECT_EQ(out.find("cannot be computed for these parameter estimates"), std::string::npos);
  if (HasFailure()) ADD_FAILURE() << out;
}

INSTANTIATE_TEST_SUITE_P(Edge, EdgeFit, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The check of the claimed minimum at the edge: the table whose counts lie
// off the diagonal ends against the correlation's edge, where the fit still
// falls (towards chi-squared 0 at r = -1, edge_refs.txt).  The pair of
// parameters that meet the edge curves downward already (their 2 x 2 part of
// the Hessian has a negative eigenvalue), so the check says so without the
// rest of the Hessian: the report's edge lines, the same as with the whole
// Hessian (the golden fit_table_edge_correlation_qvt).
TEST_F(JobTest, AtTheEdgeAPairThatCurvesDownwardIsTheCheckVerdict) {
  const std::string out = run_jobs(table("2 2", "   0 50\n  50  0\n", "  T FU 2 1 Free\n", ""));
  EXPECT_NEAR(col(gcol::kFitValue), 0.0, 3e-2);
  EXPECT_TRUE(NEWTCHK.ATEDGE);
  EXPECT_TRUE(NEWTCHK.NOTPD);
  EXPECT_FALSE(NEWTCHK.HESSIAN);
  EXPECT_FALSE(NEWTCHK.FAILED);
  EXPECT_NE(out.find("value, where it still falls: its least value lies on that edge."), std::string::npos) << out;
  EXPECT_EQ(out.find("CODE GREEN"), std::string::npos) << out;
}

// A singular implied correlation matrix is a curved edge: from the start
// below the search stays inside (every implied matrix positive definite)
// and stops short of the supremum 517.413 (edge_refs.txt), though no
// farther than 536.5, the band the search keeps to from the starts measured
// (optim/README.md, fit/README.md); the report says that it may not have
// succeeded and prints no "CODE GREEN".
TEST_F(JobTest, OneFactorStopsShortOfASingularImpliedMatrixAndSaysSo) {
  const std::string out = run_jobs(one_factor());
  const double F = col(gcol::kFitValue);
  EXPECT_GE(F, 517.412939282 - kTol);
  EXPECT_LE(F, 536.5);
  const double l1 = val('L', 1), l2 = val('L', 2), l3 = val('L', 3);
  const double a = l1 * l2, b = l1 * l3, d = l2 * l3;
  EXPECT_GT(1.0 - a * a, 0.0);
  EXPECT_GT(1.0 - a * a - b * b - d * d + 2.0 * a * b * d, 0.0);
  EXPECT_NE(out.find("Minimization may not be successful.  See above"), std::string::npos) << out;
  EXPECT_EQ(out.find("CODE GREEN"), std::string::npos) << out;
}

}  // namespace
}  // namespace qv::fit
