// Points where the fit function has no value, run as whole jobs.
//
// A trial point of a search where a model variance is not positive leaves
// the fit function without a value there, as a matrix that is not positive
// definite does, and the search goes on; error 232 stays for the job's start
// values.  An ordinal growth model (one item of three categories at three
// waves, 400 records) started with its intercept variance at 6 stepped to
// such a point and stopped with error 232; it now reaches the optimum that R
// reaches (tests/fit/refs/novalue_refs.R: the model's likelihood with
// mvtnorm, minimised by optim from several starts; the profile-likelihood
// interval on the intercept variance; output novalue_refs.txt), and so does
// the interval search that stepped there.
//
// When the estimates themselves are such a point (fixed thresholds out of
// order, an expected matrix that is not positive definite), the report says
// why and the fit's figures read "not computable" in their places, where it
// printed -2 ln L 0.000 or the penalty as a chi-squared.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "fit/fitstat.hpp"
#include "fit/likcis.hpp"
#include "fit/ref_check.hpp"
#include "jobbase/tabnames.hpp"
#include "jobctl/job_fixture.hpp"
#include "job_values.hpp"

namespace qv::fit {
namespace {

using jobctl::testing_support::JobTest;
using qv::testing_support::near_ref;

using job_values::repeated_records;

// The growth model: y*_t = i + s (t - 1) + e_t with unit residuals, the
// intercept and slope covariance P free, the slope mean M free and the two
// thresholds T equal over the waves.  start: P's three values.
std::string growth(const char* start, const char* extra = "") {
  return "Ordinal growth: one item of three categories at three waves\n"
         " Data NGroups=1 NInputvars=3 NObservations=400\n Ordinal\n" +
         repeated_records({{"0 0 0", 54}, {"0 0 1", 31}, {"0 0 2", 19}, {"0 1 0", 20}, {"0 1 1", 18}, {"0 1 2", 26},
                           {"0 2 0", 4}, {"0 2 1", 12}, {"0 2 2", 25}, {"1 0 0", 8}, {"1 0 1", 11}, {"1 0 2", 13},
                           {"1 1 0", 13}, {"1 1 1", 10}, {"1 1 2", 17}, {"1 2 0", 4}, {"1 2 1", 11}, {"1 2 2", 20},
                           {"2 0 0", 2}, {"2 0 1", 9}, {"2 0 2", 8}, {"2 1 0", 3}, {"2 1 1", 8}, {"2 1 2", 9},
                           {"2 2 0", 1}, {"2 2 1", 10}, {"2 2 2", 34}}) +
         "End\n Begin Matrices;\n  L FU 3 2\n  P SY 2 2 Free\n  I ID 3 3\n  T FU 2 1 Free\n  U FU 1 3\n"
         "  J FU 2 1\n  M FU 1 1 Free\n  Z FU 1 3\n End Matrices;\n Matrix L 1 0 1 1 1 2\n Matrix P " +
         start + "\n Matrix T 0 1\n Matrix U 1 1 1\n Matrix J 1 1\n Matrix M 0\n Matrix Z 0 1 2\n"
                 " Covariance L*P*L' + I /\n Thresholds T*U - J*M*Z /\n" +
         extra + "End\n";
}

// novalue_refs.txt: the optimum and its estimates (the same from four
// starts).
constexpr double kGrowthM2LL = 2445.620797;
struct Estimate {
  char L;
  int i;
  double value;
};
const Estimate kGrowthEstimates[] = {
    {'P', 1, 0.827650}, {'P', 2, -0.072123}, {'P', 3, 0.098370},
    {'T', 1, 0.057310}, {'T', 2, 1.117387},  {'M', 1, 0.437581},
};
// novalue_refs.txt: the 95% profile-likelihood interval on P 1 1.
constexpr double kP11Lower = 0.383412, kP11Upper = 1.439447;

struct Start {
  const char* name;
  const char* values;
};
void PrintTo(const Start& s, std::ostream* os) { *os << s.name; }

const Start kStarts[] = {
    // From here the search steps to points where the variance of the third
    // wave is not positive (it stopped there with error 232).
    {"InterceptVarianceSix", "6 0 1"},
    {"InterceptVarianceOne", "1 0 1"},
    {"NegativeCovariance", "2 -0.8 0.5"},
};

class GrowthFit : public JobTest, public ::testing::WithParamInterface<Start> {};

TEST_P(GrowthFit, ReachesTheOptimumOfTheLikelihoodFromEachStart) {
  const std::string out = run_jobs(growth(GetParam().values));
  EXPECT_EQ(out.find("variance is LE 0"), std::string::npos) << out;
  EXPECT_TRUE(near_ref(FITRES.F, kGrowthM2LL, 1e-6)) << out;
  for (const auto& e : kGrowthEstimates)
    EXPECT_NEAR(val(e.L, e.i), e.value, 1e-3 * std::max(1.0, std::fabs(e.value))) << e.L << " " << e.i;
}

INSTANTIATE_TEST_SUITE_P(NoValue, GrowthFit, ::testing::ValuesIn(kStarts),
                         [](const auto& info) { return std::string(info.param.name); });

class NoValueJob : public JobTest {};

// The lower limit's search on the intercept variance stepped to a point
// where the first wave's variance is not positive, and stopped with error
// 232.
TEST_F(NoValueJob, IntervalSearchGoesOnPastPointsWithoutValue) {
  const std::string out = run_jobs(growth("1 0 1", " Interval P 1 1 1\n"));
  EXPECT_EQ(out.find("variance is LE 0"), std::string::npos) << out;
  ASSERT_EQ(CITAB.NCI, 1) << out;
  EXPECT_TRUE(near_ref(CITAB.E[0].lower, kP11Lower, 1e-3)) << out;
  EXPECT_TRUE(near_ref(CITAB.E[0].upper, kP11Upper, 1e-3)) << out;
}

// Jobs whose estimates are a point without value: the warning's reason
// line and the fit's figure line as they must read.
struct Culprit {
  const char* name;
  std::string script;
  const char* reason;  // the warning's line naming the group and why
  const char* figure;  // the fit's line, its figure not computable
};
void PrintTo(const Culprit& c, std::ostream* os) { *os << c.name; }

std::string one_item(const char* thresholds) {
  return std::string("One ordinal item\n Data NGroups=1 NInputvars=1 NObservations=5\n Ordinal\n0\n0\n2\n2\n2\n"
                     "End\n Begin Matrices;\n  R ID 1 1\n  T FU 2 1") +
         thresholds + "\n Covariance R /\n Thresholds T /\nEnd\n";
}
std::string two_items() {
  return "Two ordinal items\n Data NGroups=1 NInputvars=2 NObservations=6\n Ordinal\n" +
         repeated_records({{"0 0", 2}, {"1 2", 2}, {"2 1", 2}}) +
         "End\n Begin Matrices;\n  R ID 2 2\n  T FU 2 2\n End Matrices;\n Matrix T -0.5 0.5 0.3 -0.3\n"
         " Covariance R /\n Thresholds T /\nEnd\n";
}
// A 3 x 3 table under fixed thresholds (T's first row the rows', its second
// the columns') and correlation 0.3.
std::string table(const char* thresholds) {
  return std::string("Contingency table\n Data NGroups=1 NInputvars=2 NObservations=100\n CTable 3 3\n"
                     "  20 10  5\n  10 20 10\n   5 10 10\n Begin Matrices;\n  T FU 2 2\n  R ST 2 2\n"
                     " End Matrices;\n Matrix T ") +
         thresholds + "\n Matrix R 0.3\n Thresholds T /\n Covariance R /\nEnd\n";
}
std::string ml_group(int ng, const char* title, const char* e) {
  return std::string(title) + "\n Data NGroups=" + std::to_string(ng) +
         " NInputvars=2 NObservations=100\n CMatrix\n  1\n  .5 1\n Begin Matrices;\n  E SY 2 2\n"
         " End Matrices;\n Matrix E " + e + "\n Covariance E /\nEnd\n";
}

const Culprit kCulprits[] = {
    {"OrdinalThresholdsFixedOutOfOrder", one_item("\n End Matrices;\n Matrix T 0.5 -0.5"),
     " Group 1: the thresholds of variable 1 are out of order\n",
     " -2 times log-likelihood of data >>> not computable\n"},
    {"OrdinalThresholdsStartedOutOfOrder", one_item(" Free\n End Matrices;\n Matrix T 0.5 -0.5"),
     " Group 1: the thresholds of variable 1 are out of order\n",
     " -2 times log-likelihood of data >>> not computable\n"},
    // Both thresholds free from the default start (0.01 each): the records
    // of category 1 lie between two equal thresholds (the reason read "a
    // penalty stands in" and named neither variable nor cause).
    {"OrdinalThresholdsTiedAtTheDefaultStart",
     "One item, default starts\n Data NGroups=1 NInputvars=1 NObservations=6\n Ordinal\n0\n1\n1\n2\n2\n0\n"
     "End\n Begin Matrices;\n  R ID 1 1\n  T FU 2 1 Free\n End Matrices;\n Covariance R /\n"
     " Thresholds T /\nEnd\n",
     " Group 1: the thresholds of variable 1 are equal around a category that has records\n",
     " -2 times log-likelihood of data >>> not computable\n"},
    {"OrdinalSecondVariableOutOfOrder", two_items(), " Group 1: the thresholds of variable 2 are out of order\n",
     " -2 times log-likelihood of data >>> not computable\n"},
    {"TableRowThresholdsOutOfOrder", table("0.5 -0.5 -0.5 0.5"), " Group 1: the row thresholds are out of order\n",
     " Chi-squared fit of model >>>>>>> not computable\n"},
    {"TableColumnThresholdsOutOfOrder", table("-0.5 0.5 0.5 -0.5"),
     " Group 1: the column thresholds are out of order\n", " Chi-squared fit of model >>>>>>> not computable\n"},
    {"ExpectedMatrixNotPositiveDefinite", ml_group(1, "Correlation 2", "1 2 1"),
     " Group 1: the expected covariance matrix is not positive definite\n",
     " Chi-squared fit of model >>>>>>> not computable\n"},
    {"SecondGroupOnly", ml_group(2, "Fits", "1 .5 1") + ml_group(2, "Correlation 2", "1 2 1"),
     " Group 2: the expected covariance matrix is not positive definite\n",
     " Chi-squared fit of model >>>>>>> not computable\n"},
};

class NoValueAtEstimates : public JobTest, public ::testing::WithParamInterface<Culprit> {};

TEST_P(NoValueAtEstimates, ReportSaysWhyAndPrintsNoFigureOfTheFit) {
  const Culprit& c = GetParam();
  const std::string out = run_jobs(c.script);
  EXPECT_NE(out.find(" The fit function has no value at these estimates:\n"), std::string::npos) << out;
  EXPECT_NE(out.find(c.reason), std::string::npos) << out;
  EXPECT_NE(out.find(c.figure), std::string::npos) << out;
  // One reason, for the group that has no value.
  EXPECT_EQ(out.find(" Group 1:"), out.rfind(" Group 1:")) << out;
  if (std::string(c.reason).starts_with(" Group 2")) { EXPECT_EQ(out.find(" Group 1:"), std::string::npos) << out; }
  // A job without free parameters has had no search: no trial point of one
  // is counted, nor is the minimization doubted.
  if (c.script.find("Free") == std::string::npos) {
    EXPECT_EQ(out.find("trial point"), std::string::npos) << out;
    EXPECT_EQ(out.find("Minimization may not be successful"), std::string::npos) << out;
  }
  // Nor do the figures computed from it, in the report or in the results
  // the front end's records are made of.
  EXPECT_TRUE(std::isnan(FITRES.F));
  EXPECT_TRUE(std::isnan(FITRES.AIC) || FITRES.AIC == 0.0);
  if (std::string(c.figure).find("Chi-squared") != std::string::npos) {
    EXPECT_NE(out.find(" Probability incalculable\n"), std::string::npos) << out;
    EXPECT_NE(out.find(" Akaike's Information Criterion > not computable\n"), std::string::npos) << out;
    EXPECT_NE(out.find(" RMSEA >>>>>>>>>>>>>>>>>>>>>>>>>> not computable\n"), std::string::npos) << out;
    EXPECT_TRUE(std::isnan(FITRES.RMSEA));
    EXPECT_TRUE(std::isnan(FITRES.PROB));
  }
}

INSTANTIATE_TEST_SUITE_P(NoValue, NoValueAtEstimates, ::testing::ValuesIn(kCulprits),
                         [](const auto& info) { return std::string(info.param.name); });

// A fit with a value prints its figure as ever, and no such warning.
TEST_F(NoValueJob, FitWithAValueKeepsItsFigure) {
  const std::string out = run_jobs(ml_group(1, "Fits", "1 .5 1"));
  EXPECT_EQ(out.find("no value"), std::string::npos) << out;
  EXPECT_EQ(out.find("not computable"), std::string::npos) << out;
  EXPECT_NEAR(FITRES.F, 0.0, 1e-9);  // E = S: the closed form 0
}

// Whole scripts of tests/fit/records/ run in a directory of their own with
// their data files beside them.
class NoValueScriptJob : public jobctl::testing_support::JobInDirTest {
 protected:
  NoValueScriptJob() : JobInDirTest("qv_novalue_") {}
  std::string script(const std::string& name) {
    const std::filesystem::path records = std::filesystem::path(QV_FAMILIES_DIR) / ".." / "records";
    for (const auto& e : std::filesystem::directory_iterator(records))
      if (e.path().extension() != ".qv")
        std::filesystem::copy_file(e.path(), dir_ / e.path().filename(),
                                   std::filesystem::copy_options::overwrite_existing);
    return run(qv::testing_support::read_file(records / name));
  }
};

// Fits that have a value where it used to be refused, each against its
// reference (refs/records_refs.R): the guide's standardised loadings (an
// algebra with \sqrt of the expected variances) on the Holzinger-Swineford
// matrix times 225 stepped, at a trial point, to a negative variance and
// stopped with error 107; that point now has no value and the search goes
// on to lavaan's chi-squared (HS9_F15, 85.022053).  Five records of eight
// variables of variance 1e-6 (the normalising constant 1.5e-21) were called
// not positive definite and not computable: mvtnorm gives -448.105284
// (SMALL_UNITS).
TEST_F(NoValueScriptJob, FitsThatUsedToBeRefusedReachTheirReference) {
  struct Case {
    const char* script;
    double F;
  };
  const Case cases[] = {{"cfa_hs9_std_f15.qv", 85.0220533120}, {"raw_small_units.qv", -448.1052836922}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    const std::string out = script(c.script);
    EXPECT_TRUE(near_ref(FITRES.F, c.F, 1e-6)) << out;
    EXPECT_EQ(out.find("not positive-definite"), std::string::npos) << out;
    EXPECT_EQ(out.find("not computable"), std::string::npos) << out;
    EXPECT_EQ(out.find("error code"), std::string::npos) << out;
  }
}

}  // namespace
}  // namespace qv::fit
