// Multivariate normal problem set-up, integrand and the exact bivariate case.
#include "algebra/mvnsetup.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "runtime/packidx.hpp"
#include "runtime/view1.hpp"

namespace qv::algebra {

using runtime::packed_index;
using runtime::strict_index;
using runtime::strict_size;
using runtime::Vec1;

namespace {

constexpr double kSqrt2Pi = 2.506628274631001;  // the constant of the density
constexpr double kTwoPi = 6.283185307179586;

// Single-precision thresholds of BVNUPP, widened to double.
constexpr double kBvnLow = static_cast<double>(0.3f);
constexpr double kBvnHigh = static_cast<double>(0.925f);

// Gauss-Legendre rules of 6, 12 and 20 points: the nodes of one sign with
// their weights.
constexpr double kGl6[3][2] = {
    {-9.32469514203152050e-01, 1.71324492379170357e-01},
    {-6.61209386466264482e-01, 3.60761573048138606e-01},
    {-2.38619186083196905e-01, 4.67913934572691037e-01},
};
constexpr double kGl12[6][2] = {
    {-9.81560634246719244e-01, 4.71753363865118278e-02},
    {-9.04117256370474909e-01, 1.06939325995318427e-01},
    {-7.69902674194304693e-01, 1.60078328543346221e-01},
    {-5.87317954286617483e-01, 2.03167426723065925e-01},
    {-3.67831498998180184e-01, 2.33492536538354806e-01},
    {-1.25233408511468913e-01, 2.49147045813402773e-01},
};
constexpr double kGl20[10][2] = {
    {-9.93128599185094885e-01, 1.76140071391521179e-02},
    {-9.63971927277913809e-01, 4.06014298003869387e-02},
    {-9.12234428251325946e-01, 6.26720483341090678e-02},
    {-8.39116971822218782e-01, 8.32767415767047547e-02},
    {-7.46331906460150796e-01, 1.01930119817240442e-01},
    {-6.36053680726515025e-01, 1.18194531961518412e-01},
    {-5.10867001950827126e-01, 1.31688638449176637e-01},
    {-3.73706088715419549e-01, 1.42096109318382041e-01},
    {-2.27785851141645068e-01, 1.49172986472603741e-01},
    {-7.65265211334973383e-02, 1.52753387130725837e-01},
};

// Largest |value| of a diagonal of the semi-definiteness check that still
// counts as zero; values of a correlation matrix carry rounding far below it.
constexpr double kPsdTol = 1e-10;

// Checks that the correlation matrix of the kept (flag >= 0) variables is
// positive semi-definite: symmetric Gaussian elimination with the largest
// remaining diagonal as pivot.  When every remaining diagonal is at most the
// tolerance, a semi-definite remainder has all its elements within it.
bool kept_matrix_is_psd(int N, Vec1<const double> rho, Vec1<const int> kind, Mvnsta& S) {
  int idx[kMvnMaxVar];
  int m = 0;
  for (int i = 1; i <= N; ++i)
    if (kind(i) >= 0) idx[m++] = i;
  if (m <= 1) return true;
  double* a = S.PDWORK.data();  // a[i + j*m], 0-based, full symmetric
  for (int c = 0; c < m; ++c) {
    a[c + c * m] = 1.0;
    for (int r = c + 1; r < m; ++r) {
      const int vi = idx[r], vj = idx[c];  // vi > vj
      const double v = rho(strict_index(vi, vj));
      if (!std::isfinite(v)) return false;
      a[r + c * m] = v;
      a[c + r * m] = v;
    }
  }
  for (int k = 0; k < m; ++k) {
    int p = k;
    for (int i = k + 1; i < m; ++i)
      if (a[i + i * m] > a[p + p * m]) p = i;
    if (a[p + p * m] <= kPsdTol) {
      for (int c = k; c < m; ++c) {
        if (a[c + c * m] < -kPsdTol) return false;
        for (int r = c + 1; r < m; ++r)
          if (std::fabs(a[r + c * m]) > kPsdTol) return false;
      }
      return true;
    }
    if (p != k) {  // symmetric exchange of k and p
      for (int j = 0; j < m; ++j) std::swap(a[k + j * m], a[p + j * m]);
      for (int i = 0; i < m; ++i) std::swap(a[i + k * m], a[i + p * m]);
    }
    const double piv = a[k + k * m];
    for (int c = k + 1; c < m; ++c) {
      const double f = a[c + k * m] / piv;
      for (int r = c; r < m; ++r) {
        a[r + c * m] -= f * a[r + k * m];
        a[c + r * m] = a[r + c * m];
      }
    }
  }
  return true;
}

}  // namespace

bool mvn_kept_psd(int N, std::span<const double> RHO, std::span<const int> KIND) {
  return kept_matrix_is_psd(N, Vec1<const double>(RHO), Vec1<const int>(KIND), MVNSTA);
}

void Mvnsta::reset() {
  A.fill(0.0);
  B.fill(0.0);
  KINDS.fill(0);
  FACT.fill(0.0);
  Y.fill(0.0);
  ORDER.fill(0);
  HOLD = false;
  HELD.fill(0);
  D = 0.0;
  E = 1.0;
  UP = false;
  NDROP = 0;
  PDWORK.fill(0.0);
}

namespace {

// Hart's rational form is good to 3e-16 absolute, but its relative error
// grows to 1e-8 in the tail; from |z| = 3 on, where the relative accuracy of
// a tail is what counts (1 - Phi(8) as Phi(-8), a box far out), the tail is
// the complementary error function's, good to a few units of t^2 eps.
constexpr double kPhiErfcFrom = 3.0;
constexpr double kSqrtHalf = 0.7071067811865476;

}  // namespace

double PHITL(double z) {
  const double t = std::fabs(z);
  double tail;
  if (t > 37.0) {
    tail = 0.0;
  } else if (t >= kPhiErfcFrom) {
    tail = 0.5 * std::erfc(t * kSqrtHalf);
  } else {
    const double ex = std::exp(-t * t / 2.0);
    if (t < 7.071067811865475) {
      const double p =
          ((((((0.03526249659989109 * t + 0.7003830644436881) * t + 6.37396220353165) * t +
              33.912866078383) * t + 112.0792914978709) * t + 221.2135961699311) * t +
           220.2068679123761);
      const double q =
          (((((((0.08838834764831845 * t + 1.755667163182642) * t + 16.06417757920695) * t +
               86.78073220294608) * t + 296.5642487796737) * t + 637.3336333788311) * t +
            793.8265125199484) * t + 440.4137358247522);
      tail = ex * p / q;
    } else {
      tail = ex / (t + 1.0 / (t + 2.0 / (t + 3.0 / (t + 4.0 / (t + 0.65))))) / kSqrt2Pi;
    }
  }
  return z > 0.0 ? 1.0 - tail : tail;
}

// The inverse is computed to working precision: a starting value with an
// absolute error below 5e-4 (the classical rational form in
// t = sqrt(-2 log r)) refined by two Halley steps on Phi(z) = r, the
// correction written relative to r so that it stays finite far in the tail.
double PHINV(double p) {
  const double q = (2.0 * p - 1.0) / 2.0;
  if (q == 0.0) return 0.0;
  if (std::isnan(q)) return q;
  const double r = std::min(p, 1.0 - p);
  if (!(r > 0.0)) return q < 0.0 ? -9.0 : 9.0;
  const double lr = std::log(r);
  const double t = std::sqrt(-2.0 * lr);
  double z = -(t - (2.515517 + (0.802853 + 0.010328 * t) * t) /
                       (1.0 + (1.432788 + (0.189269 + 0.001308 * t) * t) * t));
  for (int it = 0; it < 2; ++it) {
    const double rel = 0.5 * std::erfc(-z * 0.7071067811865476) / r - 1.0;
    const double u = rel * std::exp(lr + z * z / 2.0) * kSqrt2Pi;
    z -= u / (1.0 + z * u / 2.0);
  }
  return q < 0.0 ? z : -z;
}

double PHITAIL(double z) {
  if (!(z < -37.0)) return PHITL(z);
  return 0.5 * std::erfc(-z * kSqrtHalf);
}

void PHILIM(double a, double b, int flag, double& d, double& e) {
  d = 0.0;
  e = 1.0;
  if (flag < 0) return;
  if (flag != 0) d = PHITL(a);
  if (flag != 1) e = PHITL(b);
}

void PHISLAB(double a, double b, int flag, double& d, double& e, bool& up) {
  up = (flag == 1 || flag == 2) && a > 0.0;
  if (!up) {
    d = 0.0;
    e = 1.0;
    if (flag < 0) return;
    if (flag != 0) d = PHITAIL(a);
    if (flag != 1) e = PHITAIL(b);
    return;
  }
  d = flag == 2 ? PHITAIL(-b) : 0.0;
  e = PHITAIL(-a);
}

namespace {

// P(X > h, Y > k) by Drezner and Wesolowsky's quadrature, for finite h and k.
double bvn_upper(double h, double k, double r) {
  const double(*rule)[2];
  int ng;
  const double ar = std::fabs(r);
  if (ar < kBvnLow) {
    rule = kGl6;
    ng = 3;
  } else if (ar < 0.75) {
    rule = kGl12;
    ng = 6;
  } else {
    rule = kGl20;
    ng = 10;
  }
  double hk = h * k;
  double bvn = 0.0;
  if (ar < kBvnHigh) {
    const double hs = (h * h + k * k) / 2.0;
    const double asr = std::asin(r);
    for (int i = 0; i < ng; ++i) {
      const double x = rule[i][0], w = rule[i][1];
      double sn = std::sin(asr * (x + 1.0) / 2.0);
      bvn += w * std::exp((sn * hk - hs) / (1.0 - sn * sn));
      sn = std::sin(asr * (1.0 - x) / 2.0);
      bvn += w * std::exp((sn * hk - hs) / (1.0 - sn * sn));
    }
    return bvn * asr / (2.0 * kTwoPi) + PHITL(-h) * PHITL(-k);
  }
  if (r < 0.0) {
    k = -k;
    hk = -hk;
  }
  if (ar < 1.0) {
    const double as = (1.0 - r) * (1.0 + r);
    double a = std::sqrt(as);
    const double bs = (h - k) * (h - k);
    const double c = (4.0 - hk) / 8.0;
    const double d = (12.0 - hk) / 16.0;
    bvn = a * std::exp(-(bs / as + hk) / 2.0) *
          (1.0 - c * (bs - as) * (1.0 - d * bs / 5.0) / 3.0 + c * d * as * as / 5.0);
    if (hk > -160.0) {
      const double b = std::sqrt(bs);
      bvn -= std::exp(-hk / 2.0) * std::sqrt(kTwoPi) * PHITL(-b / a) * b *
             (1.0 - c * bs * (1.0 - d * bs / 5.0) / 3.0);
    }
    a /= 2.0;
    for (int i = 0; i < ng; ++i) {
      const double x = rule[i][0], w = rule[i][1];
      double xs = (a * (x + 1.0)) * (a * (x + 1.0));
      double rs = std::sqrt(1.0 - xs);
      bvn += a * w *
             (std::exp(-bs / (2.0 * xs) - hk / (1.0 + rs)) / rs -
              std::exp(-(bs / xs + hk) / 2.0) * (1.0 + c * xs * (1.0 + d * xs)));
      xs = as * (1.0 - x) * (1.0 - x) / 4.0;
      rs = std::sqrt(1.0 - xs);
      bvn += a * w * std::exp(-(bs / xs + hk) / 2.0) *
             (std::exp(-hk * (1.0 - rs) / (2.0 * (1.0 + rs))) / rs - (1.0 + c * xs * (1.0 + d * xs)));
    }
    bvn = -bvn / kTwoPi;
  }
  if (r > 0.0) return bvn + PHITL(-std::max(h, k));
  return -bvn + std::max(0.0, PHITL(-h) - PHITL(-k));
}

// The 10-point Gauss-Legendre rule on [-1, 1]: the nodes of one sign with
// their weights.
constexpr double kGl10[5][2] = {
    {-9.73906528517171720e-01, 6.66713443086881376e-02},
    {-8.65063366688984511e-01, 1.49451349150580593e-01},
    {-6.79409568299024406e-01, 2.19086362515982044e-01},
    {-4.33395394129247191e-01, 2.69266719309996355e-01},
    {-1.48874338981631211e-01, 2.95524224714752870e-01},
};

// The tail integral takes over when the larger limit is at least this far
// out with a correlation below 0.925, where the quadrature's integrand
// varies over too many orders for its rule (above 0.925 its branch for high
// correlations stays accurate).
constexpr double kTailFrom = 5.0;
// With a negative correlation the tail integral also takes over from this
// larger limit on when the quadrature's value has lost its digits (below).
constexpr double kTailNegFrom = 0.5;
// With a negative correlation and limits nearer, the quadrature's value is
// Phi(-h) Phi(-k) less a term of nearly that size, good to about 1e-17
// absolute; below this value it keeps fewer than 10 digits and the tail
// integral takes over.
constexpr double kTailBelow = 1e-7;
// Each panel of the tail integral spans about this much of the integrand's
// logarithm; the panels end where the integrand has fallen e^-40 below the
// sum so far (or after kTailPanels panels).
constexpr double kTailStep = 8.0;
constexpr double kTailDrop = 40.0;
constexpr int kTailPanels = 40;

// The probability that a standard normal Z lies in (l, u) (u may be
// +infinity), from the tail the interval lies in: Phi(-l) - Phi(-u) where l
// lies above 0, else Phi(u) - Phi(l), each tail taken down to the smallest
// double (PHITAIL), so that a slab far in a tail keeps its relative accuracy.
double slab_probability(double l, double u) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  if (u == inf) return PHITAIL(-l);
  if (l > 0.0) return PHITAIL(-l) - PHITAIL(-u);
  return PHITAIL(u) - PHITAIL(l);
}

// The rectangle P(a < X < c, b < Y < e) (c, e may be +infinity; a and b
// finite) for the standard bivariate normal with correlation r, |r| < 1, as
// the integral over x in (a, c) of phi(x) times the other variable's
// conditional slab P(b < Y < e | x) (slab_probability): every term is
// positive, so the value keeps its relative accuracy however small it is,
// whatever the differences of orthants that make it up would cancel.
// The integrand is log-concave; each panel's width w solves
// |lam| w + c2 w^2 / 2 = kTailStep, lam the rate of the integrand's
// logarithm at the panel's start (x - (r / s) m, m the conditional slab's
// mean deviate (phi(l) - phi(u)) / slab) and c2 = 1 + r^2 / s^2 the largest
// curvature of that logarithm, and takes the 10-point Gauss-Legendre rule;
// the panels end at c or where the integrand has fallen e^-40 below the sum
// so far (or after kTailPanels panels).  With c and e infinite and b <= a it
// is the upper orthant's tail integral (bvn_upper_tail).
double bvn_rect_tail(double a, double c, double b, double e, double r) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  const double s = std::sqrt((1.0 - r) * (1.0 + r));
  const double c2 = 1.0 + (r / s) * (r / s);
  const auto density = [](double z) { return z == inf || z == -inf ? 0.0 : std::exp(-z * z / 2.0) / kSqrt2Pi; };
  double x = a, sum = 0.0;
  for (int p = 0; p < kTailPanels; ++p) {
    const double l = (b - r * x) / s, u = (e - r * x) / s;
    const double q = slab_probability(l, u);
    const double m = q > 0.0 ? (density(l) - density(u)) / q
                             : (l > 0.0 ? l : (u < 0.0 && u != -inf ? u : 0.0));
    const double lam = x - (r / s) * m;
    const double al = std::fabs(lam);
    double w = 2.0 * kTailStep / (al + std::sqrt(al * al + 2.0 * c2 * kTailStep));
    const bool last = x + w >= c;
    if (last) w = c - x;
    const double mid = x + w / 2.0, half = w / 2.0;
    for (const auto& node : kGl10) {
      for (const double side : {-1.0, 1.0}) {
        const double xi = mid + side * node[0] * half;
        sum += node[1] * half * std::exp(-xi * xi / 2.0) * slab_probability((b - r * xi) / s, (e - r * xi) / s);
      }
    }
    if (last) break;
    x += w;
    const double qe = slab_probability((b - r * x) / s, (e - r * x) / s);
    if (!(qe > 0.0) || !(sum > 0.0) || -x * x / 2.0 + std::log(qe) < std::log(sum) - kTailDrop) break;
  }
  return sum / kSqrt2Pi;
}

