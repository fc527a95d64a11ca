// Models whose data come in large or small units: the same model fitted to
// the same data in five units (1e-4, 1, 1000, 1e6 and 1e9 times the base
// unit), with start values of the data's scale, reaches the same optimum;
// the default-bound warnings lead to it; and the cases that stopped short
// in large or small units reach their references.
//
// References (the data in scale/, integers in thousandths of the base unit):
// refs/scale_refs.R (output refs/scale_refs.txt): the mean and variance of
// 124 values, closed form (and R's optim from three starts); the regression
// of 200 prices on their size (a definition variable), lm; one factor of
// five indicators from their covariance matrix (N = 300), lavaan with the
// Wishart likelihood, and the same with two loadings constrained equal; one
// factor with means of three reaction times from 150 raw records, lavaan.
// refs/scale_units_refs.R (refs/scale_units_refs.txt): the saturated means
// and covariance matrix of two variables, closed form; linear growth on four
// occasions, lavaan; two groups with shared loadings, nlminb from ten starts
// (and lavaan).  In data k times the base unit -2 ln L is the base's plus
// 2 N ln k for each rescaled variable (the Jacobian of the change of units),
// chi-squared is the base's, and each estimate is k^p times the base's (p =
// 1 for means, slopes and loadings, 2 for variances).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fit/fitdrv.hpp"
#include "fit/fitscale.hpp"
#include "fit/fitsetup.hpp"
#include "fit/fitstat.hpp"
#include "fit/newtchk.hpp"
#include "jobbase/areas.hpp"
#include "jobbase/tabnames.hpp"
#include "jobbase/workspace.hpp"
#include "ref_check.hpp"
#include "support/script_dir.hpp"
#include "job_values.hpp"

