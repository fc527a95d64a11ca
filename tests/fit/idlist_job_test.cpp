// The identification list of a record group in whole jobs: the numbers of
// the group's IC statement give the code of each row of the model, a member
// takes the row of its code, and two members of one code in a record take
// successive rows of that code.  Without an IC statement the list is 1..NI.
// References: the likelihood computed in R with the codes mapped through the
// list (the ordinal records' probabilities by mvtnorm), and its maximum
// (optim) for the twin pairs, written by tests/fit/refs/idlist_refs.R (its
// output is idlist_refs.txt beside it).  A group without an IC statement
// takes 1..NI also when it follows groups whose long formulas compiled in
// the words where its matrix table is laid out; and the words of a matrix
// table that nothing stores in (the IC/CS word of a group without records,
// B + 131, B + 161) read 0 after the fit, also where the check of a
// covariance group's observed matrix took them as scratch before its table
// was laid out.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

#include "fit/fitstat.hpp"
#include "jobbase/areas.hpp"
#include "jobbase/rdline.hpp"
#include "jobbase/tabnames.hpp"
#include "jobbase/workspace.hpp"
#include "jobctl/job_fixture.hpp"
#include "numlib/machconst.hpp"
#include "runtime/stop.hpp"
#include "ref_check.hpp"

namespace qv::fit {
namespace {

namespace gcol = jobbase::gcol;

// Equal to tol relative.
::testing::AssertionResult near(double actual, double expected, double tol = 1e-7) {
  return qv::testing_support::near_ref(actual, expected, tol);
}

// Three records of a fixed model of order 3; ic is the IC statement's line
// (empty: none).
std::string permuted_job(const std::string& ic, const std::string& options = "") {
  return "VL records, fixed model\n"
         " Data NGroups=1 NInputvars=3 NObservations=3\n"
         " VLength\n 3\n 1 2 3  0.3 1.2 0.8\n 2\n 2 3  -0.4 0.9\n 1\n 1 1.7\n End VLength\n"
         " Begin Matrices;\n  S SY 3 3\n  M FU 1 3\n End Matrices;\n"
         " Matrix S 1 .5 2 .2 .3 1\n Matrix M 0 2 1\n" +
         ic + " Covariance S /\n Means M /\n" + options + "End\n";
}

// Four records in which two members share code 2, list 1 2 2.
const std::string kSharedJob =
    "VL records, two members of one code\n"
    " Data NGroups=1 NInputvars=3 NObservations=4\n"
    " VLength\n 3\n 1 2 2  0.3 1.2 0.8\n 2\n 1 2  -0.4 0.9\n 2\n 2 2  1.5 0.2\n 1\n 2  0.7\n End VLength\n"
    " Begin Matrices;\n  S SY 3 3\n  M FU 1 3\n End Matrices;\n"
    " Matrix S 1.2 .5 1 .5 .3 1\n Matrix M .5 1 1\n IC 1 2 2\n Covariance S /\n Means M /\nEnd\n";

// Twelve twin pairs whose members both carry code 1, and three single
// twins (idlist_refs.R); the variance S(1,1), the pair's covariance S(2,1)
// and the mean M(1) free.
const std::string kTwinJob =
    "Twin pairs of one code\n"
    " Data NGroups=1 NInputvars=2 NObservations=15\n"
    " VLength\n"
    " 2\n 1 1 1.78 2.10\n 2\n 1 1 1.25 2.01\n 2\n 1 1 0.12 1.82\n 2\n 1 1 0.21 1.86\n"
    " 2\n 1 1 4.70 4.49\n 2\n 1 1 0.95 1.44\n 2\n 1 1 3.12 2.65\n 2\n 1 1 2.25 1.85\n"
    " 2\n 1 1 2.91 3.29\n 2\n 1 1 2.45 1.64\n 2\n 1 1 2.60 1.42\n 2\n 1 1 2.75 3.57\n"
    " 1\n 1 1.62\n 1\n 1 0.87\n 1\n 1 3.22\n"
    " End VLength\n"
    " Begin Matrices;\n  S SY 2 2\n  M FU 1 2\n End Matrices;\n"
    " Specify S 1 2 0\n Specify M 3 0\n Matrix S 1 .5 9\n Matrix M 1 0\n"
    " IC 1 1\n Covariance S /\n Means M /\nEnd\n";

// Ten records of two binary ordinal items (codes 1 and 2 by field), the
// correlation 0.35 and the thresholds given in t; ic is the IC statement's
// line.
std::string ordinal_job(const std::string& t, const std::string& ic) {
  return "Two binary items\n Data NGroups=1 NInputvars=2 NObservations=10\n Ordinal\n"
         "0 0\n0 0\n0 0\n0 1\n0 1\n1 0\n1 1\n1 1\n1 1\n1 1\nEnd\n"
         " Begin Matrices;\n  R ST 2 2\n  T FU 1 2\n End Matrices;\n Matrix R .35\n Matrix T " +
         t + "\n" + ic + " Covariance R /\n Thresholds T /\nEnd\n";
}

// A record group without an IC statement after a group whose formula
// compiled long: its list must be 1..5 (idlist_refs.R, "codes 2 and 5").
const std::string kCodes25Group =
    "Records of codes 2 and 5 without an IC statement\n"
    " Data NInputvars=5 NObservations=3\n"
    " VLength\n 2\n 2 5  0.3 1.2\n 1\n 5  -0.4\n 2\n 2 5  1.1 0.6\n End VLength\n"
    " Begin Matrices;\n  S SY 5 5\n  M FU 1 5\n End Matrices;\n"
    " Matrix S\n  1\n  .2 2\n  .1 .3 1.5\n  .2 .1 .4 1.2\n  .3 .6 .2 .1 2.5\n"
    " Matrix M 0 .5 1 1.5 .2\n Covariance S /\n Means M /\nEnd\n";

// `terms` times A*B, joined by " + ".
std::string sum_of_products(int terms) {
  std::string f = "A*B";
  for (int k = 1; k < terms; ++k) f += " + A*B";
  return f;
}

// A calculation group of two n x n matrices whose covariance formula is a
// sum of `terms` products, ahead of the record group.
std::string after_calculation(int n, int terms) {
  const std::string order = std::to_string(n) + " " + std::to_string(n);
  return "A calculation group with a long covariance formula\n Calculation NGroups=2\n"
         " Begin Matrices;\n  A FU " + order + "\n  B FU " + order + "\n End Matrices;\n"
         " Value 1 A 1 1\n Value 1 B 1 1\n Covariance " + sum_of_products(terms) + " /\nEnd\n" + kCodes25Group;
}

// A two-component mixture of records whose covariance formula has `terms`
// products per component, ahead of the record group.
std::string after_mixture(int terms) {
  return "A two-component mixture with long covariance formulas\n"
         " Data NGroups=2 NInputvars=2 NObservations=3 NModel=2\n"
         " Rectangular\n 0.5 1.2\n -0.3 0.8\n 1.1 -0.2\n End Rectangular\n"
         " Begin Matrices;\n  A FU 2 2\n  B SY 2 2\n  M FU 1 2\n  N FU 1 2\n  W FU 1 2\n End Matrices;\n"
         " Matrix A 1 0 0 1\n Matrix B .4 .1 .6\n Matrix M 0.5 1.0\n Matrix N 1.5 0.8\n Matrix W 0.3 0.7\n"
         " Covariance " + sum_of_products(terms) + " _ " + sum_of_products(terms) + " /\n"
         " Means M | N /\n Weight W /\nEnd\n" + kCodes25Group;
}

// A covariance group of order n ahead of the record group, its observed
// matrix 50 (I + J), the diagonal free.  The check of the observed matrix
// expands it to full and takes its LU (n^2 + n words) and its Cholesky
// factor (n(n+1)/2 words after them) above the storage pointer, where the
// group's matrix table is laid out next: of order 9 the factor's elements
// (9,5) and (9,6) lie in the words B + 130 and B + 131, of order 15 the LU
// covers B + 130 to B + 161.
std::string after_covariance(int n) {
  std::string cm;
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= i; ++j) cm += j == i ? " 100" : " 50";
    cm += "\n";
  }
  const std::string order = std::to_string(n) + " " + std::to_string(n);
  return "A covariance group of order " + std::to_string(n) + "\n Data NGroups=2 NInputvars=" +
         std::to_string(n) + " NObservations=100\n CMatrix\n" + cm +
         " Begin Matrices;\n  D DI " + order + " Free\n End Matrices;\n Start 100 ALL\n Covariance D /\nEnd\n" +
         kCodes25Group;
}