// P(X > h, Y > k) as the integral over x > a = max(h, k) of phi(x) times
// Phi(-(b - r x) / s), b = min(h, k), s = sqrt(1 - r^2) (bvn_rect_tail).
double bvn_upper_tail(double h, double k, double r) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  return bvn_rect_tail(std::max(h, k), inf, std::min(h, k), inf, r);
}

// The upper orthant for finite limits from the quadrature's value p: where
// p has lost its relative accuracy (a negative correlation that makes p a
// small difference, or limits far out, where the quadrature's integrand
// varies over many orders), the tail integral's value instead; clamped to
// [0, 1] (rounding may leave p a little outside).
double bvn_upper_mended(double h, double k, double r, double p) {
  const double a = std::max(h, k);
  // (A correlation of -1 is the quadrature's exact limit.)
  const bool tail = r > -1.0 && ((a >= kTailFrom && r < kBvnHigh) || (r < 0.0 && a >= kTailNegFrom && p < kTailBelow));
  if (tail) p = bvn_upper_tail(h, k, r);
  return p < 0.0 ? 0.0 : (p > 1.0 ? 1.0 : p);
}

}  // namespace

double BVNUPP(double h, double k, double r) {
  // An infinite limit leaves the exact value: no mass above +infinity, the
  // one-variable tail when the other limit is -infinity.
  constexpr double inf = std::numeric_limits<double>::infinity();
  if (h == inf || k == inf) return 0.0;
  if (h == -inf && k == -inf) return 1.0;
  if (h == -inf) return PHITL(-k);
  if (k == -inf) return PHITL(-h);
  return bvn_upper_mended(h, k, r, bvn_upper(h, k, r));
}

