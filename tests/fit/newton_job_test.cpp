// The check of a run that claims a minimum, on whole jobs: where the Newton
// step predicts a fall of the fit, the search goes on and reaches the
// reference (or the result code says it did not); along a flat direction the
// Newton step brings the estimates to the reference's printed digits; an
// ordinary fit does not fire the check.
//
// References (refs/newton_refs.R, output in refs/newton_refs.txt; scripts
// and data in newton/): c1_default.qv, one factor for four variables with
// the constraint F1 F2 = F3^2, the least chi-squared 5.534768251 (nlminb and
// BFGS from 20 starts, the constraint substituted), also that of
// c1_x1000.qv, the same on its data times 1000 (chi-squared is free of
// units); tg_k6.qv, two groups in
// units of 1e6, 6.180045591 (nlminb from 10 starts on the rescaled
// matrices); the regression of houses_k.dat, lm: intercept 41.9140469,
// slope 118.2689752, ML residual variance 2908.212483, -2 ln L 5406.5854855.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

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
using testing_support::near_ref;
using testing_support::read_file;

const fs::path kDir = fs::path(QV_FAMILIES_DIR) / ".." / "newton";

// The stored values of matrix `letter` of group 1 after the run.
std::vector<double> values(char letter) { return job_values::group1_values(letter); }

bool claims_minimum() { return FITRES.INFORM == 0 || FITRES.INFORM == 1; }

using NewtonCheckTest = testing_support::ScriptDirTest;

// From the default starts the search used to claim a minimum at chi-squared
// 11.928 (code 0, no warning).  It now reaches the reference, with the
// constraint holding.
TEST_F(NewtonCheckTest, AConstrainedFactorModelReachesItsMinimum) {
  const std::string out = run_script(read_file(kDir / "c1_default.qv"));
  EXPECT_TRUE(near_ref(FITRES.F, 5.534768251, 0.0, 1e-3)) << out;
  const std::vector<double> f = values('F');
  ASSERT_EQ(f.size(), 4u);
  EXPECT_TRUE(near_ref(f[0] * f[1], f[2] * f[2], 1e-6)) << out;
}

// The same model on its data times 1000 (covariances times 1e6) from a
// start of 1 for every parameter, the bounds widened for loadings and
// deviations of 1e4: chi-squared is free of units, so the least value is the
// base's 5.534768251.  Recorded earlier as ending at 116.062 with result
// code 6 and CODE RED; the sizes must not lose it again.
TEST_F(NewtonCheckTest, TheConstrainedFactorModelInLargeUnitsReachesTheSameMinimum) {
  const std::string out = run_script(read_file(kDir / "c1_x1000.qv"));
  EXPECT_TRUE(near_ref(FITRES.F, 5.534768251, 0.0, 1e-3)) << out;
  EXPECT_TRUE(claims_minimum()) << out;
  EXPECT_FALSE(NEWTCHK.FAILED);
  EXPECT_EQ(out.find("CODE RED"), std::string::npos) << out;
  EXPECT_EQ(out.find("not a minimum"), std::string::npos) << out;
  const std::vector<double> f = values('F');
  ASSERT_EQ(f.size(), 4u);
  EXPECT_TRUE(near_ref(f[0] * f[1], f[2] * f[2], 1e-6)) << out;
}

// One variance under a loose optimality tolerance (OP=0.1): the search claims
// a minimum at 1.3825 (chi-squared 0.031).  The check predicts a fall of more
// than 0.001 and the search goes on to the closed form: the observed
// variance, chi-squared 0.
TEST_F(NewtonCheckTest, AMinimumClaimedShortOfTheOptimumIsSearchedOnToIt) {
  const std::string out = run_script(
      "One variance with a loose optimality tolerance\n Data NGroups=1 NInputvars=1 NObservations=301\n"
      " CMatrix\n  1.3628977449977859\n Begin Matrices;\n  A SY 1 1 Free\n End Matrices;\n Start 0.5 ALL\n"
      " Covariance A /\n Options OP=0.1\nEnd\n");
  EXPECT_TRUE(NEWTCHK.FIRED) << out;
  EXPECT_GE(NEWTCHK.RUNS, 1);
  EXPECT_TRUE(claims_minimum()) << out;
  EXPECT_FALSE(NEWTCHK.FAILED);
  EXPECT_TRUE(near_ref(FITRES.F, 0.0, 0.0, 1e-3)) << out;
  const std::vector<double> a = values('A');
  ASSERT_EQ(a.size(), 1u);
  EXPECT_TRUE(near_ref(a[0], 1.3628977449977859, 1e-4)) << out;
}