// idlist_refs.txt.
constexpr double kCodes25F = 14.024277210190315;  // codes 2 and 5, list 1..5
constexpr double kPermutedF = 16.876041956413172;  // list 2 1 3
constexpr double kDefaultF = 18.640030149494123;   // list 1 2 3
constexpr double kSharedF = 16.524633397208227;    // list 1 2 2
constexpr double kTwinF = 74.663168274718714;
constexpr double kOrdinalF = 29.990256693349764;  // item 1 threshold -0.3, item 2 0.4 (mvtnorm)
constexpr double kTwinVar = 1.2006507930047043, kTwinCov = 0.79383503254771981, kTwinMean = 2.1638262892281395;

class IdListJobTest : public jobctl::testing_support::JobInDirTest {
 protected:
  IdListJobTest() : JobInDirTest("qv_idlist_") {}
  // The start-up constants the record likelihood reads, as the program's
  // start-up sets them.
  void SetUp() override {
    JobInDirTest::SetUp();
    qv::testing_support::set_startup_constants();
  }
};

TEST_F(IdListJobTest, TheIcListNamesTheCodeOfEachRowOfTheModel) {
  struct Case {
    std::string script;
    double F;
    double tol;
    const char* what;
  };
  // The ordinal integrals are good to about 1e-6 each.
  const Case cases[] = {
      {permuted_job(" IC 2 1 3\n"), kPermutedF, 1e-7, "list 2 1 3: code 2 is row 1, code 1 row 2"},
      {permuted_job(""), kDefaultF, 1e-7, "no IC statement: the list 1 2 3"},
      {permuted_job(" IC 1 2 3\n"), kDefaultF, 1e-7, "the list 1 2 3 given"},
      {kSharedJob, kSharedF, 1e-7, "list 1 2 2: the two members of code 2 take rows 2 and 3"},
      {ordinal_job("-.3 .4", ""), kOrdinalF, 1e-6, "ordinal records, no IC statement"},
      {ordinal_job(".4 -.3", " IC 2 1\n"), kOrdinalF, 1e-6, "ordinal records, list 2 1: code 1 is row 2"},
  };
  // One job after another, as in one script.
  for (const Case& c : cases) {
    const std::string report = run(c.script);
    EXPECT_TRUE(near(col(gcol::kFitValue), c.F, c.tol)) << c.what << "\n" << report;
    EXPECT_TRUE(near(FITRES.F, c.F, c.tol)) << c.what;
  }
}