void bvn_prepare(double r, BvnRule& P) {
  P.r = r;
  const double ar = std::fabs(r);
  P.quad = ar < kBvnHigh;
  if (!P.quad) return;
  const double(*rule)[2] = ar < kBvnLow ? kGl6 : (ar < 0.75 ? kGl12 : kGl20);
  const int ng = ar < kBvnLow ? 3 : (ar < 0.75 ? 6 : 10);
  const double asr = std::asin(r);
  P.n = 2 * ng;
  for (int i = 0; i < ng; ++i) {
    const double x = rule[i][0], w = rule[i][1];
    double sn = std::sin(asr * (x + 1.0) / 2.0);
    P.sn[2 * i] = sn;
    P.den[2 * i] = 1.0 - sn * sn;
    P.w[2 * i] = w;
    sn = std::sin(asr * (1.0 - x) / 2.0);
    P.sn[2 * i + 1] = sn;
    P.den[2 * i + 1] = 1.0 - sn * sn;
    P.w[2 * i + 1] = w;
  }
  P.asr = asr;
}

namespace {

// BVNUPP(h, k, sign r) with the rule prepared for r (sign +1 or -1: the
// rule of -r has the sines and the arc of r negated, exactly); th =
// PHITL(-h), tk = PHITL(-k) given.
double bvn_upper_prepared(const BvnRule& P, double sign, double h, double k, double th, double tk) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  if (h == inf || k == inf) return 0.0;
  if (h == -inf && k == -inf) return 1.0;
  if (h == -inf) return tk;
  if (k == -inf) return th;
  if (!P.quad) return BVNUPP(h, k, sign * P.r);
  const double hk = h * k;
  const double hs = (h * h + k * k) / 2.0;
  double bvn = 0.0;
  for (int i = 0; i < P.n; ++i) bvn += P.w[i] * std::exp((sign * P.sn[i] * hk - hs) / P.den[i]);
  return bvn_upper_mended(h, k, sign * P.r, bvn * (sign * P.asr) / (2.0 * kTwoPi) + th * tk);
}