// Loadings and variances started at their scale in units of 1e6: the search
// used to claim a minimum at 432.509 with every loading at its start.  On
// scaled parameters it reaches the reference (tg_k6_ref.R, nlminb from 10
// starts); were it to stop short, the check would not let it claim a minimum.
TEST_F(NewtonCheckTest, AFitInLargeUnitsIsNotCalledAMinimumShortOfIt) {
  const std::string out = run_script(read_file(kDir / "tg_k6.qv"));
  if (near_ref(FITRES.F, 6.180045591, 0.0, 1e-3)) {
    EXPECT_TRUE(claims_minimum()) << out;
  } else {
    EXPECT_FALSE(claims_minimum()) << out;
    EXPECT_NE(out.find("that point is not a minimum"), std::string::npos) << out;
    EXPECT_EQ(out.find("CODE GREEN"), std::string::npos) << out;
  }
}

// The regression on an uncentred covariate: the search stops with the
// intercept at 41.8869 (code 1, CODE GREEN), a fall of -2 ln L of 8e-6 away
// from lm's; the Newton steps bring every estimate to lm's printed digits.
TEST_F(NewtonCheckTest, AFlatDirectionTakesTheNewtonStepToThePrintedOptimum) {
  copy_in(kDir, {"houses_k.dat"});
  const std::string out = run_script(
      "Prices on size, uncentred\n Data NGroups=1 NInputvars=2 NObservations=500\n Labels price size\n"
      " Rectangular File=houses_k.dat\n Definition size ;\n Begin Matrices;\n  B FU 1 1 Free\n  C FU 1 1 Free\n"
      "  D FU 1 1\n  V SY 1 1 Free\n End Matrices;\n Specification D size\n Start 3000 V 1 1\n"
      " Covariance V /\n Means B + C*D /\nEnd\n");
  EXPECT_FALSE(NEWTCHK.FIRED) << out;
  EXPECT_TRUE(NEWTCHK.STEPPED) << out;
  EXPECT_TRUE(claims_minimum()) << out;
  EXPECT_TRUE(near_ref(FITRES.F, 5406.5854855, 0.0, 1e-4)) << out;
  // Within half a unit of the fourth decimal, as printed.
  EXPECT_TRUE(near_ref(values('B')[0], 41.9140469, 0.0, 5e-5)) << out;
  EXPECT_TRUE(near_ref(values('C')[0], 118.2689752, 0.0, 5e-5)) << out;
  EXPECT_TRUE(near_ref(values('V')[0], 2908.212483, 0.0, 5e-4)) << out;
}

// The three-factor CFA of the guide reaches its minimum by the search
// alone: the check neither fires nor steps, and the report is the one
// without it (its golden, examples_cfa_hs9, is unchanged).
TEST_F(NewtonCheckTest, AnOrdinaryFitDoesNotFireTheCheck) {
  copy_in(kDir, {"hs9.cov"});
  const std::string out = run_script(read_file(kDir / "cfa_hs9.qv"));
  EXPECT_FALSE(NEWTCHK.FIRED) << out;
  EXPECT_FALSE(NEWTCHK.STEPPED) << out;
  EXPECT_FALSE(NEWTCHK.FAILED);
  EXPECT_TRUE(claims_minimum()) << out;
}


// examples/cfa_hs9.qv with its matrix times 3000 (guide_x3000.qv): the search
// claimed a minimum (code 1, CODE GREEN) at chi-squared 1939.922, factor
// correlations at 0.999, where the fit function curves downward (a saddle
// point: the check's Hessian could not be finished there, a difference
// point had no value, and the check returned without a verdict).  The
// check now takes one-sided differences there, finds the negative
// curvature, and the search goes on to lavaan's 85.022053 (chi-squared is
// free of units; refs: the x3000 folder's check.R and lavaan on hs9.cov).
TEST_F(NewtonCheckTest, ASaddlePointInLargeUnitsIsLeftForTheMinimum) {
  copy_in(kDir, {"hs9_3000.cov"});
  const std::string out = run_script(read_file(kDir / "guide_x3000.qv"));
  EXPECT_TRUE(NEWTCHK.FIRED) << out;
  EXPECT_TRUE(NEWTCHK.HESSIAN) << out;
  EXPECT_TRUE(near_ref(FITRES.F, 85.022053, 0.0, 1e-3)) << out;
  EXPECT_TRUE(claims_minimum()) << out;
  EXPECT_FALSE(NEWTCHK.FAILED);
}

// A one-factor model in variances of 1e-11 to 1e-9 (cfa_cov_km5.qv) whose
// search met 86 points without a value and ended at chi-squared 763.948 with
// code 0 and only that note, where the least value is 7.998799 (nlminb from
// the data's starts, small_note0's check.R).  There the Hessian is positive
// definite but nearly singular (least eigenvalue 1.9e-4 where its diagonal
// is 1; R's BFGS on scaled parameters stays at 763.945): the check cannot
// tell the point from a minimum, and says so; code 0 and CODE GREEN are
// not given.
TEST_F(NewtonCheckTest, AFlatPointAtTheEdgeOfTheModelIsNotCalledAMinimum) {
  const std::string out = run_script(read_file(kDir / "cfa_cov_km5.qv"));
  if (near_ref(FITRES.F, 7.998799, 0.0, 1e-3)) {
    EXPECT_TRUE(claims_minimum()) << out;
    return;
  }
  EXPECT_NE(FITRES.INFORM, 0) << out;
  EXPECT_EQ(out.find("CODE GREEN"), std::string::npos) << out;
  EXPECT_TRUE(NEWTCHK.UNSEEN || NEWTCHK.FAILED) << out;
  EXPECT_NE(out.find("the check cannot tell that point"), std::string::npos) << out;
}