TEST_F(IdListJobTest, AGroupWithoutAnIcStatementTakesTheList1ToNiAfterLongFormulas) {
  // The formula compiler of the first group leaves its scratch where the
  // record group's matrix table is laid out next; a word of the table left
  // as it was would give a list of old numbers (a wrong value, or a false
  // error 105).
  struct Case {
    std::string script;
    const char* what;
  };
  const Case cases[] = {
      {after_calculation(1, 1), "calculation group, 1 x 1, one term"},
      {after_calculation(1, 9), "calculation group, 1 x 1, 9 terms"},
      {after_calculation(1, 15), "calculation group, 1 x 1, 15 terms (was error 105)"},
      {after_calculation(2, 9), "calculation group, 2 x 2, 9 terms (was a wrong value)"},
      {after_calculation(2, 16), "calculation group, 2 x 2, 16 terms"},
      {after_mixture(5), "two-component mixture, 5 terms each (was a wrong value)"},
      {after_mixture(8), "two-component mixture, 8 terms each"},
      {after_covariance(9), "covariance group of order 9 (its words B + 130, B + 131 kept the factor)"},
      {after_covariance(15), "covariance group of order 15 (B + 130, B + 131, B + 161 kept the LU)"},
  };
  // A false error stops the run: it unwinds to here and fails the case.
  const runtime::StopSeam seam;
  for (const Case& c : cases) {
    std::string report;
    try {
      report = run(c.script);
    } catch (const runtime::RunStopped&) {
      ADD_FAILURE() << c.what << ": the run stopped\n" << ::testing::internal::GetCapturedStdout();
      continue;
    }
    EXPECT_TRUE(near(col(gcol::kFitValue, 2), kCodes25F)) << c.what << "\n" << report;
    EXPECT_EQ(jobbase::MTICCS(X(), static_cast<int>(col(gcol::kMattab, 2))), 0.0) << c.what;
    // The words of both tables that nothing stores in stay 0 after the fit.
    for (int g = 1; g <= 2; ++g) {
      const int B = static_cast<int>(col(gcol::kMattab, g));
      for (const int w : {jobbase::mtab::kIcCs, jobbase::mtab::kFormSlots, jobbase::mtab::kStorage - 1})
        EXPECT_EQ(X()(B + w), 0.0) << c.what << ": group " << g << ", word B + " << w;
    }
    const int list = static_cast<int>(col(gcol::kIdCodes, 2));
    if (list <= 0) {
      ADD_FAILURE() << c.what << ": no list";
      continue;
    }
    for (int i = 1; i <= 5; ++i) EXPECT_EQ(X()(list + i - 1), i) << c.what;
  }
}

TEST_F(IdListJobTest, TwinPairsOfOneCodeFitTheirVarianceCovarianceAndMean) {
  const std::string report = run(kTwinJob);
  EXPECT_TRUE(near(val('S', 1), kTwinVar, 1e-5)) << report;
  EXPECT_TRUE(near(val('S', 2), kTwinCov, 1e-5));
  EXPECT_TRUE(near(val('M', 1), kTwinMean, 1e-5));
  EXPECT_TRUE(near(FITRES.F, kTwinF));
}

TEST_F(IdListJobTest, AContinuedJobTakesANewListOfAnyGroup) {
  // Two groups of the same records with the list 1 2 3; the continued job
  // gives group 1 the list 2 1 3 and then turns to group 2.
  std::string first = permuted_job(" IC 1 2 3\n");
  std::string second = first;
  first.replace(first.find("NGroups=1"), 9, "NGroups=2");
  second.replace(second.find(" NGroups=1"), 10, "");
  second.replace(second.rfind("End\n"), 4, " Options MUltiple\nEnd\n");
  const std::string report = run_jobs(first + second + "#Group 1\n IC 2 1 3\n#Group 2\nEnd\n", 2);
  EXPECT_NE(report.find(" Multiple fit option in effect."), std::string::npos) << report;
  EXPECT_TRUE(near(col(gcol::kFitValue, 1), kPermutedF)) << report;
  EXPECT_TRUE(near(col(gcol::kFitValue, 2), kDefaultF));
  EXPECT_TRUE(near(FITRES.F, kPermutedF + kDefaultF));
}

}  // namespace
}  // namespace qv::fit