// A rectangle as two intervals (lo, hi) of the extended line, each
// reflected when it lies mostly below 0 (an upper limit only, or a lower
// limit further below 0 than the upper one is above it), with the sign the
// correlation takes from the reflections.  Its probability is then
// U(lo1, lo2) - U(hi1, lo2) - U(lo1, hi2) + U(hi1, hi2) with U the upper
// orthant, and the orthants are small where the rectangle is.
struct UpperRect {
  double lo[2];
  double hi[2];
  double sign;
};

UpperRect upper_rect(std::span<const double> LOWER, std::span<const double> UPPER, std::span<const int> KIND) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  UpperRect R{{-inf, -inf}, {inf, inf}, 1.0};
  for (std::size_t i = 0; i < 2; ++i) {
    const int f = KIND[i];
    if (f < 0) continue;
    const double lo = f != 0 ? LOWER[i] : -inf;
    const double hi = f != 1 ? UPPER[i] : inf;
    if (f == 0 || (f == 2 && lo < -hi)) {
      R.lo[i] = -hi;
      R.hi[i] = -lo;
      R.sign = -R.sign;
    } else {
      R.lo[i] = lo;
      R.hi[i] = hi;
    }
  }
  return R;
}

// A rectangle whose sum of orthants is below this share of its largest
// orthant has lost more digits to the cancellation than that share keeps:
// it is taken again as an integral of positive terms (bvn_rect_tail).
constexpr double kRectCancel = 1e-3;