// The regression with its intercept held below 41.9 by a constraint group
// (hcon4.qv): the constraint is active, and the precision step used to be
// skipped under it (V 2908.2128).  The step along the constraint keeps it,
// and V reaches the closed form of the constrained fit, 2908.212494
// (con_prec's hcon_ref.R: slope and ML residual variance with the
// intercept at 41.9).
TEST_F(NewtonCheckTest, ThePrecisionStepIsTakenUnderAnActiveConstraint) {
  copy_in(kDir, {"houses_k.dat"});
  const std::string out = run_script(read_file(kDir / "hcon4.qv"));
  EXPECT_TRUE(claims_minimum()) << out;
  EXPECT_TRUE(near_ref(values('B')[0], 41.9, 0.0, 5e-5)) << out;
  EXPECT_TRUE(near_ref(values('V')[0], 2908.212494, 0.0, 5e-5)) << out;
}

// Three variances fitted to a covariance matrix: the closed form is the
// observed variances, chi-squared 199 (sum ln S_ii - ln det S) = 46.489355
// (worked by hand, refs/newton_refs.R).  In variances of 1e-10 up to 1e3
// the check passes at the closed form: no CODE RED, no warning of the
// check.
TEST_F(NewtonCheckTest, TheClosedFormOfVariancesPassesInAnyUnits) {
  const double S[3][3] = {{2.0, 0.3, -0.2}, {0.3, 1.5, 0.4}, {-0.2, 0.4, 0.8}};
  for (const double k : {1e-10, 1e-4, 1.0, 1e3}) {
    SCOPED_TRACE(k);
    std::string script = "Three variances\n Data NGroups=1 NInputvars=3 NObservations=200\n CMatrix\n";
    char buf[64];
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j <= i; ++j) {
        std::snprintf(buf, sizeof buf, " %.10g", S[i][j] * k);
        script += buf;
      }
      script += "\n";
    }
    std::snprintf(buf, sizeof buf, " Start %.10g ALL\n", k);
    script += " Begin Matrices;\n  D DI 3 3 Free\n End Matrices;\n" + std::string(buf) + " Covariance D /\nEnd\n";
    const std::string out = run_script(script);
    EXPECT_TRUE(near_ref(FITRES.F, 46.489355, 0.0, 1e-3)) << out;
    const std::vector<double> d = values('D');
    ASSERT_EQ(d.size(), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(near_ref(d[static_cast<std::size_t>(i)], S[i][i] * k, 1e-4)) << out;
    EXPECT_TRUE(claims_minimum()) << out;
    EXPECT_FALSE(NEWTCHK.FAILED) << out;
    EXPECT_EQ(out.find("CODE RED"), std::string::npos) << out;
  }
}

}  // namespace
// A line search that fails (the optimizer's code 6) says nothing of where it
// stopped.  The check measures that point: at the minimum (two groups in
// units of 10, chi-squared 6.401082, refs/stalled_refs.R: nlminb and BFGS
// from three starts) it passes and the code becomes 1, CODE GREEN; short of
// it (the same model in units of 1e-3 from starts far from the data, least
// chi-squared 1.615986) the code stays 6 with CODE RED.
TEST_F(NewtonCheckTest, ALineSearchThatStopsAtTheMinimumIsCalledOneAndShortOfItStaysSix) {
  const struct {
    const char* script;
    double least;
    bool reached;
  } cases[] = {{"tg_s317_k1.qv", 6.401082, true}, {"tg_s529_km3.qv", 1.615986, false}};
  for (const auto& c : cases) {
    const std::string out = run_script(read_file(kDir / c.script));
    if (c.reached) {
      EXPECT_TRUE(near_ref(FITRES.F, c.least, 0.0, 1e-5)) << c.script;
      EXPECT_EQ(FITRES.INFORM, 1) << c.script << out;
      EXPECT_NE(out.find("CODE GREEN"), std::string::npos) << c.script << out;
    } else {
      EXPECT_GT(FITRES.F, c.least + 0.01) << c.script << out;
      EXPECT_EQ(FITRES.INFORM, 6) << c.script << out;
      EXPECT_NE(out.find("CODE RED"), std::string::npos) << c.script << out;
    }
  }
}

}  // namespace qv::fit