namespace qv::fit {
namespace {

namespace fs = std::filesystem;

const fs::path kData = fs::path(QV_FAMILIES_DIR) / ".." / "scale";

// A value given in thousandths of the base unit, written in the unit 10^p
// times the base exactly, as a person would type it (p = 0: a decimal; else
// the integer with its power of ten).
std::string in_unit(long long v, int p) {
  if (p == 0) {
    char b[40];
    std::snprintf(b, sizeof b, "%s%lld.%03lld", v < 0 ? "-" : "", std::llabs(v) / 1000, std::llabs(v) % 1000);
    return b;
  }
  return std::to_string(v) + "E" + std::to_string(p - 3);
}

// The records of a data file, the columns in `scaled` in unit 10^p, the
// others in the base unit.
std::string records(const std::string& file, const std::vector<int>& scaled, int p) {
  std::ifstream in(kData / file);
  std::string line, out;
  while (std::getline(in, line)) {
    std::istringstream s(line);
    long long v = 0;
    int c = 0;
    std::string row;
    while (s >> v) {
      bool sc = false;
      for (int j : scaled) sc = sc || j == c;
      row += (row.empty() ? "" : " ") + in_unit(v, sc ? p : 0);
      ++c;
    }
    if (!row.empty()) out += row + "\n";
  }
  return out;
}

// The lower triangle of an order-n covariance matrix in unit 10^p (its
// elements 10^2p times the base's).
std::string covariances(const std::string& file, int n, int p) {
  std::ifstream in(kData / file);
  std::string line, out;
  int r = 0;
  while (std::getline(in, line) && r < n) {
    std::istringstream s(line);
    long long v = 0;
    for (int c = 0; c <= r && (s >> v); ++c) out += (c ? " " : "") + in_unit(v, 2 * p);
    out += "\n";
    ++r;
  }
  return out;
}

std::string num(double v) {
  char b[40];
  std::snprintf(b, sizeof b, "%.6g", v);
  return b;
}

// Bounds carried along with the data in unit 10^p: +-1000 units for means,
// slopes and loadings, 0 to 1000 squared units for variances, +-100 for
// covariances (a covariance started on its bound beside variances started on
// theirs keeps the matrix positive definite).  A start value below 0.01 in magnitude is taken as 0.01, so
// that in small units the bounds bring the start to the data's scale.
std::string lin(int p) { return num(-1e3 * std::pow(10.0, p)) + " " + num(1e3 * std::pow(10.0, p)); }
std::string var(int p) { return "0 " + num(1e3 * std::pow(10.0, 2 * p)); }
std::string cov(int p) { return num(-1e2 * std::pow(10.0, 2 * p)) + " " + num(1e2 * std::pow(10.0, 2 * p)); }

// One model: its script in unit 10^p, start values scaled with the data,
// with or without Bound statements wide enough for every unit.
struct Model {
  const char* name;
  std::string (*script)(int p, bool bounds);
  int n;                 // records (raw data) or 0 (covariance matrices: chi-squared)
  int rescaled;          // variables in unit 10^p
  double base;           // -2 ln L or chi-squared in the base unit (reference above)
  double rel;            // its tolerance (relative)
  struct Est {
    char letter;
    int power;                  // the estimate is k^power times the base's
    std::vector<double> values;  // in the base unit (reference above); |x| for loadings
  };
  std::vector<Est> est;
};

std::string uni(int p, bool bounds) {
  const double kd = std::pow(10.0, p);
  return "Mean and variance of 124 values\n"
         " Data NGroups=1 NInputvars=1 NObservations=124\n Labels x\n Rectangular\n" +
         records("uni.dat", {0}, p) +
         " End Rectangular\n Begin Matrices;\n  M FU 1 1 Free\n  V SY 1 1 Free\n End Matrices;\n"
         " Start " + num(10 * kd) + " M 1 1\n Start " + num(0.8 * 25.92 * kd * kd) + " V 1 1\n" +
         (bounds ? " Bound " + lin(p) + " M 1 1 1\n Bound " + var(p) + " V 1 1 1\n" : "") + " Means M /\n Covariance V /\nEnd\n";
}

std::string house(int p, bool bounds) {
  const double kd = std::pow(10.0, p);
  return "Price on size\n Data NGroups=1 NInputvars=2 NObservations=200\n Labels price size\n Rectangular\n" +
         records("house.dat", {0}, p) +
         " End Rectangular\n Definition size ;\n Begin Matrices;\n  M FU 1 1 Free\n  B FU 1 1 Free\n"
         "  V SY 1 1 Free\n  D FU 1 1\n End Matrices;\n Specification D\n  -1\n"
         " Start " + num(0.2 * kd) + " M 1 1\n Start " + num(kd) + " B 1 1\n Start " + num(0.25 * kd * kd) +
         " V 1 1\n" + (bounds ? " Bound " + lin(p) + " M 1 1 1 B 1 1 1\n Bound " + var(p) + " V 1 1 1\n" : "") +
         " Means M + D*B /\n Covariance V /\nEnd\n";
}

std::string five(int p, bool bounds) {
  const double kd = std::pow(10.0, p);
  return "Five indicators of one factor\n Data NGroups=1 NInputvars=5 NObservations=300\n CMatrix\n" +
         covariances("five.cov", 5, p) +
         " Begin Matrices;\n  L FU 5 1 Free\n  E DI 5 5 Free\n End Matrices;\n"
         " Start " + num(kd) + " L 1 1 - L 5 1\n Start " + num(2 * kd * kd) + " E 1 1 - E 5 5\n" +
         (bounds ? " Bound " + lin(p) + " L 1 1 1 - L 1 5 1\n Bound " + var(p) + " E 1 1 1 - E 1 5 5\n" : "") +
         " Covariance L*L' + E /\nEnd\n";
}

// The five indicators with their first two loadings constrained equal (a
// constraint group).
std::string five_constrained(int p, bool bounds) {
  std::string script = five(p, bounds);
  script.replace(script.find("NGroups=1"), 9, "NGroups=2");
  return script +
         "The constraint\n Constraint\n Begin Matrices = Group 1;\n  K FU 1 5\n End Matrices;\n"
         " Matrix K 1 -1 0 0 0\n Constraint K*L;\nEnd\n";
}

std::string rt(int p, bool bounds) {
  const double kd = std::pow(10.0, p);
  return "Three reaction times\n Data NGroups=1 NInputvars=3 NObservations=150\n Labels r1 r2 r3\n Rectangular\n" +
         records("rt.dat", {0, 1, 2}, p) +
         " End Rectangular\n Begin Matrices;\n  L FU 3 1 Free\n  E DI 3 3 Free\n  M FU 1 3 Free\n End Matrices;\n"
         " Start " + num(0.3 * kd) + " L 1 1 - L 3 1\n Start " + num(0.1 * kd * kd) + " E 1 1 - E 3 3\n Start " +
         num(3 * kd) + " M 1 1 - M 1 3\n" +
         (bounds ? " Bound " + lin(p) + " L 1 1 1 - L 1 3 1 M 1 1 1 - M 1 1 3\n Bound " + var(p) + " E 1 1 1 - E 1 3 3\n" : "") +
         " Means M /\n Covariance L*L' + E /\nEnd\n";
}

// Saturated means and covariance matrix; the covariance keeps its default
// start (0.01, whatever the unit).
std::string two(int p, bool bounds) {
  const double kd = std::pow(10.0, p);
  return "Two variables, free means and covariance matrix\n"
         " Data NGroups=1 NInputvars=2 NObservations=60\n Labels x y\n Rectangular\n" +
         records("two.dat", {0, 1}, p) +
         " End Rectangular\n Begin Matrices;\n  M FU 1 2 Free\n  S SY 2 2 Free\n End Matrices;\n"
         " Start " + num(3 * kd) + " M 1 1 M 1 2\n Start " + num(kd * kd) + " S 1 1 S 2 2\n" +
         (bounds ? " Bound " + lin(p) + " M 1 1 M 1 2\n Bound " + cov(p) + " S 2 1\n Bound " + var(p) + " S 1 1 S 2 2\n" : "") +
         " Means M /\n Covariance S /\nEnd\n";
}

// Linear growth: the latent covariance of intercept and slope starts at 0.
std::string growth(int p, bool bounds) {
  const double kd = std::pow(10.0, p);
  return "Linear growth on four occasions\n Data NGroups=1 NInputvars=4 NObservations=250\n CMatrix\n" +
         covariances("growth.cov", 4, p) +
         " Begin Matrices;\n  L FU 4 2\n  P SY 2 2 Free\n  E DI 4 4 Free\n End Matrices;\n"
         " Matrix L 1 0 1 1 1 2 1 3\n"
         " Start " + num(kd * kd) + " P 1 1\n Start " + num(0.2 * kd * kd) + " P 2 2\n Start 0 P 2 1\n"
         " Start " + num(0.5 * kd * kd) + " E 1 1 - E 4 4\n" +
         (bounds ? " Bound " + cov(p) + " P 2 1\n Bound " + var(p) + " P 1 1 P 2 2 E 1 1 - E 4 4\n" : "") +
         " Covariance L*P*L' + E /\nEnd\n";
}

// Two groups, one factor, the loadings shared, group 2's factor variance
// free.
std::string tg(int p, bool bounds) {
  const double kd = std::pow(10.0, p);
  return "One factor in two groups\n Data NGroups=2 NInputvars=4 NObservations=259\n CMatrix\n" +
         covariances("tg1.cov", 4, p) +
         " Begin Matrices;\n  L FU 4 1 Free\n  E DI 4 4 Free\n End Matrices;\n"
         " Start " + num(0.8 * kd) + " L 1 1 1 - L 1 4 1\n Start " + num(0.5 * kd * kd) + " E 1 1 1 - E 1 4 4\n" +
         (bounds ? " Bound " + lin(p) + " L 1 1 1 - L 1 4 1\n Bound " + var(p) + " E 1 1 1 - E 1 4 4\n" : "") +
         " Covariance L*L' + E /\nEnd\n"
         "Group 2\n Data NInputvars=4 NObservations=211\n CMatrix\n" +
         covariances("tg2.cov", 4, p) +
         " Begin Matrices;\n  L FU 4 1 = L1\n  E DI 4 4 Free\n  P SY 1 1 Free\n End Matrices;\n"
         " Start " + num(0.5 * kd * kd) + " E 2 1 1 - E 2 4 4\n Start 1 P 2 1 1\n" +
         (bounds ? " Bound " + var(p) + " E 2 1 1 - E 2 4 4\n Bound 0 100 P 2 1 1\n" : "") +
         " Covariance L*P*L' + E /\nEnd\n";
}

const Model kModels[] = {
    // Closed form: mean, variance with divisor n, n ln(2 pi) + n ln v + n.
    {"uni", &uni, 124, 1, 755.53081244, 1e-8, {{'M', 1, {11.7067661290}}, {'V', 2, {25.9225528566}}}},
    // lm: coefficients, residual variance with divisor n, -2 logLik.
    {"house", &house, 200, 1, 198.66511930, 1e-8,
     {{'M', 1, {0.4981463272}}, {'B', 1, {1.2068614794}}, {'V', 2, {0.1580962159}}}},
    // lavaan (Wishart): chi-squared, loadings, residual variances.
    {"five", &five, 0, 5, 3.58004041, 1e-6,
     {{'L', 1, {0.91487015, 1.88770536, 2.86462442, 4.81807741, 7.66299151}},
      {'E', 2, {0.36301259, 1.43756847, 3.69192685, 9.48512988, 20.81156091}}}},
    // lavaan (raw-data ML): -2 logLik, loadings, residual variances, means.
    {"rt", &rt, 150, 3, 719.07063473, 1e-8,
     {{'L', 1, {0.39291053, 0.51237868, 0.35968552}},
      {'E', 2, {0.08738852, 0.28133709, 0.23150116}},
      {'M', 1, {2.98308667, 4.46738000, 3.78608000}}}},
    // Closed form: the ML means and covariance matrix (divisor n).
    {"two", &two, 60, 2, 363.32724616, 1e-8,
     {{'M', 1, {2.9166166667, 2.3048333333}}, {'S', 2, {0.8854068031, 0.4537193694, 1.8835491056}}}},
    // lavaan (Wishart): chi-squared and residual variances.
    {"growth", &growth, 0, 4, 1.41340777, 1e-6, {{'E', 2, {0.47615705, 0.34084623, 0.35949883, 0.35352452}}}},
    // nlminb from ten starts (lavaan 4.93835606): chi-squared and the
    // shared loadings.
    {"two groups", &tg, 0, 4, 4.93835528, 1e-6,
     {{'L', 1, {0.93101487, 1.23851569, 0.67471308, 1.12265535}}}},
    // lavaan (Wishart): chi-squared of the constrained model.
    {"constrained", &five_constrained, 0, 5, 112.05181428, 1e-7, {}},
};

// The stored values of matrix `letter` of group 1 after the run (the
// estimates: the driver leaves the solution in the elements).
std::vector<double> values(char letter) { return job_values::group1_values(letter); }

// The fit's value in unit 10^p: the base's plus the Jacobian term.
double in_unit_value(const Model& m, int p) {
  return m.base + 2.0 * m.n * m.rescaled * p * std::log(10.0);
}

int count(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

using ScaleTest = testing_support::ScriptDirTest;

// The units of the table: 10^p times the base unit, the base first.
constexpr int kUnits[] = {0, -4, 3, 6, 9};

// Each model in each unit reaches its reference optimum: -2 ln L differs
// from the base's by the Jacobian term, chi-squared is the same, every
// estimate scales with the data, and the result code is the base unit's (a
// claimed minimum, 0 or 1), with no warning of a default bound or of a
// search short of the optimum.  Before, the models in large units stayed
// where they started (uni at 1000: 2471.987 for 2468.654), the saturated
// model's covariance stayed at its default start 0.01 from 1000 on, the
// growth model's latent covariance at its start 0, the constrained model
// at 1000 stopped at chi-squared 2820.568, and the reaction times in 1e-4
// (starts of 0.01 and bounds of the data's scale, sizes taken there 10^4
// times the optimum's) ended with result code 6 at the reference's -2 ln L,
// the estimates 1e-3 off; the sizes now follow the search there.
TEST_F(ScaleTest, TheSameModelInOtherUnitsReachesTheSameOptimum) {
  for (const Model& m : kModels) {
    int base_code = -1;
    for (int p : kUnits) {
      SCOPED_TRACE(std::string(m.name) + " in unit 1e" + std::to_string(p));
      const std::string out = run_script(m.script(p, true));
      if (p == 0) base_code = FITRES.INFORM;
      EXPECT_TRUE(testing_support::near_ref(FITRES.F, in_unit_value(m, p), m.rel, 2e-4)) << out;
      EXPECT_TRUE(FITRES.INFORM == 0 || FITRES.INFORM == 1) << FITRES.INFORM;
      EXPECT_EQ(FITRES.INFORM, base_code) << out;
      EXPECT_FALSE(NEWTCHK.FAILED);
      EXPECT_EQ(count(out, "default bound") + count(out, "measured against the size") + count(out, "CODE RED"), 0)
          << out;
      for (const Model::Est& e : m.est) {
        const std::vector<double> got = values(e.letter);
        ASSERT_GE(got.size(), e.values.size()) << e.letter;
        const double f = std::pow(10.0, p * e.power);
        for (std::size_t i = 0; i < e.values.size(); ++i)
          EXPECT_TRUE(testing_support::near_ref(std::fabs(got[i]), e.values[i] * f, 2e-5)) << e.letter << " " << i;
      }
    }
  }
}

// The reaction times in 1e-4 from starts of 0.01: the variances fall by
// seven orders of magnitude on the way, and the sizes are taken again as
// they go (each time a parameter falls below a hundredth of its value where
// they were taken), within the limit of such runs; the reference is reached
// with the result code of the base unit.
TEST_F(ScaleTest, SizesAreTakenAgainAsTheSearchMovesFarFromWhereTheyWereTaken) {
  const Model& rt = kModels[3];
  ASSERT_STREQ(rt.name, "rt");
  run_script(rt.script(0, true));
  const int base_code = FITRES.INFORM;
  EXPECT_EQ(FITSCL.RESIZES, 0);
  const std::string out = run_script(rt.script(-4, true));
  EXPECT_TRUE(FITSCL.SCALED);
  EXPECT_GE(FITSCL.RESIZES, 1);
  EXPECT_LE(FITSCL.RESIZES, kResizeLimit);
  EXPECT_TRUE(testing_support::near_ref(FITRES.F, in_unit_value(rt, -4), rt.rel, 2e-4)) << out;
  EXPECT_EQ(FITRES.INFORM, base_code) << out;
  const std::vector<double> e = values('E');
  ASSERT_EQ(e.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_TRUE(testing_support::near_ref(e[i], rt.est[1].values[i] * 1e-8, 2e-5)) << i;
}

// The runs that go on from new sizes share the major iterations limit: under
// IT=5 the reaction times in 1e-4 end with result code 4 after five major
// iterations in all, and the advice names the limit the user set.
TEST_F(ScaleTest, RunsOnNewSizesShareTheIterationsLimit) {
  const Model& rt = kModels[3];
  ASSERT_STREQ(rt.name, "rt");
  std::string script = rt.script(-4, true);
  script.insert(script.rfind("End"), " Options IT=5\n");
  const std::string out = run_script(script);
  EXPECT_GE(FITSCL.RESIZES, 1) << out;
  EXPECT_EQ(FITRES.INFORM, 4) << out;
  EXPECT_EQ(FITDRVC.MAJITS, 5) << out;
  EXPECT_EQ(count(out, "Current value is 5"), 1) << out;
}

// Models of ordinary size keep their path: every size the seam measures at
// the start lies in the ordinary band, and the optimizer runs on the
// parameters as they are, except where a nonlinear constraint is judged in
// the units of the scaled search (the constrained model); in 1e6 times the
// base unit it runs on the scaled parameters from its first step, and needs
// no continued search.
TEST_F(ScaleTest, ModelsOfOrdinarySizeRunOnTheirParametersAsTheyAre) {
  for (const Model& m : kModels) {
    SCOPED_TRACE(m.name);
    run_script(m.script(0, true));
    EXPECT_TRUE(FITSCL.MEASURED);
    EXPECT_EQ(FITSCL.SCALED, FITARR.NNLCON > 0);
    EXPECT_EQ(NEWTCHK.RUNS, 0);
    for (double d : FITSCL.D) {
      EXPECT_GE(d, kOrdinaryLow);
      EXPECT_LE(d, kOrdinaryHigh);
    }
  }
  for (const Model& m : kModels) {
    SCOPED_TRACE(m.name);
    run_script(m.script(6, true));
    EXPECT_TRUE(FITSCL.SCALED);
    EXPECT_EQ(NEWTCHK.RUNS, 0);
  }
}

// A saturated one-factor model of three times in microseconds (variances
// 1e4 to 6.4e7), bounds 1e10 as one might write them: chi-squared 0 on 0 df
// (closed form: exactly identified).  Before, it ended at 3.502 with no word.
TEST_F(ScaleTest, ASaturatedModelInMicrosecondsFitsExactly) {
  const std::string out = run_script(
      "Saturated one factor, three times in microseconds\n"
      " Data NGroups=1 NInputvars=3 NObservations=200\n CMatrix\n 10000\n 60000 1000000\n 480000 4800000 64000000\n"
      " Begin Matrices;\n  L FU 3 1 Free\n  E DI 3 3 Free\n End Matrices;\n"
      " Start 50 L 1 1\n Start 500 L 2 1\n Start 4000 L 3 1\n"
      " Start 5000 E 1 1\n Start 500000 E 2 2\n Start 30000000 E 3 3\n"
      " Bound -1E10 1E10 L 1 1 1 - L 1 3 1\n Bound 0 1E10 E 1 1 1 - E 1 3 3\n"
      " Covariance L*L' + E /\nEnd\n");
  EXPECT_TRUE(testing_support::near_ref(FITRES.F, 0.0, 0.0, 1e-4)) << out;
  EXPECT_EQ(FITRES.INFORM, 0) << out;
  // Closed form: l1^2 = s21 s31 / s32 and so on.
  const std::vector<double> l = values('L');
  const double closed[] = {std::sqrt(60000.0 * 480000.0 / 4800000.0), std::sqrt(60000.0 * 4800000.0 / 480000.0),
                           std::sqrt(480000.0 * 4800000.0 / 60000.0)};
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(testing_support::near_ref(std::fabs(l[i]), closed[i], 1e-4)) << i;
}

// Cases that stopped short in large or small units, each run as written
// (scale/, with its data file), against its reference: the R scripts beside
// the other references (refs/t1000_ref.R: the closed form of the saturated
// model, with the data of refs/t1000_ref_two.dat at 1, 10, 100 and 1000
// times; refs/tg_k6_ref.R: nlminb from ten starts on the matrices divided by
// 1e12; refs/small_units_ref.R and refs/mixed2_ref.R: closed forms).
TEST_F(ScaleTest, CasesThatStoppedShortReachTheirReferences) {
  struct Case {
    const char* script;
    const char* data;  // its data file, or ""
    double reference;  // -2 ln L, or chi-squared
    double before;     // the figure it stopped at
  };
  const Case cases[] = {
      // Two variables of size 3e5, the covariance at its default start 0.01.
      {"t1000.qv", "t1000.dat", 3071.464, 3102.243},
      // Two groups, covariance matrices in units of 1e6.
      {"tg_k6.qv", "", 6.180046, 432.509},
      // 299 values of variance 2.6e-13.
      {"small_units.qv", "uni_s3_km6_g1.dat", -7812.277, -5101.373},
      // A variance of 5.5e9 beside one of 1.8e-5.
      {"mixed2.qv", "mixed2.dat", 8281.4691, 11461.205},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    if (*c.data) copy_in(kData, {c.data});
    const std::string out = run_script(testing_support::read_file(kData / c.script));
    EXPECT_TRUE(testing_support::near_ref(FITRES.F, c.reference, 1e-6, 1e-3)) << out;
    EXPECT_TRUE(FITRES.INFORM == 0 || FITRES.INFORM == 1) << out;
    EXPECT_EQ(count(out, "CODE RED") + count(out, "measured against the size"), 0) << out;
    EXPECT_GT(std::fabs(c.before - c.reference), 1.0);
  }
}

// The guide's examples in other units, each as written (scale/) against its
// reference (refs/scale_cases_refs.R): the chi-squared (or -2 ln L shifted by
// the Jacobian term) and the estimates of the base unit, scaled.
TEST_F(ScaleTest, TheGuidesExamplesInOtherUnitsReachTheirReferences) {
  struct Case {
    const char* script;
    double reference;  // chi-squared, or -2 ln L
    char letter;       // a matrix of estimates
    int power;         // each estimate is 10^power times the base's
    std::vector<double> base;
  };
  const Case cases[] = {
      // The nonlinear constraint's example on its matrix times 10000 from
      // .5: the huge fit at the start scaled the objective so that the run
      // stopped at 5.814 claiming a minimum; the check of that minimum goes
      // on from there (lavaan: 4.89775559; loadings 100 times the base's).
      {"constraint_1f_x1e4.qv", 4.89775559, 'F', 2, {0.963867, 0.782937, 0.868705, 0.697468}},
      // The two-component mixture on its data times 1000, started at 1e6
      // and 2000: the probes measured a flat component's variances at ten
      // times their value, whose sizes sent the first step across 0 (code
      // -1); nlminb from three starts: 13680.956307.
      {"mixture_2c_x1000.qv", 13680.956307, 'P', 0, {}},
  };
  copy_in(kData, {"mixture_2c_x1000.dat"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    const std::string out = run_script(testing_support::read_file(kData / c.script));
    EXPECT_TRUE(testing_support::near_ref(FITRES.F, c.reference, 2e-6, 1e-4)) << out;
    EXPECT_TRUE(FITRES.INFORM == 0 || FITRES.INFORM == 1) << out;
    EXPECT_EQ(count(out, "CODE RED") + count(out, "WARNING"), 0) << out;
    const std::vector<double> got = values(c.letter);
    ASSERT_GE(got.size(), c.base.size());
    const double k = std::pow(10.0, c.power);
    for (std::size_t i = 0; i < c.base.size(); ++i)
      EXPECT_TRUE(testing_support::near_ref(std::fabs(got[i]), c.base[i] * k, 2e-5)) << c.letter << " " << i;
  }
}

// A covariance at its default start 0.01 beside variances of 10^2p: its
// curvature there lies far below what short steps resolve (1e-40 at p =
// 10), and the probes of its size grow the step until they measure it.
// Before, from p = 10 on, its size was taken as its start value, the
// optimizer's interval search found the fit constant in it, and it stayed at
// 0.01 with no word (t8.qv: -2 ln L 5865.345 for the closed form's
// 5834.566, and the same after Try Hard restarts, with CODE GREEN).
// References: the closed form (refs/scale_units_refs.R for the table's
// model, refs/scale_constraint_refs.R for t8.qv).
TEST_F(ScaleTest, ACovarianceAtItsDefaultStartMovesInAnyUnits) {
  const Model& two_model = kModels[4];
  ASSERT_STREQ(two_model.name, "two");
  for (int p : {-4, 0, 3, 6, 8, 10, 11}) {
    SCOPED_TRACE("unit 1e" + std::to_string(p));
    const std::string out = run_script(two_model.script(p, true));
    EXPECT_TRUE(testing_support::near_ref(FITRES.F, in_unit_value(two_model, p), 1e-8, 2e-4)) << out;
    EXPECT_TRUE(FITRES.INFORM == 0 || FITRES.INFORM == 1) << out;
    EXPECT_EQ(count(out, "CODE RED"), 0) << out;
    const std::vector<double> s = values('S');
    ASSERT_EQ(s.size(), 3u);
    EXPECT_TRUE(testing_support::near_ref(s[1], 0.4537193694 * std::pow(10.0, 2 * p), 2e-5)) << out;
  }
  copy_in(kData, {"t8.dat"});
  const std::string script = testing_support::read_file(kData / "t8.qv");
  for (const char* options : {"", " Options TH=-2\n"}) {
    SCOPED_TRACE(std::string("t8.qv") + options);
    std::string s = script;
    s.insert(s.rfind("End"), options);
    const std::string out = run_script(s);
    EXPECT_TRUE(testing_support::near_ref(FITRES.F, 5834.566, 1e-6, 1e-3)) << out;
    EXPECT_TRUE(testing_support::near_ref(values('S')[1], 6.261079e19, 2e-5)) << out;
  }
}

// A matrix in the unit 10^e times its base, written exactly: each element's
// decimal exponent moved by e.
std::string matrix_in_unit(const std::vector<std::vector<double>>& base, int e) {
  std::string out;
  for (const auto& row : base) {
    out += " ";
    for (double v : row) {
      char b[40];
      std::snprintf(b, sizeof b, "%.8E", v);
      std::string t = b;
      const std::size_t x = t.find('E');
      out += " " + t.substr(0, x) + "E" + std::to_string(std::stoi(t.substr(x + 1)) + e);
    }
    out += "\n";
  }
  return out;
}

// One factor for four measures whose loadings hold F1 F2 = F3^2 (a
// constraint group), from the covariance matrix `cov` of n cases, loadings
// and residual deviations started at `starts` (each applied to F and E),
// bounds +-`bound`.
std::string constrained_factor(const std::string& cov, int n, const std::string& starts, const std::string& bound) {
  std::istringstream st(starts);
  std::string start_lines;
  std::string v;
  for (int i = 1; st >> v; ++i)
    start_lines += " Start " + v + " F 1 " + std::to_string(i) + " 1 E 1 " + std::to_string(i) + " " +
                   std::to_string(i) + "\n";
  return "One factor, four measures\n Data NGroups=2 NInputvars=4 NObservations=" + std::to_string(n) +
         "\n CMatrix\n" + cov +
         " Begin Matrices;\n  F FU 4 1 Free\n  E DI 4 4 Free\n End Matrices;\n" + start_lines +
         " Bound -" + bound + " " + bound + " F 1 1 1 - F 1 4 1 E 1 1 1 - E 1 4 4\n"
         " Covariance F*F' + E*E' /\nEnd\n"
         "Constraint: f1 * f2 = f3 * f3\n Constraint\n Begin Matrices = Group 1;\n"
         "  A FU 1 4\n  B FU 1 4\n  C FU 1 4\n End Matrices;\n"
         " Matrix A 1 0 0 0\n Matrix B 0 1 0 0\n Matrix C 0 0 1 0\n"
         " Constraint (A*F)*(B*F) = (C*F)*(C*F) /\nEnd\n";
}

// A nonlinear constraint in other units: the one-factor model with F1 F2 =
// F3^2 of the guide (examples/constraint_1f.qv, its matrix times 10^2p and
// its starts .5 times 10^p) and of the units sweep (its seed 41, the
// matrix 10^2p times the base, starts and bounds 10^p times the base's).
// The constraint is judged in the units of the scaled search.  Before, on
// the parameters as they are, a constraint quadratic in loadings of 50 had
// values and a gradient thousands of times those on the scaled parameters,
// and the runs stopped with result code 6 far from the optimum (the guide's
// example: chi-squared 1411.222 in 1e4 and 166.872 in 1e6, 6.313 in 100;
// the sweep's: 748.132 in 1e6).  References (chi-squared and the base
// unit's loadings and residual deviations): nlminb from four starts,
// refs/scale_constraint_refs.R (lavaan beside it for the guide's example).
TEST_F(ScaleTest, ANonlinearConstraintInOtherUnitsReachesItsOptimum) {
  struct Case {
    const char* name;
    std::vector<std::vector<double>> cov;  // base unit
    int n;
    std::vector<double> starts;  // base unit
    double bound;                // base unit, or 0: none
    double chisq;
    std::vector<double> loadings, deviations;
  };
  const Case cases[] = {
      {"constraint_1f", {{2.25}, {0.95, 1.96}, {0.80, 0.62, 1.44}, {0.70, 0.66, 0.52, 1.69}}, 200,
       {0.5, 0.5, 0.5, 0.5}, 0.0, 4.89775560,
       {0.963865, 0.782939, 0.868705, 0.697468}, {1.109188, 1.120069, 0.896563, 1.097059}},
      {"sweep seed 41",
       {{1.53475953}, {0.442867538, 1.68233313}, {0.456775007, 0.767166655, 1.93917814},
        {0.468752269, 0.924561086, 0.683928535, 1.45948266}},
       387, {0.6, 0.6, 0.7, 0.6}, 1e4, 3.42475872,
       {0.520032, 0.999586, 0.720983, 0.926929}, {1.134468, 0.833919, 1.170905, 0.774781}},
  };
  for (const Case& c : cases) {
    for (int p : {-4, -2, 0, 2, 3, 6}) {
      SCOPED_TRACE(std::string(c.name) + " in unit 1e" + std::to_string(p));
      const double k = std::pow(10.0, p);
      std::string starts;
      for (double v : c.starts) starts += num(v * k) + " ";
      // In small units a bound of the data's size: the starts, which Qv
      // raises to 0.01, move onto it.
      const std::string bound = p < 0 ? num(10.0 * k) : num((c.bound > 0.0 ? c.bound : 1e4) * k);
      const std::string out = run_script(constrained_factor(matrix_in_unit(c.cov, 2 * p), c.n, starts, bound));
      EXPECT_TRUE(testing_support::near_ref(FITRES.F, c.chisq, 2e-6, 1e-4)) << out;
      EXPECT_TRUE(FITRES.INFORM == 0 || FITRES.INFORM == 1) << out;
      EXPECT_EQ(count(out, "CODE RED") + count(out, "default bound"), 0) << out;
      const std::vector<double> f = values('F'), e = values('E');
      ASSERT_EQ(f.size(), 4u);
      ASSERT_EQ(e.size(), 4u);
      for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_TRUE(testing_support::near_ref(std::fabs(f[i]), c.loadings[i] * k, 5e-5)) << "F " << i;
        EXPECT_TRUE(testing_support::near_ref(std::fabs(e[i]), c.deviations[i] * k, 5e-5)) << "E " << i;
      }
    }
  }
}

std::string advised_bounds(const std::string& out) {
  std::string lines;
  for (std::size_t p = out.find("\n    Bound "); p != std::string::npos; p = out.find("\n    Bound ", p + 1))
    lines += out.substr(p + 1, out.find('\n', p + 1) - p);
  return lines;
}

// Without Bound statements the models in 1000 times the base unit meet the
// default bounds.  The warnings name rescaling first, then one Bound
// statement per element (the same for its start value and its estimate), and
// never sit beside "CODE GREEN"; following either remedy reaches the optimum:
// the data in the base unit fit as above, and the script with the advised
// Bound lines reaches the reference in its own unit.
TEST_F(ScaleTest, FollowingTheDefaultBoundAdviceReachesTheOptimum) {
  for (const Model& m : kModels) {
    // The house model's start at the bound has no density (result code -1);
    // the others of the table are the seam's cases, not the advice's.
    const std::string name = m.name;
    if (name != "uni" && name != "five" && name != "rt") continue;
    SCOPED_TRACE(m.name);
    const int k = 3;
    const std::string plain = run_script(m.script(k, false));
    EXPECT_GE(count(plain, " Data in large units are the likely cause.  Rescaling them is the better remedy:"), 1)
        << plain;
    EXPECT_EQ(count(plain, "CODE GREEN"), 0) << plain;
    EXPECT_EQ(count(plain, "before the Options line, for instance"), 0) << plain;
    const std::string advice = advised_bounds(plain);
    ASSERT_FALSE(advice.empty()) << plain;
    // One remedy per element, however many warnings name it: the element is
    // the statement's last four words.
    std::istringstream lines(advice);
    std::string line;
    std::vector<std::pair<std::string, std::string>> seen;
    while (std::getline(lines, line)) {
      std::istringstream w(line);
      std::string word, lo, hi, elem;
      w >> word >> lo >> hi;
      std::getline(w, elem);
      for (const auto& [e, l] : seen)
        if (e == elem) { EXPECT_EQ(l, line); }
      seen.emplace_back(elem, line);
    }

    std::string widened = m.script(k, false);
    widened.insert(widened.rfind(" Covariance"), advice);
    const std::string wide = run_script(widened);
    EXPECT_EQ(count(wide, " ended the search on its default bound") + count(wide, "outside its default bounds"), 0)
        << wide;
    EXPECT_TRUE(testing_support::near_ref(FITRES.F, in_unit_value(m, k), 1e-8, 2e-4)) << wide;

    run_script(m.script(0, false));
    EXPECT_TRUE(testing_support::near_ref(FITRES.F, m.base, 1e-8, 2e-4));
  }
}

}  // namespace
}  // namespace qv::fit