// The rectangle R (correlation rr) again from the tail that holds it, where
// its sum of orthants v cancelled against the largest orthant top: the
// integral over the variable whose interval starts further out.
double rect_without_cancellation(const UpperRect& R, double rr, double v, double top) {
  if (!(v < kRectCancel * top) || !(std::fabs(rr) < 1.0)) return v;
  const int i = R.lo[0] >= R.lo[1] ? 0 : 1;
  if (!std::isfinite(R.lo[i])) return v;
  return bvn_rect_tail(R.lo[i], R.hi[i], R.lo[1 - i], R.hi[1 - i], rr);
}

}  // namespace

double bvn_rect_prepared(const BvnRule& P, std::span<const double> LOWER, std::span<const double> UPPER,
                         std::span<const int> KIND) {
  if (!P.quad || KIND[0] > 2 || KIND[1] > 2) return BVNRECT(LOWER, UPPER, KIND, P.r);
  // BVNRECT's terms in its order; each limit's tail is taken once.
  constexpr double inf = std::numeric_limits<double>::infinity();
  const UpperRect R = upper_rect(LOWER, UPPER, KIND);
  const double tl1 = PHITL(-R.lo[0]), tl2 = PHITL(-R.lo[1]);
  const double top = bvn_upper_prepared(P, R.sign, R.lo[0], R.lo[1], tl1, tl2);
  double v = top;
  const bool h1 = R.hi[0] != inf, h2 = R.hi[1] != inf;
  const double th1 = h1 ? PHITL(-R.hi[0]) : 0.0, th2 = h2 ? PHITL(-R.hi[1]) : 0.0;
  if (h1) v -= bvn_upper_prepared(P, R.sign, R.hi[0], R.lo[1], th1, tl2);
  if (h2) v -= bvn_upper_prepared(P, R.sign, R.lo[0], R.hi[1], tl1, th2);
  if (h1 && h2) v += bvn_upper_prepared(P, R.sign, R.hi[0], R.hi[1], th1, th2);
  return rect_without_cancellation(R, R.sign * P.r, v, top);
}

