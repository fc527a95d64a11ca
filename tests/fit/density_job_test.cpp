// The record likelihoods (fit codes 9 and 10) where cases lie far in the
// tail of a density: one far case among standard normal values, and two
// normal components far apart.  Whole jobs are fitted and their optimum is
// checked against references written by tests/fit/refs/density_refs.R
// (R 4.2; its output is density_refs.txt beside it): closed forms, and the
// mixture likelihood written out in R and minimised there by optim and
// nlminb from several starts.  The data files are tests/fit/density/.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "fit/fitstat.hpp"
#include "jobbase/tabnames.hpp"
#include "jobctl/job_fixture.hpp"
#include "ref_check.hpp"
#include "support/expect_stop.hpp"

namespace qv::fit {
namespace {

namespace gcol = jobbase::gcol;
namespace fs = std::filesystem;

const fs::path kDir = fs::path(QV_FAMILIES_DIR) / ".." / "density";

using qv::testing_support::near_ref;

class DensityJobTest : public jobctl::testing_support::JobInDirTest {
 protected:
  DensityJobTest() : JobInDirTest("qv_density_") {}
  void SetUp() override {
    JobInDirTest::SetUp();
    qv::testing_support::set_startup_constants();
  }
  // Copies the data file next to the job and runs the script.
  std::string job(const std::string& data, const std::string& text) {
    fs::copy_file(kDir / data, dir_ / data);
    return run(text);
  }
};

// One variable: mean M and variance V free, M started at 0.01 and V at v.
// The values of the data file as the script's raw data (code 9, RM) or
// the file read as rectangular records (code 10).
std::string one_variable(const std::string& data, bool raw, double v) {
  const std::string records =
      raw ? " RAw\n" + qv::testing_support::read_file(kDir / data) : " Rectangular File=" + data + "\n";
  return "One far case among standard normal values\n Data NGroups=1 NInputvars=1 NObservations=2000\n" + records +
         " Begin Matrices;\n  M FU 1 1 Free\n  V SY 1 1 Free\n End Matrices;\n Start " + std::to_string(v) +
         " V 1 1\n Means M /\n Covariance V /\n" + (raw ? " Options RM\n" : "") + "End\n";
}

// A far case of 10, 20 or 30 among 1999 standard normal values: the
// maximum is the closed form (mean, variance with divisor n,
// -2 ln L = n ln(2 pi s2) + n; nlminb from four starts gives the same).
// The variance starts at 10, where the far case's density is above the
// floor; at the maximum it is e^-47, e^-164 and e^-306, which the search
// must be free to reach.  Raw data and rectangular records alike.
TEST_F(DensityJobTest, OneFarCaseReachesTheClosedFormMaximum) {
  struct Case {
    int k;
    double F, mu, s2;  // density_refs.txt, OUTLIER rows
  };
  const Case cases[] = {
      {10, 5816.2943448698106, 0.0076628999999999994, 1.0727979113035899},
      {20, 6077.8711080194116, 0.0126629, 1.2226962823035901},
      {30, 6449.7380546346631, 0.017662899999999999, 1.47254465330359},
  };
  bool shown = false;
  for (const Case& c : cases) {
    for (const bool raw : {true, false}) {
      const std::string data = "outlier" + std::to_string(c.k) + ".dat";
      const std::string report = job(data, one_variable(data, raw, 10.0));
      fs::remove(dir_ / data);
      SCOPED_TRACE((raw ? "raw data, far case " : "records, far case ") + std::to_string(c.k));
      EXPECT_TRUE(near_ref(col(gcol::kFitValue), c.F, 1e-9));
      EXPECT_TRUE(near_ref(FITRES.F, c.F, 1e-9));
      EXPECT_TRUE(near_ref(val('M', 1), c.mu, 0.0, 1e-5));
      EXPECT_TRUE(near_ref(val('V', 1), c.s2, 1e-5));
      if (HasFailure() && !shown) {
        ADD_FAILURE() << report;
        shown = true;
      }
    }
  }
}

// Two components of 120 and 180 cases, N(0, 1) and N(d, 1) drawn, fitted
// as p N(m1, v1) + (1 - p) N(m2, v2) with p bounded to [0, 1].  References:
// the mixture likelihood in R (the log of the sum from the logs of its
// terms) minimised by optim and nlminb from several starts; at d = 12 and
// 25 it equals the closed form of the two groups fitted apart.  Each case
// lies hundreds of log units below the density of the component it is far
// from (e^-117 at d = 12, e^-419 at d = 25) and its mixture density is
// above e^-6.4.  Started near the components, wide of them (variances of
// 30 and 100, both means inside the data's range) and at the maximum.
TEST_F(DensityJobTest, SeparatedMixtureReachesItsMaximum) {
  struct Case {
    int d;
    double start_m1, start_m2, start_v, start_p;
    double F, p, m1, m2, v1, v2;  // density_refs.txt, MIX rows
  };
  const Case cases[] = {
      {4, -1.0, 5.0, 4.0, 0.5, 1194.7634462299989, 0.40278117357507781, -0.009966887036483997,
       3.9458821508673392, 0.92835158921244543, 0.88392803545800769},
      {12, -1.0, 13.0, 4.0, 0.5, 1224.3633535726444, 0.4, -0.023494166666666663, 11.936563888888889,
       0.90107587704930558, 0.90329613886265425},
      {25, -1.0, 26.0, 4.0, 0.5, 1224.3633535726442, 0.4, -0.023494166666666663, 24.936563888888887,
       0.90107587704930558, 0.90329613886265459},
      {12, 3.0, 9.0, 30.0, 0.5, 1224.3633535726444, 0.4, -0.023494166666666663, 11.936563888888889,
       0.90107587704930558, 0.90329613886265425},
      {25, 5.0, 15.0, 100.0, 0.5, 1224.3633535726442, 0.4, -0.023494166666666663, 24.936563888888887,
       0.90107587704930558, 0.90329613886265459},
      {25, -0.0235, 24.9366, 0.9, 0.4, 1224.3633535726442, 0.4, -0.023494166666666663, 24.936563888888887,
       0.90107587704930558, 0.90329613886265459},
  };
  bool shown = false;
  for (const Case& c : cases) {
    const std::string data = "mix" + std::to_string(c.d) + ".dat";
    const std::string text =
        "Two normal components\n Data NGroups=1 NInputvars=1 NObservations=300 NModel=2\n Rectangular File=" +
        data +
        "\n Begin Matrices;\n  V SY 1 1 Free\n  W SY 1 1 Free\n  M FU 1 1 Free\n  N FU 1 1 Free\n"
        "  P FU 1 1 Free\n  U UN 1 1\n End Matrices;\n Start " +
        std::to_string(c.start_v) + " V 1 1 W 1 1\n Start " + std::to_string(c.start_m1) + " M 1 1\n Start " +
        std::to_string(c.start_m2) + " N 1 1\n Start " + std::to_string(c.start_p) +
        " P 1 1\n Bound 0 1 P 1 1\n Covariance V _ W /\n Means M _ N /\n Weight P _ U-P /\nEnd\n";
    const std::string report = job(data, text);
    fs::remove(dir_ / data);
    SCOPED_TRACE("components " + std::to_string(c.d) + " sd apart, started at m2 = " + std::to_string(c.start_m2) +
                 ", variances " + std::to_string(c.start_v));
    EXPECT_TRUE(near_ref(col(gcol::kFitValue), c.F, 1e-9));
    EXPECT_TRUE(near_ref(val('P', 1), c.p, 1e-4));
    EXPECT_TRUE(near_ref(val('M', 1), c.m1, 0.0, 1e-4));
    EXPECT_TRUE(near_ref(val('N', 1), c.m2, 1e-5));
    EXPECT_TRUE(near_ref(val('V', 1), c.v1, 1e-4));
    EXPECT_TRUE(near_ref(val('W', 1), c.v2, 1e-4));
    if (HasFailure() && !shown) {
      ADD_FAILURE() << report;
      shown = true;
    }
  }
}

// Three classes of 100 cases, y = a_k + b_k x + e_k with x a definition
// variable, intercepts drawn at 0, 15 and 30 (a case lies e^-567 at worst
// under a class it is far from), weights q_k / sum(q) with q_1 = 1.
// Reference: the mixture likelihood in R minimised by nlminb from four
// starts, equal to the closed form of the three regressions fitted apart
// (lm; weights 1/3).  Started near the lines, wide of them and at R's
// solution.
TEST_F(DensityJobTest, ThreeClassMixtureRegressionReachesItsMaximum) {
  struct Start {
    const char* what;
    const char* lines;
  };
  const Start starts[] = {
      {"near the lines", " Start 1 A 1 1\n Start 14 A 2 1\n Start 29 A 3 1\n Start 1 V 1 1 W 1 1 Z 1 1\n"},
      {"wide", " Start 5 A 1 1\n Start 10 A 2 1\n Start 20 A 3 1\n Start 4 V 1 1 W 1 1 Z 1 1\n"},
      {"at R's solution",
       " Matrix A -0.0542 15.0425 29.8917\n Matrix B 1.1497 -1.0072 .4989\n Matrix V 1.0176\n Matrix W .9921\n"
       " Matrix Z .9389\n"},
  };
  // density_refs.txt, MIXREG3 rows.
  const double F = 1505.179843920987;
  const double a[] = {-0.054173217888320725, 15.042532202781993, 29.89169245348749};
  const double b[] = {1.1497070817831985, -1.0071938190590743, 0.49894698185158709};
  const double v[] = {1.0176190475527733, 0.99210364024882436, 0.93890176442528583};
  bool shown = false;
  for (const Start& st : starts) {
    const std::string text =
        "Three-class mixture regression\n Data NGroups=1 NInputvars=2 NObservations=300 NModel=3\n Labels y x\n"
        " Rectangular File=mixreg3.dat\n Definition x ;\n Begin Matrices;\n  A FU 3 1 Free\n  B FU 3 1 Free\n"
        "  D FU 1 1\n  V SY 1 1 Free\n  W SY 1 1 Free\n  Z SY 1 1 Free\n  Q FU 3 1 Free\n  K UN 3 1\n"
        " End Matrices;\n Specification D\n  -1\n Fix Q 1 1\n Matrix Q 1 1 1\n" +
        std::string(st.lines) +
        " Bound 0 1000 Q 2 1 Q 3 1\n Covariance V _ W _ Z /\n Means A + B*D /\n Weight Q % (\\sum(Q)@K) /\nEnd\n";
    const std::string report = job("mixreg3.dat", text);
    fs::remove(dir_ / "mixreg3.dat");
    SCOPED_TRACE(std::string("started ") + st.what);
    EXPECT_TRUE(near_ref(col(gcol::kFitValue), F, 1e-9));
    for (int k = 1; k <= 3; ++k) {
      const auto i = static_cast<std::size_t>(k - 1);
      EXPECT_TRUE(near_ref(val('A', k), a[i], 1e-5, 1e-4)) << "a " << k;
      EXPECT_TRUE(near_ref(val('B', k), b[i], 1e-4)) << "b " << k;
    }
    EXPECT_TRUE(near_ref(val('V', 1), v[0], 1e-4));
    EXPECT_TRUE(near_ref(val('W', 1), v[1], 1e-4));
    EXPECT_TRUE(near_ref(val('Z', 1), v[2], 1e-4));
    EXPECT_TRUE(near_ref(val('Q', 2), 1.0, 1e-4));
    EXPECT_TRUE(near_ref(val('Q', 3), 1.0, 1e-4));
    if (HasFailure() && !shown) {
      ADD_FAILURE() << report;
      shown = true;
    }
  }
}

// One record of J members, each at x, under means 0 and unit variances
// fixed: its distance q from the expected values is J x^2.  As raw data
// (code 9, RM) or as a rectangular record (code 10).
std::string one_record(int J, const std::string& x, bool raw) {
  std::string values;
  for (int j = 0; j < J; ++j) values += " " + x;
  const std::string n = std::to_string(J);
  return "One record at a distance from the means\n Data NGroups=1 NInputvars=" + n + " NObservations=1\n" +
         (raw ? " RAw\n" + values + "\n" : " Rectangular\n" + values + "\n End Rectangular\n") +
         " Begin Matrices;\n  I ID " + n + " " + n + "\n  M FU 1 " + n + "\n End Matrices;\n Covariance I /\n" +
         " Means M /\n" + (raw ? " Options RM\n" : "") + "End\n";
}

// The edge of error 97 at the starting values: a record lies too far when
// its distance q from the expected values is beyond the point where a
// chi-squared variable of J degrees of freedom has upper probability 1e-32
// (R: qchisq(1e-32, J, lower.tail = FALSE), 141.94 for J = 1 and 205.31
// for J = 20), whatever the density there.  Just inside (q = 141.9 and
// 205.2) the record has its value, -2 ln L = J ln 2 pi + q (mvtnorm,
// refs/records_refs.txt EDGE rows); just beyond (q = 142.0 and 205.4,
// BEYOND rows) the job stops with the STRANGE table.  Raw data and records
// alike.
TEST_F(DensityJobTest, RecordJustInsideTheFarPointAtTheStartHasItsValue) {
  struct Case {
    int J;
    const char* x;
    double F;
  };
  const Case cases[] = {{1, "11.9121786420", 143.7378770664}, {20, "3.2031234756", 241.9575413282}};
  for (const Case& c : cases)
    for (const bool raw : {true, false}) {
      SCOPED_TRACE(std::to_string(c.J) + (raw ? " members, raw data" : " members, records"));
      const std::string report = run(one_record(c.J, c.x, raw));
      EXPECT_TRUE(near_ref(col(gcol::kFitValue), c.F, 1e-9)) << report;
    }
}

using DensityJobDeathTest = DensityJobTest;

// At the starting values a record that lies beyond the far point from the
// expected values (from every component's, in a mixture) stops the job
// with its STRANGE table and error 97: one member and twenty just beyond
// the point (refs/records_refs.txt BEYOND rows), a record 40 sd from the
// start mean, a case 30 sd from the mean at the one-variable maximum, and
// a mixture record far from both components (the table shows the nearer
// one's mean, 3).
TEST_F(DensityJobDeathTest, RecordBeyondTheFarPointAtTheStartIsError97) {
  const std::string far40 =
      "A record far from the start mean\n Data NGroups=1 NInputvars=1 NObservations=3\n Rectangular\n 0.5\n 40.0\n"
      " -0.3\n End Rectangular\n Begin Matrices;\n  M FU 1 1 Free\n  V SY 1 1 Free\n End Matrices;\n"
      " Start 1 V 1 1\n Means M /\n Covariance V /\nEnd\n";
  const std::string mixture =
      "A record far from both components\n Data NGroups=1 NInputvars=1 NObservations=3 NModel=2\n Rectangular\n"
      " 0.5\n 40.0\n -0.3\n End Rectangular\n Begin Matrices;\n  V SY 1 1\n  M FU 1 1\n  N FU 1 1\n"
      "  W FU 2 1\n End Matrices;\n Matrix V 1\n Matrix N 3\n Matrix W .5 .5\n Covariance V _ V /\n"
      " Means M _ N /\n Weight W /\nEnd\n";
  const std::string table = "   Variable         Observed            Expected            \\(O-E\\)/sd\\(E\\)\n";
  struct Case {
    const char* what;
    std::string text;
    std::string data;
    std::string report;
  };
  const Case cases[] = {
      {"40 sd", far40, "",
       "STRANGE observation # 2\n\n" + table + "     1          0.4000D\\+02          0.1000D-01          0.3999D\\+02\n"},
      {"30 sd at the maximum", one_variable("outlier30.dat", true, 1.47254465330359), "",
       "STRANGE observation # 2000\n\n   Variable         Observed            Expected             \\(x-mu\\)/sd\n"
       "     1          0.3000D\\+02          0.1000D-01          0.2471D\\+02\n"},
      {"30 sd at the maximum, records", one_variable("outlier30.dat", false, 1.47254465330359), "outlier30.dat",
       "STRANGE observation # 2000\n\n" + table + "     1          0.3000D\\+02          0.1000D-01          0.2471D\\+02\n"},
      {"mixture", mixture, "",
       "STRANGE observation # 2\n\n" + table + "     1          0.4000D\\+02          0.3000D\\+01          0.3700D\\+02\n"},
  };
  for (const int J : {1, 20})
    for (const bool raw : {true, false}) {
      SCOPED_TRACE(std::to_string(J) + (raw ? " members beyond the far point, raw data" : " members beyond, records"));
      build(one_record(J, J == 1 ? "11.9163752878" : "3.2046840718", raw));
      EXPECT_QV_STOP(jobctl::run_job(),
                     "STRANGE observation # 1\n(.|\n)*" + qv::testing_support::error_stop_regex(97));
    }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!c.data.empty()) fs::copy_file(kDir / c.data, dir_ / c.data, fs::copy_options::overwrite_existing);
    build(c.text);
    EXPECT_QV_STOP(jobctl::run_job(), c.report + "(.|\n)*" + qv::testing_support::error_stop_regex(97));
  }
}

}  // namespace
}  // namespace qv::fit
