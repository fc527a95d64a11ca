// The Newton step and its predicted decrease on quadratic models whose
// figures are worked by hand (g and H are the gradient and Hessian of F/2,
// so the decrease of F is g' H^-1 g on the free parameters, on the null space
// of the active constraints' rows), and the test of a printed digit.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "fit/newtchk.hpp"
#include "jobbase/areas.hpp"

namespace qv::fit {
namespace {

struct StepCase {
  const char* what;
  std::vector<double> g, h;  // h column-major
  std::vector<int> freev;
  std::vector<double> jac;  // m rows of n, row-major
  int m;
  bool notpd;
  double decrease;
  std::vector<double> step;
};

const StepCase kStepCases[] = {
    // H^-1 g = (0.5, 0.25): g' H^-1 g = 0.5 + 0.5.
    {"two free parameters", {1, 2}, {2, 0, 0, 8}, {1, 1}, {}, 0, false, 1.0, {-0.5, -0.25}},
    // The second is on a bound: the first alone, 1 * 1 / 2.
    {"a parameter on its bound is held", {1, 2}, {2, 0, 0, 8}, {1, 0}, {}, 0, false, 0.5, {-0.5, 0.0}},
    // x1 + x2 held: z = (1, -1)/sqrt 2, z'g = -1/sqrt 2, z'Hz = 5: 0.5 / 5; step -z (z'g)/5.
    {"an active constraint's row", {1, 2}, {2, 0, 0, 8}, {1, 1}, {1, 1}, 1, false, 0.1, {0.1, -0.1}},
    // The same row twice is one constraint.
    {"a repeated row counts once", {1, 2}, {2, 0, 0, 8}, {1, 1}, {1, 1, 2, 2}, 2, false, 0.1, {0.1, -0.1}},
    // Both rows independent: nothing left to move.
    {"as many constraints as parameters", {1, 2}, {2, 0, 0, 8}, {1, 1}, {1, 1, 1, -1}, 2, false, 0.0, {0, 0}},
    // Parameters of units 1e8 apart: 1e-8/1e-8 + 1e8/1e8.
    {"units far apart", {1e-4, 1e4}, {1e-8, 0, 0, 1e8}, {1, 1}, {}, 0, false, 2.0, {-1e4, -1e-4}},
    // Eigenvalues -1 and 3.
    {"a saddle", {0.1, 0.1}, {1, 2, 2, 1}, {1, 1}, {}, 0, true, -1.0, {}},
    // Negative curvature along the first parameter.
    {"a negative diagonal", {0.1, 0.1}, {-1, 0, 0, 1}, {1, 1}, {}, 0, true, -1.0, {}},
    // The saddle's negative direction (1, -1) lies across the row x1 - x2: on its null space
    // (1, 1)/sqrt 2 the curvature is 3, z'g = 0.2/sqrt 2: 0.02 / 3.
    {"a saddle cut by a constraint", {0.1, 0.1}, {1, 2, 2, 1}, {1, 1}, {1, -1}, 1, false, 0.02 / 3.0,
     {-0.1 / 3.0, -0.1 / 3.0}},
};

TEST(NewtonStepTest, PredictsTheDecreaseAndTheStepOfQuadraticModels) {
  for (const StepCase& c : kStepCases) {
    SCOPED_TRACE(c.what);
    const Newtvrd v = newton_step(c.g, c.h, c.freev, c.jac, c.m);
    ASSERT_TRUE(v.ESTIMATED);
    EXPECT_EQ(v.NOTPD, c.notpd);
    if (c.notpd) continue;
    EXPECT_NEAR(v.DECREASE, c.decrease, 1e-12 * (1.0 + c.decrease));
    ASSERT_EQ(v.STEP.size(), c.step.size());
    for (std::size_t i = 0; i < c.step.size(); ++i)
      EXPECT_NEAR(v.STEP[i], c.step[i], 1e-12 * (1.0 + std::fabs(c.step[i]))) << i;
  }
}

TEST(NewtonStepTest, AHessianThatIsNotFiniteGivesNoVerdict) {
  const std::vector<double> g{1, 2}, h{2, 0, 0, NAN};
  const std::vector<int> freev{1, 1};
  EXPECT_FALSE(newton_step(g, h, freev, {}, 0).ESTIMATED);
}

// The least eigenvalue of a pair's scaled 2 x 2 part, worked by hand, and
// never below the whole reduced Hessian's (newton_step's LAMMIN), whatever
// the other parameters: the check at the edge of a model's domain takes it
// as the verdict of negative curvature without the rest of the Hessian.
struct PairCase {
  const char* what;
  double ci, cj, hij, least;
};

const PairCase kPairCases[] = {
    // Scaled [[1, r], [r, 1]], r = 6 / sqrt(4 * 9) = 1: least 0.
    {"a singular pair", 4.0, 9.0, 6.0, 0.0},
    // r = 12 / 6 = 2: least 1 - 2.
    {"a pair of thresholds that meet", 4.0, 9.0, 12.0, -1.0},
    // [[-1, 0], [0, 1]]: least -1.
    {"a negative curvature", -4.0, 9.0, 0.0, -1.0},
    // [[0, 1], [1, 1]] (a curvature of 0 keeps its unit 1): (1 - sqrt 5) / 2.
    {"a flat parameter", 0.0, 1.0, 1.0, 0.5 * (1.0 - std::sqrt(5.0))},
};

TEST(NewtonStepTest, APairsLeastEigenvalueBoundsTheWholeHessians) {
  for (const PairCase& c : kPairCases) {
    SCOPED_TRACE(c.what);
    EXPECT_NEAR(pair_least_eigenvalue(c.ci, c.cj, c.hij), c.least, 1e-14);
    // The pair as parameters 1 and 3 of four, the others coupled to them.
    const int n = 4;
    std::vector<double> h(static_cast<std::size_t>(n * n), 0.0);
    auto set = [&](int i, int j, double v) { h[static_cast<std::size_t>(i + j * n)] = h[static_cast<std::size_t>(j + i * n)] = v; };
    set(0, 0, c.ci);
    set(2, 2, c.cj);
    set(0, 2, c.hij);
    set(1, 1, 5.0);
    set(3, 3, 0.5);
    set(0, 1, 1.5);
    set(1, 2, -2.0);
    set(2, 3, 0.7);
    set(1, 3, 0.1);
    const std::vector<double> g{0.1, -0.2, 0.3, 0.05};
    const std::vector<int> freev{1, 1, 1, 1};
    const Newtvrd v = newton_step(g, h, freev, {}, 0);
    ASSERT_TRUE(v.ESTIMATED);
    EXPECT_LE(v.LAMMIN, c.least + 1e-12);
  }
}

struct DigitCase {
  double a, b;
  bool differs;
};

TEST(PrintedDigitsTest, AStepCountsWhereItMovesThePrintedFigureByTwoUnits) {
  const DigitCase cases[] = {
      {41.8869, 41.9140, true},      // four decimals
      {0.75135, 0.75136, false},     // crosses a rounding edge only
      {0.7514, 0.75155, true},       // 1.5 units
      {2908.0951, 2908.2125, true},  //
      {1.0e5, 1.00001e5, false},     // five significant digits: a unit is 10
      {1.0e5, 1.0002e5, true},       //
      {1.0e-5, 1.1e-5, true},        // 1.0000E-05 against 1.1000E-05
  };
  for (const DigitCase& c : cases) EXPECT_EQ(printed_differs(c.a, c.b), c.differs) << c.a << " " << c.b;
  // With NDecimals 2 the unit is 0.01.
  jobbase::MAINPR.PRTFMT = "F8.2";
  EXPECT_FALSE(printed_differs(41.8869, 41.8969));
  EXPECT_TRUE(printed_differs(41.8869, 41.9140));
  jobbase::MAINPR.PRTFMT = std::string(80, ' ');
}


// The noise of a fit function along a line: a smooth function whose values
// carry a known noise gives that noise back within a factor of two; a
// polynomial of low degree has no noise beyond its rounding; equal values
// have none.  (Moré and Wild's estimate: the scaled k-th differences.)
TEST(NoiseTest, TheDifferencesOfALineGiveTheNoise) {
  // Noise of standard deviation 1e-6 drawn by a fixed linear congruential
  // sequence (uniform on [-sqrt 3, sqrt 3] 1e-6), on a quadratic.
  std::vector<double> f;
  unsigned long long state = 12345;
  double sum2 = 0.0;
  for (int k = -3; k <= 3; ++k) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    const double u = static_cast<double>(state >> 11) / 9007199254740992.0;
    const double e = (2.0 * u - 1.0) * std::sqrt(3.0) * 1e-6;
    sum2 += e * e;
    f.push_back(100.0 + 1e-3 * k + 1e-6 * k * k + e);
  }
  const double noise = noise_from_line(f);
  EXPECT_GT(noise, 0.3e-6);
  EXPECT_LT(noise, 3e-6);
  std::vector<double> quad;
  for (int k = -3; k <= 3; ++k) quad.push_back(1.0 + 0.5 * k + 0.25 * k * k);
  EXPECT_LT(noise_from_line(quad), 1e-14);
  EXPECT_EQ(noise_from_line(std::vector<double>(7, 5.0)), 0.0);
}

}  // namespace
}  // namespace qv::fit
