// Tests of the multivariate normal set-up, integrand, the one-dimensional
// normal functions and the exact bivariate routines.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "algebra/mvnsetup.hpp"
#include "mvnref.hpp"

namespace qv::algebra {
namespace {

using test::kBvTable;
using test::Phi;
using test::ref_upper;

TEST(Phitl, KnownValuesAndTails) {
  EXPECT_EQ(PHITL(0.0), 0.5);
  EXPECT_EQ(PHITL(-38.0), 0.0);
  EXPECT_EQ(PHITL(38.0), 1.0);
  for (double z = -36.0; z <= 8.0; z += 0.037) {
    const double ref = Phi(z);
    // Hart's forms are good to 3e-16 absolute and, in the tails, to about
    // 1e-8 relative (largest near the switch at |z| = 7.07).
    EXPECT_NEAR(PHITL(z), ref, 3e-16) << z;
    EXPECT_NEAR(PHITL(z), ref, 1e-8 * ref) << z;
  }
}

// Far in the tail the normal integral keeps its relative accuracy: a box's
// probability there is taken as Phi(-t), never as 1 - Phi(t).  References:
// R's pnorm (tests/algebra/refs/normal_tails_refs.R and .txt).
TEST(Phitl, TailsKeepTheirRelativeAccuracy) {
  struct {
    double z, ref;
  } const cases[] = {
      {-3, 0.0013498980316300946},  {-5, 2.8665157187919391e-07},  {-8, 6.2209605742717849e-16},
      {-9, 1.1285884059538408e-19}, {-20, 2.7536241186062337e-89}, {-37, 5.7255712225245771e-300},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(PHITL(c.z), c.ref, 1e-13 * c.ref) << c.z;
    EXPECT_NEAR(1.0 - PHITL(-c.z), c.ref, 0.5) << c.z;  // the complement exists, with no relative accuracy
  }
}

TEST(Phinv, EndsCentreAndInverse) {
  EXPECT_EQ(PHINV(0.0), -9.0);
  EXPECT_EQ(PHINV(1.0), 9.0);
  EXPECT_EQ(PHINV(0.5), 0.0);
  EXPECT_EQ(PHINV(-0.5), -9.0);
  EXPECT_EQ(PHINV(1.5), 9.0);
  // Phi(PHINV(p)) = p across the range, to a few units of rounding of z
  // (a relative change of z^2 * eps in Phi far in the tail).
  for (double lp = -300.0; lp < -0.302; lp += 0.7) {
    const double p = std::pow(10.0, lp);
    const double z = PHINV(p);
    EXPECT_NEAR(Phi(z), p, (5e-15 + 4e-16 * z * z) * p) << p;
  }
  for (double p = 0.01; p < 0.995; p += 0.0173) {
    const double z = PHINV(p);
    EXPECT_NEAR(Phi(z), p, 4e-16) << p;
  }
  EXPECT_NEAR(PHINV(0.975), 1.959963984540054, 1e-15);
  // Exact symmetry where 1 - p is exact.
  for (int i = 1; i < 512; i += 7) EXPECT_EQ(PHINV(i / 1024.0), -PHINV(1.0 - i / 1024.0)) << i;
}

TEST(Bvnupp, MatchesReferenceTable) {
  for (const auto& c : kBvTable) {
    EXPECT_NEAR(BVNUPP(c.h, c.k, c.r), c.p, 2e-15) << c.h << " " << c.k << " " << c.r;
  }
}

TEST(Bvnupp, PerfectCorrelation) {
  for (double h : {-2.0, -0.5, 0.0, 0.7, 3.0})
    for (double k : {-1.5, 0.0, 0.2, 2.0}) {
      EXPECT_NEAR(BVNUPP(h, k, 1.0), Phi(-std::fmax(h, k)), 1e-15);
      EXPECT_NEAR(BVNUPP(h, k, -1.0), std::fmax(0.0, Phi(-h) - Phi(k)), 1e-15);
    }
  EXPECT_NEAR(BVNUPP(0.0, 0.0, 0.5), 1.0 / 3.0, 1e-15);
}

// BVNRECT against inclusion-exclusion of the independent reference.
// An infinite limit gives the exact value: 0 above +infinity, the one-variable
// tail Phi(-k) (or Phi(-h)) when the other limit is -infinity, 1 for both at
// -infinity (they used to give NaN).  Over a grid of finite limits the value
// is never negative nor above 1 (it reached -5.4e-24).  References: closed
// forms; P(X > 1) = 0.15865525393145705 (R 4.2.2 pnorm(-1)).
TEST(Bvnupp, InfiniteLimitsAndRange) {
  const double inf = std::numeric_limits<double>::infinity();
  struct C {
    double h, k, r, want;
  };
  const std::vector<C> cases = {
      {inf, 0.0, 0.5, 0.0},  {0.0, inf, -0.5, 0.0}, {inf, -inf, 0.9, 0.0},
      {-inf, -inf, 0.3, 1.0}, {-inf, 1.0, 0.7, 0.15865525393145705}, {1.0, -inf, -0.95, 0.15865525393145705},
      {-inf, 0.0, 0.0, 0.5},
  };
  for (const auto& c : cases) EXPECT_NEAR(BVNUPP(c.h, c.k, c.r), c.want, 1e-15) << c.h << " " << c.k << " " << c.r;
  for (double h = -9.0; h <= 9.0; h += 0.75)
    for (double k = -9.0; k <= 9.0; k += 0.75)
      for (double r : {-0.999, -0.95, -0.7, -0.3, 0.0, 0.3, 0.7, 0.95, 0.999}) {
        const double p = BVNUPP(h, k, r);
        ASSERT_TRUE(p >= 0.0 && p <= 1.0) << h << " " << k << " " << r << " " << p;
      }
}

// Upper orthants far out keep their relative accuracy: with a negative
// correlation the quadrature's value is a small difference of two terms
// near Phi(-h) Phi(-k) (P(X > 4, Y > 4) with r = -0.6, 8.1e-21, came out
// 4.6e-3 off; with r = -0.9 it was 0), and with limits far out its rule
// misses an integrand that varies over many orders (P(X > 25, Y > 4) with r =
// 0.5 was 7.5e-4 off).  There the orthant is the integral over x > max(h, k)
// of the density times the other variable's conditional tail, positive
// terms only; elsewhere, the quadrature as before (the last row).  The
// arguments either way round give the same value.  References: the same
// integral in R's integrate(), in pieces (tests/algebra/refs/
// normal_tails_refs.R and .txt).
TEST(Bvnupp, OrthantsFarOutKeepTheirRelativeAccuracy) {
  struct {
    double h, k, r, ref;
  } const cases[] = {
      {4, 4, -0.6, 8.1298399188811846e-21},   {6, 6, -0.5, 6.7132456237865261e-35},
      {3, 1, -0.9, 2.2101175354498693e-21},   {8, 0, -0.3, 3.3283273996404326e-18},
      {4, 4, -0.3, 5.6324582384719887e-13},   {1.5, 0, -0.999, 2.4394060163804723e-250},
      {15, -5, -0.3, 2.5425368647967034e-51}, {4, 4, -0.9, 7.3639103051938201e-74},
      {10, 0, 0.2, 7.470063082515287e-24},    {25, 4, 0.5, 3.0566967063825897e-138},
      {8, 6, 0.2, 2.4959944568269741e-21},    {2, 1, -0.1, 0.0024334164231132882},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(BVNUPP(c.h, c.k, c.r), c.ref, 1e-10 * c.ref) << c.h << " " << c.k << " " << c.r;
    EXPECT_NEAR(BVNUPP(c.k, c.h, c.r), c.ref, 1e-10 * c.ref) << c.k << " " << c.h << " " << c.r;
  }
}

TEST(Bvnrect, EveryFlagPair) {
  const double L[2] = {-0.4, 0.3}, U[2] = {1.1, 1.7};
  for (double r : {-0.95, -0.5, 0.0, 0.35, 0.8, 0.97}) {
    auto up = [&](double h, double k) { return ref_upper(h, k, r); };
    struct {
      int f1, f2;
      double ref;
    } cases[] = {
        {2, 2, up(L[0], L[1]) - up(U[0], L[1]) - up(L[0], U[1]) + up(U[0], U[1])},
        {2, 1, up(L[0], L[1]) - up(U[0], L[1])},
        {1, 2, up(L[0], L[1]) - up(L[0], U[1])},
        {2, 0, 0.0},
        {0, 2, 0.0},
        {1, 0, up(L[0], -1e300) - up(L[0], U[1])},
        {0, 1, up(-1e300, L[1]) - up(U[0], L[1])},
        {1, 1, up(L[0], L[1])},
        {0, 0, 1.0 - up(U[0], -1e300) - up(-1e300, U[1]) + up(U[0], U[1])},
        {3, 0, 0.0},
    };
    // The (2,0) and (0,2) rows: P(L1 < X <= U1, Y <= U2) and its mirror.
    cases[3].ref = (up(L[0], -1e300) - up(L[0], U[1])) - (up(U[0], -1e300) - up(U[0], U[1]));
    cases[4].ref = (up(-1e300, L[1]) - up(U[0], L[1])) - (up(-1e300, U[1]) - up(U[0], U[1]));
    for (const auto& c : cases) {
      const int kind[2] = {c.f1, c.f2};
      EXPECT_NEAR(BVNRECT(L, U, kind, r), c.ref, 1e-14) << r << " " << c.f1 << c.f2;
    }
  }
}

// Rectangles in a tail, in any of the four quadrants: each variable whose
// interval lies mostly below 0 is reflected, so that the rectangle is a sum
// of small upper orthants and keeps its relative accuracy (the intervals
// below -6 lost up to 3e-5 of it as differences of orthants near 1).  A
// variable with a flag below 0 is unbounded.  References: R's integrate()
// over the first variable of its density times the conditional probability
// of the second interval taken from its tail, and mvtnorm::pmvnorm, which
// agrees except on the three rectangles below -6 where its own differences
// cancel (tests/algebra/refs/normal_tails_refs.R and .txt).
TEST(Bvnrect, RectanglesFarInATailKeepTheirRelativeAccuracy) {
  const double inf = std::numeric_limits<double>::infinity();
  struct {
    double lo1, hi1, lo2, hi2, r, ref;
  } const cases[] = {
      {5, inf, -inf, 0, 0.3, 1.4821314846413516e-08},
      {8, inf, 8, inf, 0.5, 1.7886605485901814e-21},
      {-inf, -6, -inf, -6, 0, 9.7335518134103105e-19},
      {-7, -6.5, -1, 2, 0.4, 1.3943632102914847e-12},
      {-7, -6.5, 1, inf, -0.2, 2.4509437031749902e-11},
      {-6.5, -6, -7, -5.5, 0.6, 1.1178547044517287e-11},
      {3, 3.5, 4, 4.2, 0.95, 2.0380477880838774e-06},
      {7, 7.1, 7, 7.1, 0.7, 4.5308394361900633e-16},
      {20, inf, -inf, inf, 0.5, 2.7536241186062452e-89},
      {5, inf, 5, inf, 0.96, 1.3154084636425519e-07},
      {10, inf, -inf, 10, -0.3, 7.6198530241605255e-24},
  };
  const auto kind = [inf](double lo, double hi) { return lo == -inf ? (hi == inf ? -1 : 0) : (hi == inf ? 1 : 2); };
  for (const auto& c : cases) {
    const double lo[2] = {c.lo1, c.lo2}, up[2] = {c.hi1, c.hi2};
    const int kinds[2] = {kind(c.lo1, c.hi1), kind(c.lo2, c.hi2)};
    EXPECT_NEAR(BVNRECT(lo, up, kinds, c.r), c.ref, 1e-9 * c.ref)
        << c.lo1 << " " << c.hi1 << " " << c.lo2 << " " << c.hi2 << " " << c.r;
  }
}

// Rectangles far in one variable's tail and on the other side of the other
// variable's conditional mean, in either order, mirrored and with the
// correlation's sign turned: their orthants nearly cancel (P(X1 > 4,
// -0.3 < X2 < 0.6) with r = 0.9 is 2.1e-17 of orthants of 3.2e-5; it came
// out 0.6% high, and at 4.5 it was 0).  Each is now the integral of one
// variable's density times the other's conditional slab, to relative
// accuracy, by BVNRECT and by the prepared rule alike.  References: R's
// integrate() in both orders (tests/algebra/refs/far_box_refs.R and .txt).
TEST(Bvnrect, RectanglesBelowTheConditionalMeanFarInATailKeepTheirRelativeAccuracy) {
  const double inf = std::numeric_limits<double>::infinity();
  struct {
    double lo1, hi1, lo2, hi2, r, ref;
  } const cases[] = {
      {4, inf, -0.3, 0.6, 0.9, 2.0968760960549428e-17},   {4.5, inf, -0.3, 0.6, 0.9, 9.2729484049550736e-22},
      {6.5, inf, -0.3, 0.6, 0.8, 1.3818900781040892e-25}, {-0.3, 0.6, 4.5, inf, 0.9, 9.2729484049550548e-22},
      {-inf, -4.5, -0.6, 0.3, 0.9, 9.2729484049550736e-22}, {4.5, inf, -0.6, 0.3, -0.9, 9.2729484049550736e-22},
      {4, 4.5, -0.3, 0.6, 0.9, 2.0967833665708934e-17},   {10, inf, -1, 1, 0.5, 1.1525416377987372e-29},
      {3, inf, 0, 0.01, 0.95, 1.7214839472888836e-24},    {8, 9, -20, 1, 0.6, 4.3408332701575359e-22},
  };
  const auto kind = [inf](double lo, double hi) { return lo == -inf ? (hi == inf ? -1 : 0) : (hi == inf ? 1 : 2); };
  for (const auto& c : cases) {
    const double lo[2] = {c.lo1, c.lo2}, up[2] = {c.hi1, c.hi2};
    const int kinds[2] = {kind(c.lo1, c.hi1), kind(c.lo2, c.hi2)};
    BvnRule rule;
    bvn_prepare(c.r, rule);
    const double v = BVNRECT(lo, up, kinds, c.r);
    EXPECT_NEAR(v, c.ref, 1e-10 * c.ref) << c.lo1 << " " << c.hi1 << " " << c.lo2 << " " << c.hi2 << " " << c.r;
    EXPECT_EQ(bvn_rect_prepared(rule, lo, up, kinds), v);
  }
}

// A one-variable tail beyond 37, where PHITL gives 0, is erfc's down to the
// smallest double (R's pnorm, far_box_refs.txt), and the slab of a category
// at 37 to 37.5 keeps its relative accuracy (5.7e-300).
TEST(Phitail, TailsBeyondThirtySevenDownToTheSmallestDouble) {
  EXPECT_NEAR(PHITAIL(-37.0), 5.7255712225245771e-300, 1e-13 * 5.7255712225245771e-300);
  EXPECT_NEAR(PHITAIL(-37.5), 4.6053530095819552e-308, 1e-13 * 4.6053530095819552e-308);
  EXPECT_GT(PHITAIL(-38.0), 0.0);
  EXPECT_EQ(PHITAIL(38.0), 1.0);
  EXPECT_EQ(PHITAIL(-2.5), PHITL(-2.5));
  double d = 0.0, e = 0.0;
  bool up = false;
  PHISLAB(37.0, 37.5, 2, d, e, up);
  EXPECT_TRUE(up);
  EXPECT_NEAR(e - d, 5.7255712225245771e-300 - 4.6053530095819552e-308, 1e-13 * 5.7255712225245771e-300);
  PHISLAB(0.0, -37.5, 0, d, e, up);
  EXPECT_NEAR(e - d, 4.6053530095819552e-308, 1e-13 * 4.6053530095819552e-308);
}

// A problem description for the set-up tests.
struct Prob {
  std::vector<double> lo, up, rho;
  std::vector<int> kind;
  int setup(int& ndrop, double& d, double& e) const {
    return MVNSETUP(static_cast<int>(kind.size()), rho, lo, up, kind, ndrop, d, e);
  }
};

TEST(Mvnsetup, NoneOneAndTwoRemaining) {
  int ndrop;
  double d, e;
  // Every variable unbounded: nothing remains, probability 1.
  Prob p0{{0, 0, 0}, {0, 0, 0}, {0.3, 0.2, 0.1}, {-1, -1, -1}};
  EXPECT_EQ(p0.setup(ndrop, d, e), 0);
  EXPECT_EQ(ndrop, 3);
  EXPECT_EQ(e - d, 1.0);
  // One bounded variable among unbounded ones: Phi(b) - Phi(a).
  Prob p1{{-0.5, -1.0, 0}, {1.0, 2.0, 0}, {0.3, 0.2, 0.1}, {-1, 2, -1}};
  EXPECT_EQ(p1.setup(ndrop, d, e), 0);
  EXPECT_EQ(ndrop, 2);
  EXPECT_NEAR(e - d, Phi(2.0) - Phi(-1.0), 1e-15);
  // Two bounded variables with an unbounded one between them: exact value.
  Prob p2{{-0.5, 0, 0.2}, {1.0, 0, 1.3}, {0.3, 0.6, 0.1}, {2, -1, 2}};
  EXPECT_EQ(p2.setup(ndrop, d, e), 0);
  EXPECT_EQ(ndrop, 2);
  const double r = 0.6;  // correlation of variables 1 and 3
  const double ref = ref_upper(-0.5, 0.2, r) - ref_upper(1.0, 0.2, r) - ref_upper(-0.5, 1.3, r) +
                     ref_upper(1.0, 1.3, r);
  EXPECT_NEAR(e - d, ref, 1e-14);
}

// Correlation exactly +-1 with one-sided limits: the exact bivariate case
// must use the correlation +-1, not the one of the unscaled singular row.
TEST(Mvnsetup, PerfectCorrelationTwoVariables) {
  int ndrop;
  double d, e;
  struct {
    double r;
    int k1, k2;
    double l1, u1, l2, u2, ref;
  } cases[] = {
      {1.0, 0, 0, 0, 0, 0, 0, 0.5},            // P(X<0, Y<0), X = Y
      {-1.0, 0, 0, 0, 0, 0, 0, 0.0},           // X = -Y
      {-1.0, 1, 0, 0, 0, 0, 0, 0.5},           // P(X>0, Y<0), X = -Y
      {1.0, 1, 1, -1.0, 0, 0.5, 0, Phi(-0.5)}, // P(X>-1, X>0.5)
      {1.0, 0, 1, 0, 1.0, -1.0, 0, Phi(1.0) - Phi(-1.0)},
      {-1.0, 0, 0, 0, 1.0, 0, 0.5, Phi(1.0) - Phi(-0.5)},
      {1.0, 2, 2, -1.0, 1.0, 0.0, 2.0, Phi(1.0) - Phi(0.0)},
  };
  for (const auto& c : cases) {
    Prob p{{c.l1, c.l2}, {c.u1, c.u2}, {c.r}, {c.k1, c.k2}};
    ASSERT_EQ(p.setup(ndrop, d, e), 0);
    EXPECT_EQ(ndrop, 1);
    EXPECT_NEAR(e - d, c.ref, 1e-15) << c.r << " " << c.k1 << c.k2;
  }
}

TEST(Mvnsetup, NotPositiveSemiDefiniteIsStatus4) {
  int ndrop;
  double d, e;
  Prob bad2{{0, 0}, {0, 0}, {1.5}, {0, 0}};
  EXPECT_EQ(bad2.setup(ndrop, d, e), kMvnNotPosDef);
  Prob bad3{{0, 0, 0}, {0, 0, 0}, {0.9, 0.9, -0.9}, {0, 0, 0}};
  EXPECT_EQ(bad3.setup(ndrop, d, e), kMvnNotPosDef);
  // Singular but consistent (X1 = X2 exactly, X1 = -X3) is accepted.
  Prob sing{{0, 0, 0}, {0, 0, 0}, {1.0, -1.0, -1.0}, {0, 0, 0}};
  EXPECT_EQ(sing.setup(ndrop, d, e), 0);
  // The same inconsistency, with the offending variable dropped, is fine.
  Prob dropped{{0, 0, 0}, {0, 0, 0}, {0.9, 0.9, -0.9}, {0, 0, -1}};
  EXPECT_EQ(dropped.setup(ndrop, d, e), 0);
  Prob nan{{0, 0}, {0, 0}, {std::nan("")}, {0, 0}};
  EXPECT_EQ(nan.setup(ndrop, d, e), kMvnNotPosDef);
}

TEST(Mvnsetup, SizesBeyondTheStoreAreRefused) {
  int ndrop;
  double d, e;
  std::vector<double> lo(101, 0.0), up(101, 1.0), rho(101 * 100 / 2, 0.0);
  std::vector<int> kind(101, 2);
  EXPECT_EQ(MVNSETUP(101, rho, lo, up, kind, ndrop, d, e), kMvnRange);
  EXPECT_EQ(MVNSETUP(-1, rho, lo, up, kind, ndrop, d, e), kMvnRange);
  EXPECT_EQ(MVNSETUP(100, rho, lo, up, kind, ndrop, d, e), 0);
  // Arrays shorter than N are not read past.
  EXPECT_EQ(MVNSETUP(5, std::span<const double>(rho.data(), 9), lo, up, kind, ndrop, d, e),
            kMvnRange);
  EXPECT_EQ(MVNSETUP(5, rho, std::span<const double>(lo.data(), 4), up, kind, ndrop, d, e),
            kMvnRange);
}

// For independent variables the integrand is the same at every point: the
// product of the variables' probabilities.  Flags of every kind, with an
// unbounded variable in the middle.
TEST(Mvnintg, IndependentVariablesGiveTheProduct) {
  Prob p{{-0.3, 0, 0.5, -1.2, 0}, {1.0, 0.4, 0, 0.1, 2.5}, std::vector<double>(10, 0.0),
         {2, 0, 1, -1, 2}};
  int ndrop;
  double d, e;
  ASSERT_EQ(p.setup(ndrop, d, e), 0);
  ASSERT_EQ(ndrop, 1);
  const double ref = (Phi(1.0) - Phi(-0.3)) * Phi(0.4) * (1.0 - Phi(0.5)) * (Phi(2.5) - Phi(0.0));
  for (double w : {0.01, 0.3, 0.5, 0.77, 0.999}) {
    const double W[3] = {w, 1.0 - w, w * w};
    EXPECT_NEAR(MVNINTG(3, W), ref, 1e-15);
  }
}

// The sort takes the variable of smallest probability first; among equal
// values the later one.
TEST(Mvnsort, SmallestProbabilityFirstLaterOnTies) {
  Prob p{{0, 0.0, 0}, {0.0, 0, 1.0}, {0.0, 0.0, 0.0}, {0, 1, 0}};
  int ndrop;
  double d, e;
  ASSERT_EQ(p.setup(ndrop, d, e), 0);
  EXPECT_EQ(MVNSTA.KINDS[0], 1);  // variables 1 and 2 tie at 0.5: variable 2 first
  EXPECT_EQ(MVNSTA.KINDS[1], 0);
  EXPECT_NEAR(MVNSTA.B[2], 1.0, 0.0);
}

// Singular matrix of three variables: X2 = X1 exactly.  The integrand's
// singular step must respect one-sided limits: P(X1 < 0, X2 < 0, X3 < 0)
// with corr(X1, X3) = 0.5 equals P(X1 < 0, X3 < 0) = 1/3.
TEST(Mvnintg, SingularStepWithOneSidedLimits) {
  Prob p{{0, 0, 0}, {0, 0, 0}, {1.0, 0.5, 0.5}, {0, 0, 0}};
  int ndrop;
  double d, e;
  ASSERT_EQ(p.setup(ndrop, d, e), 0);
  ASSERT_EQ(ndrop, 0);
  // Midpoint rule over the 2-cube; the singular factor is 0 or 1.
  const int n = 400;
  double s = 0.0;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      const double W[2] = {(i + 0.5) / n, (j + 0.5) / n};
      s += MVNINTG(2, W);
    }
  EXPECT_NEAR(s / (n * n), 1.0 / 3.0, 2e-3);
}

}  // namespace
}  // namespace qv::algebra
