// Box probabilities with the last pair of sorted variables integrated
// exactly: the prepared rectangle against BVNRECT, boxes of three and four
// variables against mvtnorm (R 4.2, r-cran-mvtnorm; the script is in the
// comments beside the values) and the fallback of a singular pair; the
// rule over a subdivision held, against the one-factor box's integral over
// the factor (mvnref.hpp's quadrature) and its derivatives.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <utility>
#include <vector>

#include "algebra/mvnadp.hpp"
#include "algebra/mvncond.hpp"
#include "algebra/mvnsetup.hpp"
#include "mvnref.hpp"

namespace qv::algebra {
namespace {

TEST(Mvncond, PreparedRectangleIsBvnrectToTheLastBit) {
  std::mt19937 gen(5);
  std::uniform_real_distribution<double> lim(-3.0, 3.0), cor(-0.99, 0.99);
  for (int t = 0; t < 3000; ++t) {
    const double r = cor(gen);
    BvnRule rule;
    bvn_prepare(r, rule);
    const double lo[2] = {lim(gen), lim(gen)}, up[2] = {lim(gen), lim(gen)};
    for (int f1 = 0; f1 < 3; ++f1)
      for (int f2 = 0; f2 < 3; ++f2) {
        const int kinds[2] = {f1, f2};
        ASSERT_EQ(bvn_rect_prepared(rule, lo, up, kinds), BVNRECT(lo, up, kinds, r)) << r << " " << f1 << f2;
      }
  }
}

// A box of n variables: the limits and kinds of its rectangle, the
// correlations (below the diagonal, by rows), the probability the reference
// gives and the relative tolerance it is held to (where a test reads them).
struct Box {
  int n;
  std::vector<double> lower, upper;
  std::vector<int> kinds;
  std::vector<double> rho;
  double want = 0.0, rel = 0.0;
};

// The one-factor correlations l_i l_j of loadings 0.5, 0.6, 0.7, 0.8.
std::vector<double> one_factor() {
  const double l[4] = {0.5, 0.6, 0.7, 0.8};
  std::vector<double> rho;
  for (int i = 1; i < 4; ++i)
    for (int j = 0; j < i; ++j) rho.push_back(l[i] * l[j]);
  return rho;
}

TEST(Mvncond, BoxesMatchMvtnorm) {
  const Box boxes[] = {
      // pmvnorm(lower = c(-1, 0.2, -Inf), upper = c(0.5, Inf, 0.7), corr = R3), GenzBretz at
      // abseps 1e-13 (tests/fit/refs/ordfit_refs.txt "three")
      {3, {-1.0, 0.2, 0.0}, {0.5, 0.0, 0.7}, {2, 1, 0}, {0.3, -0.2, 0.4}, 0.123417376184219},
      // l <- c(.5, .6, .7, .8); R <- l %*% t(l); diag(R) <- 1; Miwa(steps = 4096):
      // pmvnorm(upper = rep(-0.5, 4), corr = R)
      {4, {0, 0, 0, 0}, {-0.5, -0.5, -0.5, -0.5}, {0, 0, 0, 0}, one_factor(), 0.0604568815329635},
      // pmvnorm(lower = rep(0.7, 4), corr = R)
      {4, {0.7, 0.7, 0.7, 0.7}, {0, 0, 0, 0}, {1, 1, 1, 1}, one_factor(), 0.0360390952791358},
      // pmvnorm(lower = c(0.7, -Inf, -Inf, -Inf), upper = c(Inf, -.5, -.5, -.5), corr = R)
      {4, {0.7, 0, 0, 0}, {0, -0.5, -0.5, -0.5}, {1, 0, 0, 0}, one_factor(), 0.00669676960154805},
  };
  for (const auto& b : boxes) {
    double err = 0.0, val = 0.0;
    int inf = -1;
    // The ordinal fit's settings: relative 1e-6, absolute 1e-12, 5000 points per variable.
    mvn_conditional_box(b.n, b.lower, b.upper, b.kinds, b.rho, 5000 * b.n, 1e-12, 1e-6, err, val, inf);
    EXPECT_EQ(inf, 0);
    EXPECT_NEAR(val, b.want, 1e-6 * b.want) << b.n;
    EXPECT_LE(std::fabs(val - b.want), std::max(err, 1e-12)) << b.n;
    // Tighter: the integrand itself is right to far below the tolerance in use.
    mvn_conditional_box(b.n, b.lower, b.upper, b.kinds, b.rho, 400000, 0.0, 1e-10, err, val, inf);
    EXPECT_NEAR(val, b.want, 1e-8 * b.want) << b.n;
  }
}

// Boxes far in the upper tail keep their relative accuracy: one variable
// above 8 or 9 is Phi(-t), not 1 - Phi(t) (which was 6.7e-16 for 6.2e-16 at
// 8 and 0 at 9), and a box of three whose first variable lies above 8 is
// integrated with that variable taken from its tail.  References: R's pnorm
// with lower.tail = FALSE, and for the three variables the first variable's
// density times mvtnorm's conditional bivariate probability, integrated by
// integrate() in pieces (tests/algebra/refs/normal_tails_refs.R and .txt;
// GenzBretz on the mirrored box gives 1.10410285e-18).
TEST(Mvncond, BoxesFarInTheUpperTailKeepTheirRelativeAccuracy) {
  const Box boxes[] = {
      {1, {8.0}, {0.0}, {1}, {}, 6.2209605742717849e-16, 1e-13},
      {1, {9.0}, {0.0}, {1}, {}, 1.1285884059538408e-19, 1e-13},
      {1, {8.0}, {8.5}, {2}, {}, 6.1261652260497512e-16, 1e-13},
      {1, {5.0}, {6.0}, {2}, {}, 2.8566498423415623e-07, 1e-13},
      {1, {0.0}, {-8.0}, {0}, {}, 6.2209605742717849e-16, 1e-13},
      {1, {30.0}, {0.0}, {1}, {}, 4.9067139271481872e-198, 1e-12},
      {3, {8.0, 0.0, 0.0}, {0.0, 0.0, 0.2}, {1, 0, 0}, {0.3, 0.2, 0.4}, 1.104102986e-18, 1e-6},
  };
  for (const auto& b : boxes) {
    double err = 0.0, val = 0.0;
    int inf = -1;
    mvn_conditional_box(b.n, b.lower, b.upper, b.kinds, b.rho, 5000 * b.n, 0.0, 1e-6, err, val, inf);
    EXPECT_EQ(inf, 0);
    EXPECT_NEAR(val, b.want, b.rel * b.want) << b.n << " " << b.lower[0];
  }
}

// Uncorrelated variables (a latent class model's identity matrix) make the
// box the product of each variable's own probability, exactly.  References:
// R's pnorm,
//   prod(c(pnorm(0.5) - pnorm(-1), pnorm(0.2, lower.tail = FALSE), pnorm(0.7),
//          pnorm(1.3) - pnorm(0.4), pnorm(-0.3)))
//   pnorm(8, lower.tail = FALSE) * pnorm(-0.5) * (pnorm(2) - pnorm(-2))
TEST(Mvncond, UncorrelatedVariablesGiveTheProductOfTheirOwnProbabilities) {
  struct Box {
    int n;
    std::vector<double> lower, upper;
    std::vector<int> kinds;
    double want;
  } const boxes[] = {
      {5, {-1.0, 0.2, 0.0, 0.4, 0.0}, {0.5, 0.0, 0.7, 1.3, -0.3}, {2, 1, 0, 2, 0}, 0.01608794695682125},
      {3, {8.0, 0.0, -2.0}, {0.0, -0.5, 2.0}, {1, 0, 2}, 1.8320666637581607e-16},
  };
  for (const auto& b : boxes) {
    const std::vector<double> rho(static_cast<std::size_t>(b.n * (b.n - 1) / 2), 0.0);
    double err = 1.0, val = 0.0;
    int inf = -1;
    mvn_conditional_box(b.n, b.lower, b.upper, b.kinds, rho, 5000 * b.n, 1e-12, 1e-6, err, val, inf);
    EXPECT_EQ(inf, 0);
    EXPECT_NEAR(val, b.want, 1e-14 * b.want) << b.n;
    EXPECT_EQ(err, 0.0) << b.n;
  }
}

TEST(Mvncond, FewVariablesAndSingularPairsAreMvnadps) {
  const Box boxes[] = {
      {1, {-0.3}, {0.8}, {2}, {}},
      {2, {-0.3, 0.0}, {0.8, 0.4}, {2, 0}, {0.5}},
      // Variables 2 and 3 perfectly correlated: a singular pair after the sort.
      {3, {-1.0, -0.5, -0.5}, {0.5, 0.7, 0.7}, {2, 2, 2}, {0.3, 0.3, 1.0}},
      {21, std::vector<double>(21, 0.0), std::vector<double>(21, 1.0), std::vector<int>(21, 2),
       std::vector<double>(210, 0.0)},
  };
  for (const auto& b : boxes) {
    double e1 = 0.0, v1 = 0.0, e2 = 0.0, v2 = 0.0;
    int i1 = -1, i2 = -1;
    MVNADP(b.n, b.lower, b.upper, b.kinds, b.rho, 5000 * b.n, 1e-12, 1e-6, e1, v1, i1);
    mvn_conditional_box(b.n, b.lower, b.upper, b.kinds, b.rho, 5000 * b.n, 1e-12, 1e-6, e2, v2, i2);
    EXPECT_EQ(i2, i1) << b.n;
    EXPECT_EQ(v2, v1) << b.n;
    EXPECT_EQ(e2, e1) << b.n;
  }
}

// The one-factor box of loadings l (rho_ij = l_i l_j): its probability, the
// integral over the factor z of phi(z) times each variable's conditional
// slab, and the derivatives of that integral in variable 1's upper limit
// and in its loading, by the same quadrature (mvnref.hpp).
struct OneFactorBox {
  double l[4], lo[4], up[4];
  int kinds[4];
  std::vector<double> rho() const {
    std::vector<double> r;
    for (int i = 1; i < 4; ++i)
      for (int j = 0; j < i; ++j) r.push_back(l[i] * l[j]);
    return r;
  }
  // Variable i's slab given z, and (d) its derivative in the loading (what
  // = 1) or in the upper limit (what = 2).
  double slab(int i, double z, int what) const {
    const double s = std::sqrt(1.0 - l[i] * l[i]);
    const double a = (lo[i] - l[i] * z) / s, b = (up[i] - l[i] * z) / s;
    const bool hasa = kinds[i] != 0, hasb = kinds[i] != 1;
    if (what == 0) return (hasb ? test::Phi(b) : 1.0) - (hasa ? test::Phi(a) : 0.0);
    if (what == 2) return hasb ? test::dens(b) / s : 0.0;
    // d/dl of (u - l z) / s is (l u - z) / s^3.
    const double s3 = s * s * s;
    return (hasb ? test::dens(b) * (l[i] * up[i] - z) / s3 : 0.0) -
           (hasa ? test::dens(a) * (l[i] * lo[i] - z) / s3 : 0.0);
  }
  double integral(int what) const {
    return test::quad(
        [&](double z) {
          double v = test::dens(z) * slab(0, z, what);
          for (int i = 1; i < 4; ++i) v *= slab(i, z, 0);
          return v;
        },
        -12.0, 12.0, 200);
  }
};

// The subdivision an integration ended with, held: over the same box the
// rule gives the integration's value to the bit; over nearby boxes it is one
// smooth rule, whose central differences in a limit and in a loading (steps
// of 1e-5) are the box probability's derivatives (the integral over the
// factor) to 1e-5 of their size.  Where the adaptive subdivision changes
// (variable 1's upper limit at 0.8440913667: one subregion more above it,
// and the value 3.1e-8 higher, within the tolerance), adaptive values a step
// of 1e-6 either side put the derivative 30% off; the subdivision held on
// both sides does not see the change; nor does the order held where the
// set-up's order of two variables changes.  A box that keeps other
// variables does not take the subdivision.
TEST(Mvncond, AHeldSubdivisionIsOneSmoothRule) {
  const OneFactorBox box{{0.5, 0.6, 0.7, 0.8}, {-0.5, 0.0, -0.2, -1.0}, {0.8, 0.3, 0.0, 0.6}, {2, 0, 1, 2}};
  std::vector<double> sub(static_cast<std::size_t>(mvn_subdivision_words(4)));
  // The ordinal fit's settings in use.
  auto adaptive = [&](const OneFactorBox& b, int* regions) {
    double err = 0.0, val = 0.0;
    int inf = -1;
    mvn_conditional_box(4, b.lo, b.up, b.kinds, b.rho(), 20000, 1e-12, 3e-6, err, val, inf);
    EXPECT_EQ(inf, 0);
    EXPECT_GT(mvn_conditional_subdivision(sub), 7);
    if (regions != nullptr) *regions = static_cast<int>(sub[6]);  // after the way, the count and the order
    return val;
  };
  auto held_at = [&](const OneFactorBox& b) {
    double v = 0.0;
    EXPECT_TRUE(mvn_conditional_fixed(4, b.lo, b.up, b.kinds, b.rho(), sub, v));
    return v;
  };
  auto moved = [](OneFactorBox b, double du, double dl) {
    b.up[0] += du;
    b.l[0] += dl;
    return b;
  };
  const double val = adaptive(box, nullptr);
  EXPECT_NEAR(val, box.integral(0), 3e-6 * val);
  EXPECT_EQ(static_cast<int>(sub[0]), kMvnPair);
  EXPECT_EQ(held_at(box), val);

  const double h = 1e-5;
  const double du = box.integral(2), dl = box.integral(1);
  EXPECT_NEAR((held_at(moved(box, h, 0)) - held_at(moved(box, -h, 0))) / (2.0 * h), du, 1e-5 * std::fabs(du));
  EXPECT_NEAR((held_at(moved(box, 0, h)) - held_at(moved(box, 0, -h))) / (2.0 * h), dl, 1e-5 * std::fabs(dl));

  // Across a change of the adaptive subdivision.
  const OneFactorBox at = moved(box, 0.8440913667 - box.up[0], 0.0);
  const double hc = 1e-6, dc = at.integral(2);
  int below = 0, above = 0;
  const double vb = adaptive(moved(at, -hc, 0), &below);
  const double va = adaptive(moved(at, hc, 0), &above);
  ASSERT_NE(below, above);
  EXPECT_GT(std::fabs((va - vb) / (2.0 * hc) / dc - 1.0), 0.1);
  adaptive(at, nullptr);
  EXPECT_NEAR((held_at(moved(at, hc, 0)) - held_at(moved(at, -hc, 0))) / (2.0 * hc), dc, 1e-5 * std::fabs(dc));

  // Variables 2 and 3 alike (the same loading and slab): the set-up's
  // order of the two (the last pair) changes as variable 2's upper limit
  // passes 0.3; the subdivision still applies either side, in the order
  // held, and the held rule's differences across that point are the
  // derivative as before.
  const OneFactorBox tie{{0.5, 0.6, 0.6, 0.8}, {-0.5, 0.0, 0.0, -1.0}, {0.8, 0.3, 0.3, 0.6}, {2, 0, 0, 2}};
  auto moved2 = [](OneFactorBox b, double du) {
    b.up[1] += du;
    return b;
  };
  const double ht = 1e-6;
  const double lo = adaptive(moved2(tie, -ht), nullptr);
  const int below_order = static_cast<int>(sub[4]);  // the variable at the third sorted position
  const double hi = adaptive(moved2(tie, ht), nullptr);
  ASSERT_NE(static_cast<int>(sub[4]), below_order);
  OneFactorBox tie2 = tie;
  std::swap(tie2.l[0], tie2.l[1]);  // the derivative in variable 2's upper limit, by the quadrature's variable 1
  std::swap(tie2.lo[0], tie2.lo[1]);
  std::swap(tie2.up[0], tie2.up[1]);
  std::swap(tie2.kinds[0], tie2.kinds[1]);
  const double dt = tie2.integral(2);
  EXPECT_NEAR((hi - lo) / (2.0 * ht), dt, 1e-5 * std::fabs(dt));
  adaptive(tie, nullptr);
  EXPECT_NEAR((held_at(moved2(tie, ht)) - held_at(moved2(tie, -ht))) / (2.0 * ht), dt, 1e-5 * std::fabs(dt));

  // A box that keeps another set of variables (variable 4 unbounded) does
  // not take the subdivision.
  OneFactorBox other = tie;
  other.kinds[3] = -1;
  double v = 1.0;
  EXPECT_FALSE(mvn_conditional_fixed(4, other.lo, other.up, other.kinds, other.rho(), sub, v));
  EXPECT_EQ(v, 0.0);
}

}  // namespace
}  // namespace qv::algebra
