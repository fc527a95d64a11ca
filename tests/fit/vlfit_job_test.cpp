// The variable-length record likelihood (fit code 10) on whole jobs read
// from rectangular records, with the estimates and the fit value read at
// full precision from the workspace after the fit, against independent
// references written by tests/fit/refs/vlfit_refs.R (R 4.2, lavaan 0.6,
// mvtnorm; its output is vlfit_refs.txt beside it).  The scripts and their
// data files (written by the same R script) are tests/fit/vlfit/.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fit/fitfun.hpp"
#include "fit/fitsetup.hpp"
#include "fit/fitstat.hpp"
#include "fit/objcel.hpp"
#include "fit/recwalk.hpp"
#include "fit/vlfit.hpp"
#include "jobbase/areas.hpp"
#include "jobbase/tabnames.hpp"
#include "jobbase/workspace.hpp"
#include "jobctl/job_fixture.hpp"
#include "numlib/machconst.hpp"
#include "runtime/units.hpp"
#include "ref_check.hpp"

namespace qv::fit {
namespace {

namespace gcol = jobbase::gcol;
namespace fs = std::filesystem;

const fs::path kDir = fs::path(QV_FAMILIES_DIR) / ".." / "vlfit";

using qv::testing_support::read_file;

// Equal to 1e-5 relative, or 1e-7 absolute near zero.
::testing::AssertionResult near(double actual, double expected) {
  return qv::testing_support::near_ref(actual, expected, 1e-5, 1e-7);
}

class VlFitJobTest : public jobctl::testing_support::JobInDirTest {
 protected:
  VlFitJobTest() : JobInDirTest("qv_vlfit_") {}
  // The start-up constants the record likelihood reads, as the program's
  // start-up sets them.
  void SetUp() override {
    JobInDirTest::SetUp();
    qv::testing_support::set_startup_constants();
  }
  void TearDown() override {
    RECCEL.reset();
    JobInDirTest::TearDown();
  }
  // Copies the data files next to the job and runs the script.
  std::string job(const std::string& name) {
    for (const auto& e : fs::directory_iterator(kDir))
      if (e.path().extension() == ".dat") fs::copy_file(e.path(), dir_ / e.path().filename());
    const std::string text = read_file(kDir / (name + ".qv"));
    EXPECT_FALSE(text.empty()) << name;
    return run(text);
  }
  // Group 1's value by the record likelihood at the matrices' present
  // values, as the first evaluation of a run (the area laid out afresh).
  static double group_value() {
    OBJCEL.FFIRST = false;
    double f = 0.0;
    jobbase::MAINPR.IGRP = 1;
    vl_fit(X(), jobbase::IWORKS.ix(), jobbase::MAINPR.NG, 1, f);
    return f;
  }
  // Group 1's value as a later evaluation of the same run.
  static double later_value() {
    OBJCEL.FFIRST = true;
    double f = 0.0;
    jobbase::MAINPR.IGRP = 1;
    vl_fit(X(), jobbase::IWORKS.ix(), jobbase::MAINPR.NG, 1, f);
    return f;
  }
  // The value again with the patterns' sums, the pattern cache, then the
  // reuse of equal records, switched off: each the same to the last bit
  // (the sums, one term per pattern, the same to rounding).
  void expect_switches_change_nothing() {
    const double summed = group_value();
    VLCEL.SUMS = false;
    const double on = group_value();
    RECCEL.CACHE = false;
    const double nocache = group_value();
    RECCEL.REUSE = false;
    const double noreuse = group_value();
    RECCEL.reset();
    VLCEL.SUMS = true;
    EXPECT_EQ(on, nocache);
    EXPECT_EQ(on, noreuse);
    EXPECT_NEAR(summed, on, kSumRounding * std::fabs(on));
    EXPECT_EQ(summed, group_value());
  }
  // The relative difference the patterns' sums may make to a value summed
  // record by record: rounding (the terms of a pattern are added in another
  // order and its distances through its scatter).
  static constexpr double kSumRounding = 1e-12;
  // The number of patterns that group 1's last evaluation took by their
  // sums.
  static int summed_patterns() {
    if (VLCEL.GROUPSUMS.size() < 2) return 0;
    const auto& flags = VLCEL.GROUPSUMS[1].SUMMED;
    return static_cast<int>(std::count(flags.begin(), flags.end(), 1));
  }
};

// lavaan's cfa(missing = "ml", std.lv = TRUE, meanstructure = TRUE), one
// factor on y1..y4, 200 cases with 15% of the values missing (fiml4.dat).
TEST_F(VlFitJobTest, FimlOneFactorWithFreeMeansEqualsLavaan) {
  const std::string report = job("fiml");
  const std::vector<double> L{0.8007644820367199, 0.68248401128675718, 0.65548216413955318, 0.99271681511273535};
  const std::vector<double> E{0.5920100211523277, 0.69201387700951267, 0.84505180818372228, 0.38205760724683985};
  const std::vector<double> M{0.90665647303377206, 1.9794863151596163, 3.0363701671010546, 3.9715560166540556};
  for (int i = 0; i < 4; ++i) {
    EXPECT_TRUE(near(val('L', i + 1), L[static_cast<std::size_t>(i)])) << "L " << i + 1;
    EXPECT_TRUE(near(val('E', i + 1), E[static_cast<std::size_t>(i)])) << "E " << i + 1;
    EXPECT_TRUE(near(val('M', i + 1), M[static_cast<std::size_t>(i)])) << "M " << i + 1;
  }
  // -2 logLik of lavaan.
  EXPECT_TRUE(near(col(gcol::kFitValue), 1933.8241581401537));
  EXPECT_TRUE(near(FITRES.F, 1933.8241581401537));
  // Statistics: the 691 observed values, the 10 of the covariance formula
  // and the 4 of the means formula; 12 parameters.
  EXPECT_EQ(FITRES.DF, 691 + 10 + 4 - 12);
  if (HasFailure()) ADD_FAILURE() << report;
  expect_switches_change_nothing();
}

// Later evaluations of a run, where the patterns' inverses are kept while
// only means move and built again when the covariance moves: each value
// the same to the last bit as without the cache (the patterns' sums off),
// and with the sums the same to rounding, every pattern taken by its sums.
TEST_F(VlFitJobTest, KeptPatternInversesChangeNothing) {
  job("fiml");
  const double start = group_value();
  struct Step {
    char matrix;
    int element;
    double change;
  };
  const Step steps[] = {{'M', 2, 0.25}, {'M', 3, -0.5}, {'L', 1, 0.1}, {'M', 1, 0.125}, {'E', 4, 0.2}};
  for (const Step& st : steps) {
    val(st.matrix, st.element) += st.change;
    const double summed = later_value();
    const int patterns = summed_patterns();
    VLCEL.SUMS = false;
    const double cached = later_value();
    const double again = later_value();
    RECCEL.CACHE = false;
    const double nocache = later_value();
    RECCEL.reset();
    VLCEL.SUMS = true;
    EXPECT_EQ(cached, nocache) << st.matrix << " " << st.element;
    EXPECT_EQ(cached, again) << st.matrix << " " << st.element;
    EXPECT_NE(cached, start) << st.matrix << " " << st.element;
    EXPECT_NEAR(summed, cached, kSumRounding * std::fabs(cached)) << st.matrix << " " << st.element;
    EXPECT_EQ(patterns, static_cast<int>(VLCEL.GROUPSUMS[1].SUMMED.size())) << st.matrix << " " << st.element;
    EXPECT_GT(patterns, 1);
  }
}

// y = b0 + b1 x + e with x a definition variable: the ML regression in
// closed form (OLS b, sigma^2 = RSS/n, -2 ln L = n ln(2 pi sigma^2) + n).
TEST_F(VlFitJobTest, DefinitionVariableRegressionEqualsTheClosedForm) {
  const std::string report = job("defreg");
  EXPECT_TRUE(near(val('B', 1), 0.61630759663007662));
  EXPECT_TRUE(near(val('C', 1), 0.71210101981391472));
  EXPECT_TRUE(near(val('V', 1), 0.48892546192703534));
  EXPECT_TRUE(near(col(gcol::kFitValue), 84.893273427457757));
  if (HasFailure()) ADD_FAILURE() << report;
  expect_switches_change_nothing();
}

// SAMECOV (integer column 4) says the covariance formula does not use the
// definition values: the covariance is not re-evaluated per record and the
// pattern cache serves the group, while the means (SAMEMEA, column 3, not
// set) still follow x record by record.
TEST_F(VlFitJobTest, SameCovKeepsTheCovarianceAndStillReevaluatesTheMeans) {
  std::string text = read_file(kDir / "defreg.qv");
  text.replace(text.find(" Start 1 V 1 1"), 0, " Options SAMECOV\n");
  fs::copy_file(kDir / "defreg.dat", dir_ / "defreg.dat");
  const std::string report = run(text);
  EXPECT_EQ(jobbase::IGRPTB(jobbase::IWORKS.ix(), 1, jobbase::igcol::kSameCov, 1), 1);
  EXPECT_TRUE(near(val('B', 1), 0.61630759663007662));
  EXPECT_TRUE(near(val('C', 1), 0.71210101981391472));
  EXPECT_TRUE(near(col(gcol::kFitValue), 84.893273427457757)) << report;
  expect_switches_change_nothing();
}

// Two groups of the same records and model: each group's value is the
// one-group value, and the groups' workspace areas stay where they are from
// evaluation to evaluation and from run to run (WSTOP does not creep).
TEST_F(VlFitJobTest, TwoRecordGroupsKeepTheirAreasFromCallToCall) {
  const std::string report = job("two");
  EXPECT_TRUE(near(col(gcol::kFitValue, 1), 1933.8241581401537)) << report;
  EXPECT_TRUE(near(col(gcol::kFitValue, 2), 1933.8241581401537));
  const auto& f = FITARR;
  auto X = jobctl::testing_support::JobTest::X();
  std::vector<double> x(X.ptr(f.X), X.ptr(f.X) + f.N);
  std::vector<double> g(static_cast<std::size_t>(f.N), 0.0);
  int top = 0;
  for (int k = 0; k < 6; ++k) {
    OBJCEL.FFIRST = k % 3 != 0;  // a new run at the first and fourth call
    int mode = 0;
    double fobj = 0.0;
    FITFUN(mode, f.N, x, fobj, g, 0, jobbase::IWORKS.ix().span(), X.span());
    if (k == 0) top = jobbase::MAINPR.WSTOP;
    EXPECT_EQ(jobbase::MAINPR.WSTOP, top) << "call " << k;
    EXPECT_EQ(col(gcol::kFitValue, 1), col(gcol::kFitValue, 2)) << "call " << k;
  }
}

// Records far from the model after the start, one variable of mean 0 at a
// scale of 1.  Sixty records 60 sd away (likelihood e^-1801, below the
// range of a double) add their own -2 ln L, ln(2 pi) + 3600 each, beside an
// ordinary record's ln(2 pi) + 0.25 (R: -2 * dnorm(0.5, log = TRUE)), and
// the call has its value.  So do records of a variance of 5e-41 at their
// mean (each density e^45.5, which a floor on the density's range used to
// refuse): 61 (ln 2 pi + ln 5e-41), refs/records_refs.txt AT_MEAN.  Records
// whose quadratic form overflows (1e200 from the mean under a variance of
// 1e-200) have no log-density: they add 2 FSCALE each, for at most 50
// records of an evaluation, and MODE is -1; the last record, at its mean,
// adds its own ln 2 pi + ln 1e-200 (AT_MEAN).
TEST_F(VlFitJobTest, FarRecordsAddTheirTermsAndRecordsWithoutALogDensityTwiceTheScaleFiftyTimesAtMost) {
  const double ln2pi = 1.8378770664093453;
  struct Case {
    const char* what;
    const char* record;
    const char* last;
    const char* variance;
    double F;
    int mode;
  };
  const Case cases[] = {
      {"far below", " 60.0\n", " 0.5\n", "1", 61.0 * ln2pi + 60.0 * 3600.0 + 0.25, 0},
      {"variance 5e-41 at the mean", " 0.0\n", " 0.0\n", "5E-41", -5548.4791038687, 0},
      {"quadratic form beyond the range", " 1E200\n", " 0.0\n", "1E-200", 100.0 - 458.6791415324, -1},
  };
  for (const Case& c : cases) {
    std::string text = "Sixty records far from the model\n Data NGroups=1 NInputvars=1 NObservations=1000\n Rectangular\n";
    for (int i = 0; i < 60; ++i) text += c.record;
    text += c.last + std::string(" End Rectangular\n Begin Matrices;\n  V SY 1 1\n  M FU 1 1\n End Matrices;\n"
                                 " Matrix V ") +
            c.variance + "\n Matrix M 0\n Covariance V /\n Means M /\nEnd\n";
    const std::string report = build(text);
    col(gcol::kFitValue) = 1.0;  // a value computed before: not the start
    OBJCEL.FSCALE = 1.0;
    OBJCEL.FMODE = 0;
    const double f = group_value();
    EXPECT_NEAR(f, c.F, 1e-12 * std::fabs(c.F)) << c.what << "\n" << report;
    EXPECT_EQ(OBJCEL.FMODE, c.mode) << c.what;
  }
}

// After the start the short loop takes a usable pattern by its sums, and
// leaves to the record loop a pattern whose summed distance is beyond the
// range of a double: two variables of variance 1e-200 and mean 0, sixty
// records of the first alone 1e200 from the mean (no log-density: 2 FSCALE
// each for fifty of them, MODE -1) and one of it at the mean, ten of both at
// the mean.  F is 50 x 2 + 21 (ln 2 pi + ln 1e-200) (closed form, as the
// AT_MEAN rows of refs/records_refs.txt), the second pattern by its sums.
TEST_F(VlFitJobTest, APatternTakenByItsSumsBesideOneLeftToItsRecordsAddsUp) {
  std::string text = "Two patterns\n Data NGroups=1 NInputvars=2 NObservations=1000\n Rectangular\n";
  for (int i = 0; i < 60; ++i) text += " 1E200 .\n";
  text += " 0.0 .\n";
  for (int i = 0; i < 10; ++i) text += " 0.0 0.0\n";
  text += " End Rectangular\n Begin Matrices;\n  V SY 1 1\n  M FU 1 1\n  I ID 2 2\n  U UN 1 2\n End Matrices;\n"
          " Matrix V 1E-200\n Matrix M 0\n Covariance V@I /\n Means M*U /\nEnd\n";
  const std::string report = build(text);
  col(gcol::kFitValue) = 1.0;  // a value computed before: not the start
  OBJCEL.FSCALE = 1.0;
  OBJCEL.FMODE = 0;
  const double f = group_value();
  EXPECT_NEAR(f, -9532.261972180395, 1e-12 * 9532.261972180395) << report;
  EXPECT_EQ(OBJCEL.FMODE, -1);
  EXPECT_EQ(summed_patterns(), 1);
  OBJCEL.FMODE = 0;
  VLCEL.SUMS = false;
  EXPECT_NEAR(group_value(), f, kSumRounding * std::fabs(f));
  EXPECT_EQ(OBJCEL.FMODE, -1);
  VLCEL.SUMS = true;
}

// Records of J members with one common mean M and variance V (V I, M U) in
// units where the density's old floors refused them: twenty proportions of
// sd 0.03 (K = sqrt(det) (2 pi)^(J/2) about 1e-22), ten members of sd 0.003,
// seventy of variance 9.5e8 (K beyond 1e300) and seventy of sd 3.1 (every
// record's ln L between -194 and -165, so no density above 1e-32).  At the
// closed-form maximum (M the mean, V the mean squared deviation, -2 ln L =
// N (ln(2 pi V) + 1)) with the matrices fixed, and fitted: twenty
// proportions from a start far from the data, seventy of sd 3.1 from the
// maximum (no error 97 there).  References: refs/records_refs.R, RECORDS
// rows (closed form; mvtnorm at the values as written).  The data files are
// tests/fit/records/.
TEST_F(VlFitJobTest, RecordsInAnyUnitsHaveTheirDensityAtTheMaximum) {
  struct Case {
    const char* data;
    int J, N;
    const char* M;  // as the script gives them: the maximum, or the start
    const char* V;
    bool free;
    double F, m, v;  // records_refs.txt
  };
  const Case cases[] = {
      {"p20.dat", 20, 50, "0.4996861", "0.00094596253679", false, -4125.4305249891, 0.4996861, 0.00094596253679},
      // Fitted from V 0.02: at the optimum the curvature in V is some
      // hundreds of times that at the start, where the difference intervals
      // were first taken; the run takes them again there and claims a
      // minimum (result code 0 or 1, optim/README.md).
      {"p20.dat", 20, 50, "0.5", "0.02", true, -4125.4305249891, 0.4996861, 0.00094596253679},
      {"m10_sd003.dat", 10, 50, "0.499994272", "8.93175513402e-06", false, -4394.0102862079, 0.499994272,
       8.93175513402e-06},
      {"m70_var96e8.dat", 70, 20, "-1096.29092857", "946562218.463", false, 32908.7140594303, -1096.29092857,
       946562218.463},
      {"m70_sd31.dat", 70, 20, "0.0802990714286", "9.23413990685", false, 7085.0983583124, 0.0802990714286,
       9.23413990685},
      {"m70_sd31.dat", 70, 20, "0.0802990714286", "9.23413990685", true, 7085.0983583124, 0.0802990714286,
       9.23413990685},
  };
  const fs::path records = fs::path(QV_FAMILIES_DIR) / ".." / "records";
  for (const Case& c : cases) {
    fs::copy_file(records / c.data, dir_ / c.data, fs::copy_options::overwrite_existing);
    const std::string J = std::to_string(c.J);
    const std::string free = c.free ? " Free" : "";
    const std::string text = "Records of one mean and one variance\n Data NGroups=1 NInputvars=" + J +
                             " NObservations=" + std::to_string(c.N) + "\n Rectangular File=" + c.data +
                             "\n Begin Matrices;\n  V SY 1 1" + free + "\n  M FU 1 1" + free + "\n  I ID " + J + " " +
                             J + "\n  U UN 1 " + J + "\n End Matrices;\n Matrix V " + c.V + "\n Matrix M " + c.M +
                             "\n Covariance V@I /\n Means M*U /\nEnd\n";
    const std::string report = run(text);
    SCOPED_TRACE(std::string(c.data) + (c.free ? ", fitted" : ", fixed at the maximum"));
    EXPECT_TRUE(qv::testing_support::near_ref(col(gcol::kFitValue), c.F, 1e-9)) << report;
    EXPECT_TRUE(qv::testing_support::near_ref(FITRES.F, c.F, 1e-9));
    EXPECT_TRUE(near(val('M', 1), c.m));
    EXPECT_TRUE(near(val('V', 1), c.v));
    if (c.free) {
      EXPECT_TRUE(FITRES.INFORM == 0 || FITRES.INFORM == 1) << FITRES.INFORM << "\n" << report;
    } else {
      expect_switches_change_nothing();
    }
  }
}

// Two models weighted 0.3 and 0.7, no free parameters: the sum of
// -2 ln(0.3 f1 + 0.7 f2) over the records' observed values (mvtnorm).
TEST_F(VlFitJobTest, MixtureOfTwoModelsEqualsTheDirectSum) {
  const std::string report = job("mix");
  EXPECT_TRUE(near(col(gcol::kFitValue), 140.10473796302412)) << report;
  expect_switches_change_nothing();
}

// Box-Cox transform (lambda 0.5, c 1) with its Jacobian (mvtnorm).
TEST_F(VlFitJobTest, PowerTransformWithItsJacobianEqualsTheDirectSum) {
  const std::string report = job("power");
  EXPECT_TRUE(near(col(gcol::kFitValue), 135.22470649027892)) << report;
  expect_switches_change_nothing();
}

// The patterns' sums at means 1e12 times the spread (three variables of
// spread about 1 at 1e12, -2e12 and 5e11, a quarter of the values missing,
// seven patterns; the model fixed): each value, by the patterns' sums and
// record by record, is R's to rounding at the data's centre, a quarter
// spread off it and 40 spreads off (refs/pattern_sums_refs.R, PSUM3: each
// record's dmvnorm at its own y - mu).  A running sum of the values lost the
// digits of the spread to their size.
TEST_F(VlFitJobTest, PatternSumsHoldAtMeansFarLargerThanTheSpread) {
  const std::string report = job("psum3");
  const double centre[3] = {1e12, -2e12, 5e11};
  struct Case {
    double offset[3];
    double F;  // pattern_sums_refs.txt
  };
  const Case cases[] = {
      {{0.0, 0.0, 0.0}, 3559.54389846858},
      {{0.25, -0.5, 0.125}, 3686.07830120817},
      {{40.0, 30.0, -20.0}, 938765.121233166},
  };
  for (const Case& c : cases) {
    for (int j = 0; j < 3; ++j) val('M', j + 1) = centre[j] + c.offset[j];
    SCOPED_TRACE(c.F);
    const double summed = later_value();
    EXPECT_EQ(summed_patterns(), 7);
    VLCEL.SUMS = false;
    const double records = later_value();
    VLCEL.SUMS = true;
    EXPECT_TRUE(qv::testing_support::near_ref(records, c.F, 1e-12)) << report;
    EXPECT_TRUE(qv::testing_support::near_ref(summed, c.F, 1e-12));
    EXPECT_NEAR(summed, records, kSumRounding * std::fabs(records));
  }
}

// One variable of 4000 records at 1e12 +- 1, the mean fixed at 1e12 and the
// variance fitted (refs/pattern_sums_refs.R, BM1: V and -2 ln L in closed
// form), the same job continued after itself ("Options MUltiple") with the
// same figures to the last bit, and the records' statistics file (the
// pedigree-statistics lines, written record by record at the estimates)
// summing to the same -2 ln L.  Before, the running sum of the values gave
// 11393.553 and V 1.010567.
TEST_F(VlFitJobTest, PatternSumsAtALargeMeanFitAloneAndContinuedAsTheClosedForm) {
  constexpr double kV = 1.0106242370382, kF = 11393.7810512709;
  fs::copy_file(kDir / "bm1.dat", dir_ / "bm1.dat");
  std::string text = read_file(kDir / "bm1.qv");
  const std::string alone_report = run(text);
  EXPECT_TRUE(qv::testing_support::near_ref(FITRES.F, kF, 1e-10)) << alone_report;
  EXPECT_TRUE(qv::testing_support::near_ref(val('V', 1), kV, 1e-6));
  const double alone_F = FITRES.F, alone_V = val('V', 1);
  // The file of the records' statistics: -2 ln L of each record first.
  OBJCEL.FFIRST = true;
  {
    runtime::OpenSpec spec;
    spec.file = "ped.out";
    spec.status = "REPLACE";
    runtime::open_unit(runtime::kOutFileUnit, spec);
    OBJCEL.PEDOUT = true;
    later_value();
    OBJCEL.PEDOUT = false;
    runtime::close_unit(runtime::kOutFileUnit);
  }
  std::istringstream lines(read_file(dir_ / "ped.out"));
  std::string line;
  double sum = 0.0;
  int records = 0;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    double f = 0.0;
    if (fields >> f) {
      sum += f;
      ++records;
    }
  }
  EXPECT_EQ(records, 4000);
  // (Each line's figure has nine digits.)
  EXPECT_TRUE(qv::testing_support::near_ref(sum, kF, 1e-9));
  // The job again, continued after itself.
  text.insert(text.find("End\n"), " Options MUltiple\n");
  text += "#Group 1\n Start 0.8 V 1 1 1\n Covariance V /\n Means M /\nEnd\n";
  reset_all();
  qv::testing_support::set_startup_constants();
  std::vector<double> Fs;
  const std::string report = run_jobs(text, 2, [&] { Fs.push_back(FITRES.F); });
  ASSERT_EQ(Fs.size(), 2u) << report;
  EXPECT_EQ(Fs[0], alone_F);
  EXPECT_EQ(Fs[1], alone_F) << report;
  EXPECT_EQ(val('V', 1), alone_V);
}

}  // namespace
}  // namespace qv::fit