double BVNRECT(std::span<const double> LOWER, std::span<const double> UPPER,
               std::span<const int> KIND, double r) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  if (KIND[0] > 2 || KIND[1] > 2) return 0.0;
  const UpperRect R = upper_rect(LOWER, UPPER, KIND);
  const double rr = R.sign * r;
  const double top = BVNUPP(R.lo[0], R.lo[1], rr);
  double v = top;
  const bool h1 = R.hi[0] != inf, h2 = R.hi[1] != inf;
  if (h1) v -= BVNUPP(R.hi[0], R.lo[1], rr);
  if (h2) v -= BVNUPP(R.lo[0], R.hi[1], rr);
  if (h1 && h2) v += BVNUPP(R.hi[0], R.hi[1], rr);
  return rect_without_cancellation(R, rr, v, top);
}

void MVNSWAP(int p, int q, Mvnsta& S, int N) {
  Vec1<double> A(S.A.data(), kMvnMaxVar), B(S.B.data(), kMvnMaxVar);
  Vec1<int> K(S.KINDS.data(), kMvnMaxVar);
  Vec1<double> F(S.FACT.data(), kMvnMaxFact);
  std::swap(A(p), A(q));
  std::swap(B(p), B(q));
  std::swap(K(p), K(q));
  std::swap(S.ORDER[static_cast<std::size_t>(p - 1)], S.ORDER[static_cast<std::size_t>(q - 1)]);
  std::swap(F(packed_index(p, p)), F(packed_index(q, q)));
  for (int k = 1; k < p; ++k) std::swap(F(packed_index(p, k)), F(packed_index(q, k)));
  for (int k = p + 1; k < q; ++k) std::swap(F(packed_index(k, p)), F(packed_index(q, k)));
  for (int k = q + 1; k <= N; ++k) std::swap(F(packed_index(k, p)), F(packed_index(k, q)));
}

