// Thresholds of an ordinal variable with an empty category, run as whole
// jobs.  The records have a value only where the thresholds are in order,
// and the least value lies where that order is tight: the two thresholds
// around an empty middle category meet; a threshold below an empty lowest
// category (above an empty highest one) enters the likelihood only through
// its neighbour, and both go to -infinity (+infinity) together.  The fit
// set-up gives the order of such a variable's free thresholds to the
// optimizer as linear rows, which it keeps exactly.
//
// Before, one item coded 0..3 with nobody in 0 and 1 (ord_low_empty.qv of
// the project's cases) ended at 661.164 with result code 0: the lowest
// threshold never moved, and the next one stopped against it.
//
// References: tests/fit/refs/threshold_order_refs.R (output beside it): the
// saturated multinomial over the categories used, -2 sum n_k ln(n_k / N),
// which the model reaches on the edge or in the limit, confirmed by R's
// optim on ordered thresholds from three starts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "fit/fitdrv.hpp"
#include "fit/fitsetup.hpp"
#include "fit/throrder.hpp"
#include "jobbase/tabnames.hpp"
#include "jobctl/job_fixture.hpp"
#include "job_values.hpp"

namespace qv::fit {
namespace {

using jobctl::testing_support::JobTest;
namespace gcol = jobbase::gcol;

using job_values::repeated_records;

// One item with K free thresholds started at start (K values).
std::string one_item(const std::string& recs, int K, const char* start) {
  int N = 0;
  for (char c : recs) N += c == '\n' ? 1 : 0;
  return "One ordinal item with an empty category\n Data NGroups=1 NInputvars=1 NObservations=" +
         std::to_string(N) + "\n Ordinal\n" + recs + "End\n Begin Matrices;\n  I ID 1 1\n  T FU " +
         std::to_string(K) + " 1 Free\n End Matrices;\n Matrix T " + start +
         "\n Covariance I /\n Thresholds T /\nEnd\n";
}

// Thresholds a and b in order: b not below a by more than the rounding the
// fit allows thresholds that meet (16 units of the larger magnitude, at
// least of 1).
bool in_order(double a, double b) {
  return b >= a - 16.0 * 2.220446049250313e-16 * std::max({1.0, std::fabs(a), std::fabs(b)});
}

struct Case {
  const char* name;
  std::string script;
  int K;         // thresholds
  double least;  // threshold_order_refs.txt
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

const Case kCases[] = {
    // ord_low_empty.qv: categories 0 and 1 empty, thresholds started close
    // together.
    {"LowestTwoEmpty", one_item(repeated_records({{"2", 181}, {"3", 70}}), 3, "0.0395 0.0895 0.1395"), 3,
     297.132116239},
    {"LowestEmpty", one_item(repeated_records({{"1", 45}, {"2", 55}}), 2, "-0.5 0.5"), 2, 137.627762743},
    {"MiddleEmpty", one_item(repeated_records({{"0", 30}, {"1", 40}, {"3", 50}, {"4", 20}}), 4, "-1 -0.3 0.3 1"), 4,
     373.446087617},
    // Codes 2 and 3 unused below the highest, 4: three thresholds meet.
    {"UpperTwoEmpty", one_item(repeated_records({{"0", 60}, {"1", 90}, {"4", 30}}), 4, "-0.5 0 0.5 1"), 4,
     364.105535295},
};

// -2 ln L within 1e-3 of the supremum (the report prints three decimals),
// never below it; the thresholds in order; the search moved and claimed no
// start values as estimates.
class EmptyCategory : public JobTest, public ::testing::WithParamInterface<Case> {};

TEST_P(EmptyCategory, ReachesTheSaturatedValueWithItsThresholdsInOrder) {
  const Case& c = GetParam();
  const std::string out = run_jobs(c.script);
  const double F = col(gcol::kFitValue);
  EXPECT_GE(F, c.least - 1e-3);
  EXPECT_NEAR(F, c.least, 1e-3);
  for (int k = 1; k < c.K; ++k) EXPECT_TRUE(in_order(val('T', k), val('T', k + 1))) << k;
  EXPECT_GE(FITARR.NCLIN, 1);
  EXPECT_EQ(out.find("cannot be computed for these parameter estimates"), std::string::npos);
  if (HasFailure()) ADD_FAILURE() << out;
}

INSTANTIATE_TEST_SUITE_P(Order, EmptyCategory, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The rows the set-up gives the optimizer.  Each case is one item's records
// and thresholds; the rows are read back from ALIN (by columns, LDA rows)
// and the bounds after the N variables.  x(u) - x(l) >= b is written
// {l, u, b}, 0 for a fixed threshold.
struct RowCase {
  const char* name;
  std::string script;
  std::vector<OrderRow> rows;
  bool no_value_at_start = false;  // the fit stops at its start values
};
void PrintTo(const RowCase& c, std::ostream* os) { *os << c.name; }

std::string item_with(const std::string& recs, const char* matrices, const char* statements) {
  int N = 0;
  for (char c : recs) N += c == '\n' ? 1 : 0;
  return "One ordinal item\n Data NGroups=1 NInputvars=1 NObservations=" + std::to_string(N) + "\n Ordinal\n" +
         recs + "End\n Begin Matrices;\n  I ID 1 1\n" + matrices + " End Matrices;\n" + statements +
         " Covariance I /\n Thresholds T /\nEnd\n";
}

const RowCase kRowCases[] = {
    // Categories 0 and 1 empty: every pair of the variable.
    {"EveryPairOfAVariableWithAnEmptyCategory",
     item_with(repeated_records({{"2", 5}, {"3", 2}}), "  T FU 3 1 Free\n", " Matrix T -1 0 1\n"),
     {{1, 2, 0.0}, {2, 3, 0.0}}},
    // Every category used: no row, the fit as before.
    {"NoRowWithoutAnEmptyCategory",
     item_with(repeated_records({{"0", 3}, {"1", 4}, {"2", 3}}), "  T FU 2 1 Free\n", " Matrix T -1 1\n"), {}},
    // A fixed threshold's value moves into the bound: x2 - (-1.5) >= 0.
    {"AFixedNeighbourMovesIntoTheBound",
     item_with(repeated_records({{"1", 4}, {"3", 3}}), "  T FU 3 1\n", " Matrix T -1.5 0 1\n Free T 2 1 T 3 1\n"),
     {{0, 1, -1.5}, {1, 2, 0.0}}},
    // Transposed: T' is 3 x 1, the item's thresholds in T's only row.
    {"ATransposedMatrix",
     "One ordinal item\n Data NGroups=1 NInputvars=1 NObservations=4\n Ordinal\n0\n0\n2\n3\nEnd\n"
     " Begin Matrices;\n  I ID 1 1\n  T FU 1 3 Free\n End Matrices;\n Matrix T -1 0 1\n"
     " Covariance I /\n Thresholds T' /\nEnd\n",
     {{1, 2, 0.0}, {2, 3, 0.0}}},
    // Started out of order (T2 above T3): that row is left out, and the fit
    // has no value at its start, as before.
    {"ARowTheStartValuesBreakIsLeftOut",
     item_with(repeated_records({{"0", 3}, {"3", 4}}), "  T FU 3 1 Free\n", " Matrix T -1 1 0.5\n"),
     {{1, 2, 0.0}}, true},
};

class OrderRows : public JobTest, public ::testing::WithParamInterface<RowCase> {};

TEST_P(OrderRows, GivesTheOptimizerOneRowPerPairItNeeds) {
  const RowCase& c = GetParam();
  const std::string out = run_jobs(c.script);
  const Fitarr& f = FITARR;
  ASSERT_EQ(f.NCLIN, static_cast<int>(c.rows.size())) << out;
  EXPECT_EQ(f.LDA, std::max(1, f.NCLIN));
  EXPECT_EQ(f.NCTOTL, f.N + f.NCLIN + f.NNLCON);
  auto x = X();
  for (int r = 1; r <= f.NCLIN; ++r) {
    const OrderRow& w = c.rows[static_cast<std::size_t>(r - 1)];
    for (int j = 1; j <= f.N; ++j) {
      const double want = j == w.upper ? 1.0 : j == w.lower ? -1.0 : 0.0;
      EXPECT_EQ(x(f.ALIN + (j - 1) * f.LDA + r - 1), want) << "row " << r << " column " << j;
    }
    EXPECT_EQ(x(f.BLOW + f.N + r - 1), w.bound) << r;
    EXPECT_GE(x(f.BUPP + f.N + r - 1), 1.0e15) << r;
  }
  EXPECT_EQ(out.find("cannot be computed for these parameter estimates") != std::string::npos, c.no_value_at_start)
      << out;
}

INSTANTIATE_TEST_SUITE_P(Order, OrderRows, ::testing::ValuesIn(kRowCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A constraint group's rows follow the order rows: the equality K T = 0 is
// row N + NCLIN + 1 with bounds [0, 0], the order rows keep theirs.
TEST_F(JobTest, ConstraintRowsFollowTheOrderRows) {
  const std::string script =
      "One ordinal item, categories 0 and 1 empty\n Data NGroups=2 NInputvars=1 NObservations=7\n Ordinal\n" +
      repeated_records({{"2", 5}, {"3", 2}}) +
      "End\n Begin Matrices;\n  I ID 1 1\n  T FU 3 1 Free\n End Matrices;\n Matrix T -1 0 1\n"
      " Covariance I /\n Thresholds T /\nEnd\n"
      "The third threshold at 0.5\n Constraint\n Begin Matrices = Group 1;\n  K FU 1 3\n  H FU 1 1\n"
      " End Matrices;\n Matrix K 0 0 1\n Matrix H 0.5\n Constraint K*T - H;\nEnd\n";
  const std::string out = run_jobs(script);
  const Fitarr& f = FITARR;
  ASSERT_EQ(f.NCLIN, 2) << out;
  ASSERT_EQ(f.NNLCON, 1) << out;
  auto x = X();
  for (int r = 1; r <= 2; ++r) {
    EXPECT_EQ(x(f.BLOW + f.N + r - 1), 0.0);
    EXPECT_GE(x(f.BUPP + f.N + r - 1), 1.0e15);
  }
  EXPECT_EQ(x(f.BLOW + f.N + 2), 0.0);
  EXPECT_EQ(x(f.BUPP + f.N + 2), 0.0);
  // The constraint holds at the estimates: T3 = 0.5; the two thresholds
  // below the records meet at or below it.
  EXPECT_NEAR(val('T', 3), 0.5, 1e-5) << out;
  EXPECT_TRUE(in_order(val('T', 1), val('T', 2)));
  EXPECT_TRUE(in_order(val('T', 2), val('T', 3)));
}

// One factor for three ordinal items, the third of four codes with 1 unused
// (250 records drawn by refs/empty_factor_refs.R, as patterns and counts):
// the fit ends where the thresholds around the empty category meet, at the
// maximum of the same records with the third item recoded 0 to 2, which R
// finds from three starts (nlminb on mvtnorm box probabilities).
TEST_F(JobTest, OneFactorWithAnEmptyCategoryReachesTheRecodedMaximum) {
  const std::string recs =
      repeated_records({{"0 0 0", 28}, {"0 0 2", 15}, {"0 1 0", 10}, {"0 1 2", 28}, {"0 1 3", 5}, {"0 2 2", 3},
               {"1 0 0", 14}, {"1 0 2", 12}, {"1 0 3", 4},  {"1 1 0", 5},  {"1 1 2", 32}, {"1 1 3", 13},
               {"1 2 2", 20}, {"1 2 3", 11}, {"2 0 0", 1},  {"2 0 2", 2},  {"2 1 0", 4},  {"2 1 2", 11},
               {"2 1 3", 6},  {"2 2 2", 7},  {"2 2 3", 19}});
  const std::string script =
      "One factor, three ordinal items, code 1 of the third unused\n"
      " Data NGroups=1 NInputvars=3 NObservations=250\n Ordinal\n" +
      recs +
      "End\n Begin Matrices;\n  L FU 3 1 Free\n  I ID 3 3\n  T FU 3 3 Free\n End Matrices;\n"
      " Fix T 3 1 T 3 2\n Start .8 L 1 1 to L 3 1\n Start -.5 T 1 1 to T 1 3\n Start .8 T 2 1 T 2 2\n"
      " Start -.3 T 2 3\n Start .8 T 3 3\n Covariance L*L' + I /\n Thresholds T /\nEnd\n";
  const std::string out = run_jobs(script);
  const double F = col(gcol::kFitValue);
  EXPECT_NEAR(F, 1415.340310, 1e-3);  // empty_factor_refs.txt
  // T is stored by rows: item 3's thresholds are elements 3, 6 and 9.
  EXPECT_NEAR(val('T', 3), val('T', 6), 1e-12);
  EXPECT_LT(val('T', 6), val('T', 9));
  EXPECT_EQ(FITARR.NCLIN, 2);
  EXPECT_NE(FITDRVC.INFORM, 6);
  if (HasFailure()) ADD_FAILURE() << out;
}

}  // namespace
}  // namespace qv::fit
