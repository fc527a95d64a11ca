// Ordinal variables whose records stop below the rows of the thresholds, run
// as whole jobs.  Each variable's categories are counted from its own
// records: its highest code is its top category, open above.  Where the
// thresholds rows beyond it carry a free parameter or a value another
// variable uses, the model fitted is not the model as written, and the fit
// set-up warns; where the group's records reach none of the thresholds' top
// rows at all, the run stops with error 61 and says why.
//
// References: tests/fit/refs/shared_thresholds_refs.R (output beside it):
// 300 pairs of a three-category trait drawn from a fixed seed, the second
// member only in codes 0 and 1, thresholds equated for both members; the
// maximum of the bivariate probit likelihood of the 3 x 2 table (mvtnorm's
// TVPACK cells, nlminb and optim from three starts), with the second
// member's code 1 open above (what Qv fits) and between the two thresholds
// (the model as written, which Qv fits when HIstogram gives each variable
// two thresholds).
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "fit/topcat.hpp"
#include "jobbase/rdline.hpp"
#include "jobbase/tabnames.hpp"
#include "jobctl/job_fixture.hpp"
#include "jobctl/mainprog.hpp"
#include "job_values.hpp"

namespace qv::fit {
namespace {

using jobctl::testing_support::JobTest;
namespace gcol = jobbase::gcol;

// shared_thresholds_refs.txt: the pairs as patterns and counts.
const std::string kPairs = job_values::repeated_records(
    {{"0 0", 123}, {"0 1", 44}, {"1 0", 42}, {"1 1", 29}, {"2 0", 13}, {"2 1", 49}});

// The pairs with a correlation and thresholds equated for both members;
// extra: statements after the records (HIstogram).
std::string pairs_script(const std::string& extra = "") {
  return "Pairs of a three-category trait, thresholds equated for both members\n"
         " Data NGroups=1 NInputvars=2 NObservations=300\n Ordinal\n" +
         kPairs + "End\n" + extra +
         " Begin Matrices;\n  R ST 2 2 Free\n  T FU 2 2 Free\n End Matrices;\n"
         " Equate T 1 1 T 1 2\n Equate T 2 1 T 2 2\n"
         " Start .3 R 2 1\n Start .2 T 1 1 T 1 2\n Start 1 T 2 1 T 2 2\n"
         " Covariance R /\n Thresholds T /\nEnd\n";
}

const char kMember2[] =
    " Group 1: category 1 of variable 2 is read as open above; its thresholds beyond row 1 are not used\n";

// Occurrences of text in out.
int count(const std::string& out, const std::string& text) {
  int n = 0;
  for (auto at = out.find(text); at != std::string::npos; at = out.find(text, at + 1)) ++n;
  return n;
}

// -2 ln L within 1e-3 (the report prints three decimals), the estimates
// within 1e-3: T 1 1, T 2 1 (stored row by row: T 2 1 is element 3) and r.
struct PairsCase {
  const char* name;
  std::string extra;
  double m2ll, t1, t2, r;
  bool warned;
};
void PrintTo(const PairsCase& c, std::ostream* os) { *os << c.name; }

const PairsCase kPairsCases[] = {
    // Member 2's code 1 is open above: the fit Qv makes, with the warning.
    {"CountedFromTheRecordsWithTheWarning", "", 954.131367, 0.182202, 0.835056, 0.552717, true},
    // Each variable given two thresholds: the model as written, silently.
    {"AsWrittenWithHistogram", " HIstogram 2 2\n", 1069.517911, 0.196082, 1.266306, 0.418703, false},
};

class PairsTopCategory : public JobTest, public ::testing::WithParamInterface<PairsCase> {};

TEST_P(PairsTopCategory, FitsTheReferenceMaximumOfTheModelItReads) {
  const PairsCase& c = GetParam();
  const std::string out = run_jobs(pairs_script(c.extra));
  EXPECT_NEAR(col(gcol::kFitValue), c.m2ll, 1e-3);
  EXPECT_NEAR(val('T', 1), c.t1, 1e-3);
  EXPECT_NEAR(val('T', 2), c.t1, 1e-3);
  EXPECT_NEAR(val('T', 3), c.t2, 1e-3);
  EXPECT_NEAR(val('R', 1), c.r, 1e-3);
  EXPECT_EQ(count(out, kMember2), c.warned ? 1 : 0);
  EXPECT_EQ(count(out, "is read as open above"), c.warned ? 1 : 0);
  if (HasFailure()) ADD_FAILURE() << out;
}

INSTANTIATE_TEST_SUITE_P(SharedThresholds, PairsTopCategory, ::testing::ValuesIn(kPairsCases),
                         [](const auto& info) { return std::string(info.param.name); });

// When the warning is given and when not.  Each case is a small group of
// ordinal records with a thresholds model; the fit's figures do not matter
// here (IT=0: the start values are the estimates), only what the set-up
// finds: the variables named as {group, variable, top category}.
struct WarnCase {
  const char* name;
  std::string script;
  std::vector<OpenTop> named;
};
void PrintTo(const WarnCase& c, std::ostream* os) { *os << c.name; }

// Three items, the records given, the matrices and statements given.
std::string items3(const std::string& recs, const std::string& matrices, const std::string& statements,
                   const std::string& thresholds = "T") {
  int N = 0;
  for (char ch : recs) N += ch == '\n' ? 1 : 0;
  return "Three ordinal items\n Data NGroups=1 NInputvars=3 NObservations=" + std::to_string(N) +
         "\n Ordinal\n" + recs + "End\n Begin Matrices;\n  I ID 3 3\n" + matrices + " End Matrices;\n" +
         statements + " Covariance I /\n Thresholds " + thresholds + " /\n Options IT=0\nEnd\n";
}

// Items 1 and 2 with three categories, item 3 binary (0 and 1 only).
const std::string kBinaryThird = job_values::repeated_records(
    {{"0 0 0", 3}, {"1 2 1", 3}, {"2 1 0", 2}, {"2 2 1", 2}, {"1 0 1", 2}});
// Every item reaches 2.
const std::string kAllReach = job_values::repeated_records({{"0 0 0", 3}, {"1 2 1", 3}, {"2 1 2", 2}});
// Item 3 holds 0 in every record.
const std::string kThirdAllZero = job_values::repeated_records({{"0 0 0", 3}, {"1 2 0", 3}, {"2 1 0", 2}});

const WarnCase kWarnCases[] = {
    // A binary item beside three-category items, its second row fixed (a
    // placeholder nobody uses): the reading it relies on, no warning.
    {"BinaryItemWithItsSecondRowFixed",
     items3(kBinaryThird, "  T FU 2 3\n", " Matrix T -.5 -.5 0 .5 .5 9\n Free T 1 1 T 1 2 T 1 3 T 2 1 T 2 2\n"), {}},
    // The same row free: a parameter the fit cannot use.
    {"BinaryItemWithItsSecondRowFree", items3(kBinaryThird, "  T FU 2 3 Free\n", " Matrix T -.5 -.5 0 .5 .5 1\n"),
     {{1, 3, 1}}},
    // Its second threshold the same parameter as item 1's.
    {"BinaryItemSharingAParameter",
     items3(kBinaryThird, "  T FU 2 3\n",
            " Matrix T -.5 -.5 0 .5 .5 .5\n Free T 1 1 T 1 2 T 1 3 T 2 1 T 2 2\n Equate T 2 1 T 2 3\n"),
     {{1, 3, 1}}},
    // Fixed thresholds that one column gives to every item (T | T | T):
    // the second row is a value items 1 and 2 use.
    {"AFixedValueAnotherItemUses", items3(kBinaryThird, "  T FU 2 1\n", " Matrix T -.5 .5\n", "T | T | T"),
     {{1, 3, 1}}},
    // Fixed thresholds of each item's own: nothing is shared.
    {"FixedValuesOfItsOwn", items3(kBinaryThird, "  T FU 2 3\n", " Matrix T -.5 -.5 0 .5 .5 .5\n"), {}},
    // Every item reaches the top category.
    {"EveryItemReachesTheTop", items3(kAllReach, "  T FU 2 3 Free\n", " Matrix T -.5 -.5 -.5 .5 .5 .5\n"), {}},
    // An item whose records all hold 0 keeps the category below its first
    // threshold, as written: its free second row changes nothing.
    {"AnItemAlwaysInCategoryZero", items3(kThirdAllZero, "  T FU 2 3 Free\n", " Matrix T -.5 -.5 -.5 .5 .5 .5\n"), {}},
    // Items 2 and 3 binary, every threshold free: both named, under one
    // heading.
    {"TwoItemsOfOneGroupUnderOneHeading",
     items3(job_values::repeated_records({{"0 0 0", 3}, {"1 1 1", 3}, {"2 0 1", 2}}), "  T FU 2 3 Free\n",
            " Matrix T -.5 -.5 -.5 .5 .5 .5\n"),
     {{1, 2, 1}, {1, 3, 1}}},
    // A mixture of two models, item 2 binary, each model's thresholds free:
    // the item is named once.
    {"AMixtureNamesTheItemOnce",
     "Two models, two ordinal items\n Data NGroups=1 NInputvars=2 NObservations=6 NModels=2\n Ordinal\n" +
         job_values::repeated_records({{"0 0", 2}, {"1 1", 2}, {"2 1", 2}}) +
         "End\n Begin Matrices;\n  R ST 2 2\n  S ST 2 2\n  T FU 2 2 Free\n  U FU 2 2 Free\n  W FU 2 1\n"
         " End Matrices;\n Matrix R .5\n Matrix S -.2\n Matrix T -.4 -.1 .7 1.1\n Matrix U -.1 .2 1 1.4\n"
         " Matrix W .7 .3\n Covariance R _ S /\n Thresholds T _ U /\n Weights W /\n Options IT=0\nEnd\n",
     {{1, 2, 1}}},
    // A second group with the first group's matrices, whose second member
    // stops at 1 while its first reaches 2: named in group 2 only.
    {"ASecondGroupSharingTheMatrices",
     "Group 1\n Data NGroups=2 NInputvars=2 NObservations=4\n Ordinal\n0 0\n1 2\n2 1\n2 2\nEnd\n"
     " Begin Matrices;\n  R ST 2 2 Free\n  T FU 2 2 Free\n End Matrices;\n"
     " Start .2 R 2 1\n Matrix T -.5 -.5 .5 .5\n Covariance R /\n Thresholds T /\nEnd\n"
     "Group 2\n Data NInputvars=2 NObservations=4\n Ordinal\n0 0\n1 0\n2 1\n2 1\nEnd\n"
     " Begin Matrices = Group 1;\n End Matrices;\n Covariance R /\n Thresholds T /\n Options IT=0\nEnd\n",
     {{2, 2, 1}}},
};

class TopCategoryWarning : public JobTest, public ::testing::WithParamInterface<WarnCase> {};

TEST_P(TopCategoryWarning, NamesEachVariableWhoseUnusedRowsCarryTheModel) {
  const WarnCase& c = GetParam();
  const std::string out = run_jobs(c.script);
  auto x = X();
  EXPECT_EQ(open_top_categories(x, jobbase::IWORKS.ix()), c.named) << out;
  EXPECT_EQ(count(out, "is read as open above"), static_cast<int>(c.named.size())) << out;
  for (const OpenTop& o : c.named) {
    const std::string line = " Group " + std::to_string(o.g) + ": category " + std::to_string(o.c) +
                             " of variable " + std::to_string(o.k) +
                             " is read as open above; its thresholds beyond row " + std::to_string(o.c) +
                             " are not used\n";
    EXPECT_EQ(count(out, line), 1) << out;
  }
  // One heading a group that has such variables.
  int groups = 0;
  for (std::size_t i = 0; i < c.named.size(); ++i) groups += i == 0 || c.named[i - 1].g != c.named[i].g ? 1 : 0;
  EXPECT_EQ(count(out, "*** WARNING! ***\n\n Group"), groups) << out;
}

INSTANTIATE_TEST_SUITE_P(SharedThresholds, TopCategoryWarning, ::testing::ValuesIn(kWarnCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The analysis moves the matrices' values and puts every one back: with
// IT=0 the estimates printed are the start values, to the last bit.
TEST_F(JobTest, TheAnalysisLeavesTheMatricesAsTheyWere) {
  std::string script = pairs_script();
  script.insert(script.rfind("End\n"), " Options IT=0\n");
  const std::string out = run_jobs(script);
  EXPECT_EQ(count(out, kMember2), 1) << out;
  EXPECT_EQ(val('R', 1), 0.3);
  EXPECT_EQ(val('T', 1), 0.2);
  EXPECT_EQ(val('T', 2), 0.2);
  EXPECT_EQ(val('T', 3), 1.0);
  EXPECT_EQ(val('T', 4), 1.0);
}

// Two groups sharing the thresholds, the second without a record in the top
// category; extra: statements after group 2's records.
std::string two_groups(const std::string& extra) {
  return "Group 1 reaches category 2\n Data NGroups=2 NInputvars=2 NObservations=6\n Ordinal\n"
         "0 0\n1 2\n2 1\n2 2\n0 1\n1 0\nEnd\n"
         " Begin Matrices;\n  R ST 2 2 Free\n  T FU 2 2 Free\n End Matrices;\n"
         " Start .2 R 2 1\n Matrix T -.5 -.5 .5 .5\n Covariance R /\n Thresholds T /\nEnd\n"
         "Group 2 never does\n Data NInputvars=2 NObservations=4\n Ordinal\n0 0\n1 0\n0 1\n1 1\nEnd\n" +
         extra + " Begin Matrices = Group 1;\n End Matrices;\n Covariance R /\n Thresholds T /\nEnd\n";
}

// As they stand: error 61, with the reason and what to do.
TEST_F(JobTest, AGroupWithoutTheTopCategoryIsToldWhy) {
  const std::string script = two_groups("");
  // The job's steps without the report's capture, which would keep it
  // from the death test.
  feed(script);
  EXPECT_QV_STOP(
      {
        jobbase::RDLINE();
        if (jobctl::read_job()) {
          jobctl::prepare_job();
          jobctl::run_job();
        }
      },
      "Rows and columns that the Threshold formula should give: 1 by 2\n"
      " Rows and columns of the result of the formula: 2 by 2\n"
      "(.|\n)*"
      " No record of group 2 reaches category 2, the top category of these thresholds:\n"
      " the highest code in its records is 1.  To read its records by the thresholds as\n"
      " written, give after them HIstogram with 2 for each of the 2 variables.\n"
      " Or give this group thresholds of 1 row \\(where they are shared with another\n"
      " group, a matrix of its own with the same Specification numbers\\), or merge the\n"
      " categories above 1 into category 1 in the records of every group.\n"
      "(.|\n)*error code is +61\n");
}

// The first remedy it names: each variable's two thresholds given after the
// records, and group 2's code 1 lies between the thresholds, as written,
// silently.  -2 ln L at the start values (IT=0): 42.251006 as written,
// 37.919953 had code 1 been open above (shared_thresholds_refs.txt).
TEST_F(JobTest, AGroupGivenItsThresholdCountsIsReadAsWritten) {
  std::string script = two_groups(" HIstogram 2 2\n");
  script.insert(script.rfind("End\n"), " Options IT=0\n");
  const std::string out = run_jobs(script);
  EXPECT_EQ(out.find("error code is"), std::string::npos) << out;
  EXPECT_EQ(count(out, "is read as open above"), 0) << out;
  EXPECT_NEAR(col(gcol::kFitValue, 1) + col(gcol::kFitValue, 2), 42.251006, 1e-4) << out;
}

}  // namespace
}  // namespace qv::fit