void MVNSORT(int N, std::span<const double> LOWER, std::span<const double> UPPER,
             std::span<const double> RHO, std::span<const int> KIND, Mvnsta& S) {
  Vec1<const double> lo(LOWER), up(UPPER), rho(RHO);
  Vec1<const int> kind(KIND);
  Vec1<double> A(S.A.data(), kMvnMaxVar), B(S.B.data(), kMvnMaxVar), Y(S.Y.data(), kMvnMaxVar);
  Vec1<int> K(S.KINDS.data(), kMvnMaxVar);
  Vec1<double> F(S.FACT.data(), kMvnMaxFact);

  // 1. Limits, flags and the rows of R.
  int ndrop = 0;
  for (int i = 1; i <= N; ++i) {
    K(i) = kind(i);
    S.ORDER[static_cast<std::size_t>(i - 1)] = i;
    A(i) = 0.0;
    B(i) = 0.0;
    if (K(i) < 0) {
      ++ndrop;
    } else {
      if (K(i) != 0) A(i) = lo(i);
      if (K(i) != 1) B(i) = up(i);
    }
    for (int j = 1; j < i; ++j) F(packed_index(i, j)) = rho(strict_index(i, j));
    F(packed_index(i, i)) = 1.0;
  }
  S.NDROP = ndrop;

  // 2. The dropped variables go behind the others.
  if (ndrop < N) {
    for (int i = N; i >= N - ndrop + 1; --i) {
      if (K(i) >= 0) {
        int j = 1;
        while (j < i && K(j) >= 0) ++j;
        if (j < i) MVNSWAP(j, i, S, N);
      }
    }
  }

  // 3-5. Choose each next variable by its smallest conditional probability
  // (or as HELD gives it), factorise and compute its conditioning value.
  const int m = N - ndrop;
  for (int i = 1; i <= m; ++i) {
    double best = 1.0;
    int win = 0;
    double ws = 0.0, wa = 0.0, wb = 0.0, wd = 0.0, we = 1.0;
    for (int j = i; j <= m; ++j) {
      if (S.HOLD && S.ORDER[static_cast<std::size_t>(j - 1)] != S.HELD[static_cast<std::size_t>(i - 1)]) continue;
      double sum = 0.0, ss = 0.0;
      for (int k = 1; k < i; ++k) {
        const double f = F(packed_index(j, k));
        sum += f * Y(k);
        ss += f * f;
      }
      double s2 = F(packed_index(j, j)) - ss;
      if (!(s2 > 0.0)) s2 = 0.0;  // also a value that is not a number
      const double s = std::sqrt(s2);
      if (s > 0.0) {
        const double aj = (A(j) - sum) / s, bj = (B(j) - sum) / s;
        double d = 0.0, e = 1.0;
        bool up = false;
        PHISLAB(aj, bj, K(j), d, e, up);
        if (e - d <= best) {
          best = e - d;
          win = j;
          ws = s;
          wa = aj;
          wb = bj;
          wd = d;
          we = e;
        }
      }
    }
    double s = 0.0;
    if (win != 0) {
      s = ws;
      if (win != i) MVNSWAP(i, win, S, N);
    }
    F(packed_index(i, i)) = s;
    for (int j = i + 1; j <= N; ++j) {
      if (s > 0.0) {
        double sum = F(packed_index(j, i));
        for (int k = 1; k < i; ++k) sum -= F(packed_index(i, k)) * F(packed_index(j, k));
        F(packed_index(j, i)) = sum / s;
      } else {
        F(packed_index(j, i)) = 0.0;
      }
    }
    if (s > 0.0) {
      const int fl = K(i);
      if (we > wd + 1e-8) {
        const double pa = (fl == 0) ? 0.0 : std::exp(-wa * wa / 2.0) / kSqrt2Pi;
        const double pb = (fl == 1) ? 0.0 : std::exp(-wb * wb / 2.0) / kSqrt2Pi;
        Y(i) = (pa - pb) / (we - wd);
      } else {
        Y(i) = fl == 0 ? wb : (fl == 1 ? wa : (wa + wb) / 2.0);
      }
      for (int k = 1; k <= i; ++k) F(packed_index(i, k)) /= s;
      if (fl != 0) A(i) /= s;
      if (fl != 1) B(i) /= s;
    } else {
      Y(i) = 0.0;
    }
  }

  // 6. Limits of the first variable, from the tail they lie in.
  S.D = 0.0;
  S.E = 1.0;
  S.UP = false;
  if (N >= 1) PHISLAB(A(1), B(1), K(1), S.D, S.E, S.UP);
}

int MVNSETUP(int N, std::span<const double> RHO, std::span<const double> LOWER,
             std::span<const double> UPPER, std::span<const int> KIND, int& NDROP, double& D,
             double& E) {
  Mvnsta& S = MVNSTA;
  const auto n = static_cast<std::size_t>(N < 0 ? 0 : N);
  if (N < 0 || N > kMvnMaxVar || LOWER.size() < n || UPPER.size() < n || KIND.size() < n ||
      RHO.size() < strict_size(n)) {
    NDROP = 0;
    D = 0.0;
    E = 0.0;
    return kMvnRange;
  }
  if (!kept_matrix_is_psd(N, Vec1<const double>(RHO), Vec1<const int>(KIND), S)) {
    NDROP = 0;
    D = 0.0;
    E = 0.0;
    return kMvnNotPosDef;
  }
  MVNSORT(N, LOWER, UPPER, RHO, KIND, S);
  if (N - S.NDROP == 2) {
    // The exact bivariate case.  The correlation of the two sorted variables
    // is the factor's (2,1) over the length of its row; a singular second
    // variable (stored diagonal 0, row unscaled) has correlation +-1.
    const double f2 = S.FACT[1], f3 = S.FACT[2];
    const double s = std::sqrt(f3 * f3 + f2 * f2);
    const double r = s > 0.0 ? f2 / s : 0.0;
    if (s > 0.0) {
      S.A[1] /= s;
      S.B[1] /= s;
    }
    S.E = BVNRECT(std::span<const double>(S.A.data(), 2), std::span<const double>(S.B.data(), 2),
                  std::span<const int>(S.KINDS.data(), 2), r);
    S.D = 0.0;
    S.UP = false;
    S.NDROP += 1;
  }
  NDROP = S.NDROP;
  D = S.D;
  E = S.E;
  return kMvnOk;
}

double mvn_conditional_steps(int steps, std::span<const double> W, double& d, double& e, bool& up) {
  const Mvnsta& S = MVNSTA;
  const double* F = S.FACT.data();
  double* Y = MVNSTA.Y.data();
  d = S.D;
  e = S.E;
  up = S.UP;
  double prod = e - d;
  int pos = 1;  // 0-based start of row i+1 of the packed triangle
  for (int i = 0; i < steps; ++i) {
    Y[i] = slab_deviate(d, e, up, W[static_cast<std::size_t>(i)]);
    double sum = 0.0;
    for (int j = 0; j <= i; ++j) sum += F[pos + j] * Y[j];
    const double diag = F[pos + i + 1];
    const double a = S.A[static_cast<std::size_t>(i + 1)] - sum;
    const double b = S.B[static_cast<std::size_t>(i + 1)] - sum;
    const int fl = S.KINDS[static_cast<std::size_t>(i + 1)];
    if (diag > 0.0) {
      PHISLAB(a, b, fl, d, e, up);
    } else {
      up = false;
      // Singular step: the variable is fixed by the earlier ones, so the
      // factor is 1 inside its limits and 0 outside; an infinite side (by
      // its flag) never excludes.
      d = (fl != 0 && a >= 0.0) ? 1.0 : 0.0;
      e = (fl == 1 || b >= 0.0) ? 1.0 : 0.0;
    }
    prod *= e - d;
    pos += i + 2;
  }
  return prod;
}

double MVNINTG(int M, std::span<const double> W) {
  double d = 0.0, e = 0.0;
  bool up = false;
  return mvn_conditional_steps(M, W, d, e, up);
}

// ---- Shared by the integrators --------------------------------------------

bool mvn_settle(int CODE, int M, double D, double E, double& ERROR, double& VALUE) {
  if (CODE != 0) {
    VALUE = 0.0;
    ERROR = 1.0;
  } else if (M == 0) {
    VALUE = 1.0;
    ERROR = 0.0;
  } else if (M == 1) {
    VALUE = E - D;
    ERROR = static_cast<double>(2e-16f);
  } else {
    return false;
  }
  return true;
}

bool mvn_nan_limit(int N, std::span<const double> LOWER, std::span<const double> UPPER,
                   std::span<const int> KIND, double& ERROR, double& VALUE) {
  const auto n = static_cast<std::size_t>(N < 0 ? 0 : N);
  if (LOWER.size() < n || UPPER.size() < n || KIND.size() < n) return false;
  for (std::size_t i = 0; i < n; ++i) {
    const int fl = KIND[i];
    if (fl < 0) continue;
    if ((fl != 0 && std::isnan(LOWER[i])) || (fl != 1 && std::isnan(UPPER[i]))) {
      VALUE = std::numeric_limits<double>::quiet_NaN();
      ERROR = VALUE;
      return true;
    }
  }
  return false;
}

int mvn_prepare(int N, int NMAX, std::span<const double> LOWER, std::span<const double> UPPER,
                std::span<const int> KIND, std::span<const double> RHO, double& ERROR,
                double& VALUE, int& INFORM) {
  int ndrop = 0;
  double d = 0.0, e = 1.0;
  if (N >= 1 && N <= NMAX && mvn_nan_limit(N, LOWER, UPPER, KIND, ERROR, VALUE)) {
    INFORM = kMvnOk;
    return 0;
  }
  INFORM = (N < 1 || N > NMAX) ? kMvnRange : MVNSETUP(N, RHO, LOWER, UPPER, KIND, ndrop, d, e);
  const int m = N - ndrop;
  return mvn_settle(INFORM, m, d, e, ERROR, VALUE) ? 0 : m;
}

void mvn_merge_pass(double mean, double var, double& WEIGHT, double& VALUE, double& ERROR) {
  const double product = WEIGHT * var;
  VALUE = VALUE + (mean - VALUE) / (1.0 + product);
  if (var > 0.0) WEIGHT = (1.0 + product) / var;
  ERROR = 3.0 * std::sqrt(var / (1.0 + product));
}

int mvn_next_pass(int NS, double ERROR, double eps, long room) {
  const double want = eps > 0.0 ? NS * (ERROR / eps) * (ERROR / eps) : static_cast<double>(room);
  const long want_l = want < static_cast<double>(room) ? static_cast<long>(want) : room;
  return static_cast<int>(std::max(10L, want_l));
}

}  // namespace qv::algebra
