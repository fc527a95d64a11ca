#include "fit/newtchk.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>
#include <string>
#include <utility>

#include "fit/fitdrv.hpp"
#include "fit/fitsetup.hpp"
#include "fit/hessian.hpp"
#include "fit/objcel.hpp"
#include "fit/ordfit.hpp"
#include "jobbase/areas.hpp"
#include "jobbase/tabnames.hpp"
#include "jobbase/workspace.hpp"
#include "numlib/eigen_sym.hpp"
#include "numlib/inverse.hpp"
#include "optim/nlsqp.hpp"
#include "optim/options.hpp"
#include "runtime/units.hpp"

namespace qv::fit {

namespace {

using Vec = std::vector<double>;
using std::size_t;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

size_t at(int i, int j, int n) { return static_cast<size_t>(i) + static_cast<size_t>(j) * static_cast<size_t>(n); }

// A run that claims a minimum: result code 0, or 1 (a minimum without the
// accuracy asked for).
bool claims_minimum(int inform) { return inform == 0 || inform == 1; }

// The optimizer's result code of a line search that found no lower point.
constexpr int kLineSearchFailed = 6;

// An orthonormal basis of the null space of the rows of a (m rows of
// length n, row-major): the eigenvectors of a'a (each row made of length 1)
// whose eigenvalues are rounding next to the largest, into z (n x q,
// column-major).  Returns q.
int null_space(const Vec& a, int m, int n, Vec& z) {
  z.clear();
  if (m <= 0) {
    z.assign(static_cast<size_t>(n) * static_cast<size_t>(n), 0.0);
    for (int i = 0; i < n; ++i) z[at(i, i, n)] = 1.0;
    return n;
  }
  Vec ata(static_cast<size_t>(n) * static_cast<size_t>(n), 0.0);
  for (int k = 0; k < m; ++k) {
    const double* r = a.data() + static_cast<size_t>(k) * static_cast<size_t>(n);
    double len = 0.0;
    for (int i = 0; i < n; ++i) len += r[i] * r[i];
    if (!(len > 0.0)) continue;
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i) ata[at(i, j, n)] += r[i] * r[j] / len;
  }
  Vec lam(static_cast<size_t>(n)), vec(ata.size()), e(static_cast<size_t>(n));
  int ifail = 1;
  numlib::F02ABF(ata, n, n, lam, vec, n, e, ifail);
  if (ifail != 0) return -1;
  const double top = std::max(lam[static_cast<size_t>(n - 1)], 0.0);
  int q = 0;
  for (int k = 0; k < n; ++k)
    if (lam[static_cast<size_t>(k)] <= 1.0e-10 * top) ++q;
  z.assign(vec.begin(), vec.begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(q) * static_cast<size_t>(n)));
  return q;
}

// The warm start's Hessian factor: the Hessian h of F/2 in the optimizer's
// units (the objective it sees is F / FSCALE), its eigenvalues in the units
// where its diagonal is 1 raised to a small share of the largest where they
// are not clearly positive; the upper-triangular factor into RFAC.
void warm_factor(Vec1<double> X, const Vec& h) {
  const auto& f = FITARR;
  const int n = f.N;
  const double unit = 2.0 / OBJCEL.FSCALE;
  Vec dsc(static_cast<size_t>(n), 1.0);
  for (int i = 0; i < n; ++i) {
    const double hii = std::fabs(h[at(i, i, n)]);
    if (hii > 0.0 && std::isfinite(hii)) dsc[static_cast<size_t>(i)] = 1.0 / std::sqrt(hii);
  }
  Vec hs(static_cast<size_t>(n) * static_cast<size_t>(n));
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i)
      hs[at(i, j, n)] = dsc[static_cast<size_t>(i)] * h[at(i, j, n)] * dsc[static_cast<size_t>(j)];
  Vec lam(static_cast<size_t>(n)), vec(static_cast<size_t>(n) * static_cast<size_t>(n)), e(static_cast<size_t>(n));
  int ifail = 1;
  numlib::F02ABF(hs, n, n, lam, vec, n, e, ifail);
  Vec a(static_cast<size_t>(n) * static_cast<size_t>(n), 0.0), r(a.size(), 0.0), p(static_cast<size_t>(n));
  bool ok = ifail == 0;
  if (ok) {
    const double top = std::max(lam[static_cast<size_t>(n - 1)], 1.0);
    for (int k = 0; k < n; ++k) lam[static_cast<size_t>(k)] = std::max(std::fabs(lam[static_cast<size_t>(k)]), 1.0e-3 * top);
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i) {
        double s = 0.0;
        for (int k = 0; k < n; ++k) s += vec[at(i, k, n)] * lam[static_cast<size_t>(k)] * vec[at(j, k, n)];
        a[at(i, j, n)] = unit * s / (dsc[static_cast<size_t>(i)] * dsc[static_cast<size_t>(j)]);
      }
    // The Cholesky factor L L' of a (numlib: the lower triangle below the
    // diagonal, the diagonal's reciprocals in p); R = L'.
    double d1 = 0.0;
    int id = 0;
    int chol = 1;
    numlib::F03AEF(n, a, n, p, d1, id, chol);
    ok = chol == 0;
    if (ok)
      for (int j = 0; j < n; ++j) {
        r[at(j, j, n)] = 1.0 / p[static_cast<size_t>(j)];
        for (int i = j + 1; i < n; ++i) r[at(j, i, n)] = a[at(i, j, n)];
      }
  }
  if (!ok) {
    // The diagonal alone.
    std::fill(r.begin(), r.end(), 0.0);
    for (int i = 0; i < n; ++i) r[at(i, i, n)] = std::sqrt(unit) / dsc[static_cast<size_t>(i)];
  }
  for (long long k = 0; k < static_cast<long long>(n) * n; ++k)
    X(static_cast<int>(f.RFAC + k)) = r[static_cast<size_t>(k)];
}

// The evaluations of one check: F/2 in the printed units at points of the
// parameters' own units.  The evaluation counters, the objective's scale,
// the groups' fit values and the matrices (from the estimates FITARR.X)
// are put back when it ends: the check's evaluations are not the search's.
class Probe {
 public:
  Probe(Vec1<double> X, Vec1<int> IX, const Fitobj& fitfun)
      : X_(X), IX_(IX), fitfun_(fitfun), scale_(OBJCEL.FSCALE), sign_(OBJCEL.FSIGN), hesflg_(OBJCEL.HESFLG),
        unused_(static_cast<size_t>(FITARR.N), 0.0) {
    const int NG = jobbase::icell(X(1));
    for (int k = 1; k <= NG; ++k) fits_.push_back(jobbase::GroupView{X, NG, k}.col(jobbase::gcol::kFitValue));
    OBJCEL.HESFLG = true;
  }
  Probe(const Probe&) = delete;
  Probe& operator=(const Probe&) = delete;
  ~Probe() {
    OBJCEL.HESFLG = hesflg_;
    OBJCEL.FSCALE = scale_;
    OBJCEL.FSIGN = sign_;
    const int NG = jobbase::icell(X_(1));
    for (int k = 1; k <= NG; ++k)
      jobbase::GroupView{X_, NG, k}.col(jobbase::gcol::kFitValue) = fits_[static_cast<size_t>(k - 1)];
    CPYPAR(X_, IX_, std::span<const double>(X_.ptr(FITARR.X), static_cast<size_t>(FITARR.N)));
    NEWTCHK.EVALS += evals_;
    keep_.restore();
  }
  // F/2 at x; false where the fit function has no value there.
  bool value(std::span<const double> x, double& v) {
    int mode = 0;
    v = 0.0;
    ++evals_;
    fitfun_(mode, FITARR.N, x, v, unused_, 0, IX_.span(), X_.span());
    return mode >= 0 && std::isfinite(v);
  }
  // The nonlinear constraints' values at x (FITCON).
  void constraints(std::span<const double> x, Vec& c) {
    const auto& f = FITARR;
    c.assign(static_cast<size_t>(f.NNLCON), 0.0);
    std::vector<int> need(static_cast<size_t>(f.NNLCON), 1);
    Vec jac(static_cast<size_t>(f.LDJAC) * static_cast<size_t>(f.N), 0.0);
    int mode = 0;
    ++evals_;
    FITCON(fitfun_, mode, f.NNLCON, f.N, f.LDJAC, need, x, c, jac, 0, IX_.span(), X_.span());
  }

 private:
  Vec1<double> X_;
  Vec1<int> IX_;
  const Fitobj& fitfun_;
  const KeptCounts keep_;
  double scale_, sign_;
  bool hesflg_;
  Vec unused_, fits_;
  long long evals_ = 0;
};

// One parameter's differences at the estimates: its step h (in its own
// units), the values on either side (NaN where there is none or the side
// lies past a bound), the gradient g and curvature c of F/2 and the
// gradient's uncertainty sg from the noise.  side: +1 or -1 where only that
// side has values (one-sided, at h and 2h), 0 central.
struct Axis {
  double h = 0.0, fp = kNaN, fm = kNaN, g = 0.0, c = 0.0, sg = 0.0;
  int side = 0;
  bool ok = false;
};

// What the check measured at a point.
struct Measure {
  double f0 = 0.0, noise = 0.0, t = kCurvatureStep;
  std::vector<Axis> axes;
  Vec x0, lo, hi;  // the estimates and their bounds
  std::vector<int> freev;  // 1 free (off its bounds), 0 held
  bool unchecked = false;
};

// Whether the fit function integrates (ordinal records whose boxes are
// integrated numerically): the driver then tells the optimizer their
// function precision.
bool integrated() { return FITDRVC.FPREC > 0.0; }

// The curvature of F/2 along each parameter that the optimizer's factor
// R (R'R the Hessian of its objective, F / FSCALE, in the parameters' units)
// gives: the first guess of each step.
Vec factor_curvature(Vec1<double> X) {
  const auto& f = FITARR;
  const int n = f.N;
  Vec c(static_cast<size_t>(n), 0.0);
  for (int i = 0; i < n; ++i) {
    double s = 0.0;
    for (int k = 0; k <= i; ++k) {
      const double r = X(f.RFAC + static_cast<int>(at(k, i, n)));
      s += r * r;
    }
    c[static_cast<size_t>(i)] = 0.5 * OBJCEL.FSCALE * s;
  }
  return c;
}

// The first step of parameter i: t / sqrt(curvature) from the optimizer's
// factor where that is a number, else t times the parameter's magnitude (1
// at 0).
double first_step(double c, double x, double t) {
  if (c > 0.0 && std::isfinite(c)) {
    const double h = t / std::sqrt(c);
    if (h > 0.0 && std::isfinite(h)) return h;
  }
  return t * std::max(std::fabs(x), 1.0);
}

// Parameter i's differences at step h (one try): central where both sides
// have values inside the bounds, else one-sided at h and 2h on the side
// that has them (or on the side dir alone, where dir is not 0).
Axis measure_axis(Probe& p, const Measure& m, Vec& w, int i, double h, int dir) {
  const size_t k = static_cast<size_t>(i);
  const double x0 = m.x0[k];
  const double lo = m.lo[k], hi = m.hi[k];
  auto val = [&](double t, double& v) {
    const double xt = x0 + t;
    if (!(xt >= lo && xt <= hi) || xt == x0) return false;
    w[k] = xt;
    const bool ok = p.value(w, v);
    w[k] = x0;
    return ok;
  };
  Axis a;
  a.h = h;
  double v = 0.0;
  if (dir >= 0 && val(h, v)) a.fp = v;
  if (dir <= 0 && val(-h, v)) a.fm = v;
  const double e = m.noise;
  if (std::isfinite(a.fp) && std::isfinite(a.fm)) {
    const double hp = (x0 + h) - x0, hm = x0 - (x0 - h);
    a.g = (a.fp - a.fm) / (hp + hm);
    a.c = 2.0 * ((a.fp - m.f0) / hp + (a.fm - m.f0) / hm) / (hp + hm);
    a.sg = e / (hp + hm) * std::sqrt(2.0);
    a.ok = true;
    return a;
  }
  const int side = std::isfinite(a.fp) ? 1 : std::isfinite(a.fm) ? -1 : 0;
  if (side == 0) return a;
  double f2 = 0.0;
  if (!val(2.0 * side * h, f2)) return a;
  const double f1 = side > 0 ? a.fp : a.fm;
  a.side = side;
  a.g = side * (-3.0 * m.f0 + 4.0 * f1 - f2) / (2.0 * h);
  a.c = (m.f0 - 2.0 * f1 + f2) / (h * h);
  a.sg = 2.5 * e / h;
  a.ok = true;
  return a;
}

// Whether a second difference at step h of curvature c stands clear of the
// noise e.
bool resolved(double c, double h, double e) { return std::fabs(c) * h * h > 100.0 * e; }

// Parameter i's differences with a step of its curvature's size: t in the
// units where that curvature is 1, from the guess c0; taken again where the
// curvature measured asks for a step ten times longer or shorter, where the
// second difference is lost in the noise (longer), where a side has no
// value (shorter), and where the curvature is not positive (twice shorter,
// so that a long step that met the far side of a ridge does not count as
// negative curvature).  The last measure that stood clear of the noise, one
// of positive curvature first, is kept.
Axis size_axis(Probe& p, const Measure& m, Vec& w, int i, double c0, int dir) {
  double h = first_step(c0, m.x0[static_cast<size_t>(i)], m.t);
  Axis best, kept;
  int shorter = 0;
  for (int tries = 0; tries < 10; ++tries) {
    const Axis a = measure_axis(p, m, w, i, h, dir);
    if (!a.ok) {
      h *= 0.1;
      continue;
    }
    if (!best.ok) best = a;
    if (!resolved(a.c, h, m.noise)) {
      const double d = std::fabs(a.c) * h * h;
      h *= d > 10.0 * m.noise ? std::min(1.0e4, 2.0 * std::sqrt(100.0 * m.noise / d)) : 1.0e3;
      continue;
    }
    if (a.c > 0.0) {
      kept = a;
      const double hn = m.t / std::sqrt(a.c);
      if (hn <= 10.0 * h && hn >= 0.1 * h) break;
      h = hn;
      continue;
    }
    if (!kept.ok || !(kept.c > 0.0)) kept = a;
    if (shorter == 2) break;
    ++shorter;
    h *= 0.1;
  }
  return kept.ok ? kept : best;
}

// The noise of F/2 at the estimates: values at seven points along a line
// through them (the free parameters each moved by 1e-4 of its step, signs
// mixed), and the function precision of the ordinal integrals where the
// job has one.
double measure_noise(Probe& p, const Measure& m, const Vec& c0) {
  const int n = FITARR.N;
  Vec dir(static_cast<size_t>(n), 0.0);
  int nf = 0;
  for (int i = 0; i < n; ++i) nf += m.freev[static_cast<size_t>(i)];
  if (nf == 0) return 0.0;
  for (int i = 0, k = 0; i < n; ++i) {
    if (m.freev[static_cast<size_t>(i)] == 0) continue;
    const double sign = ((k * 7 + 3) % 5) < 2 ? -1.0 : 1.0;
    dir[static_cast<size_t>(i)] = sign * first_step(c0[static_cast<size_t>(i)], m.x0[static_cast<size_t>(i)], 1.0e-4) /
                                  std::sqrt(static_cast<double>(nf));
    ++k;
  }
  Vec w = m.x0, fv(7, 0.0);
  bool ok = true;
  for (int k = -3; k <= 3 && ok; ++k) {
    if (k == 0) {
      fv[3] = m.f0;
      continue;
    }
    for (int i = 0; i < n; ++i) w[static_cast<size_t>(i)] = m.x0[static_cast<size_t>(i)] + k * dir[static_cast<size_t>(i)];
    ok = p.value(w, fv[static_cast<size_t>(k + 3)]);
  }
  // Integrated records: -2 ln L steps where an integral's subdivision
  // changes, which a line of such short steps seldom crosses.
  const double rel = integrated() ? std::max(FITDRVC.FPREC, kOrdSubdivisionSteps) : 0.0;
  const double fprec = rel * std::max(std::fabs(m.f0), 0.5 * OBJCEL.FSCALE);
  const double floor = 4.0 * std::numeric_limits<double>::epsilon() * std::fabs(m.f0);
  const double line = ok ? noise_from_line(fv) : 0.0;
  return std::max({line, fprec, floor});
}

}  // namespace

double noise_from_line(std::span<const double> f) {
  const size_t m = f.size() - 1;
  if (f.size() < 4) return 0.0;
  Vec d(f.begin(), f.end()), level(m + 1, 0.0);
  std::vector<bool> change(m + 1, false);
  double gamma = 1.0;
  for (size_t j = 1; j <= m; ++j) {
    const size_t len = m + 1 - j;
    bool zero = true;
    for (size_t i = 0; i < len; ++i) {
      d[i] = d[i + 1] - d[i];
      zero = zero && d[i] == 0.0;
    }
    if (j == 1 && zero) return 0.0;
    gamma *= 0.5 * static_cast<double>(j) / static_cast<double>(2 * j - 1);
    double sum = 0.0, lo = d[0], hi = d[0];
    for (size_t i = 0; i < len; ++i) {
      sum += d[i] * d[i];
      lo = std::min(lo, d[i]);
      hi = std::max(hi, d[i]);
    }
    level[j] = std::sqrt(gamma * sum / static_cast<double>(len));
    change[j] = lo * hi < 0.0;
  }
  for (size_t k = 1; k + 2 <= m; ++k) {
    const double lo = std::min({level[k], level[k + 1], level[k + 2]});
    const double hi = std::max({level[k], level[k + 1], level[k + 2]});
    if (hi <= 4.0 * lo && change[k]) return level[k];
  }
  double least = level[1];
  for (size_t k = 1; k <= m; ++k) least = std::min(least, level[k]);
  return least;
}

namespace {

double sq(double v) { return v * v; }

// The verdict of one check at the estimates, and what it was formed from.
struct Check {
  Newtvrd v;
  Vec H;                 // the Hessian of F/2 (N x N), where it was taken
  bool hessian = false;  // the whole Hessian was taken
  bool unchecked = false;
  double threshold = kNewtonDecrease;
  Measure m;
  // A point near the estimates where the fit function is lower by more
  // than the threshold (along the reduced Hessian's flattest direction),
  // and by how much (F).
  Vec lower;
  double drop = 0.0;
};

// Where the reduced Hessian's least eigenvalue (diagonal 1) lies below
// kFlatCurvature the quadratic model is weak: the fit function is measured
// along that direction, as far out as the model puts a rise of F by
// kFlatRise, a quarter and a sixteenth of that.  A value lower than the
// estimates' by more than the threshold shows that the point is not a
// minimum (a fall of higher order than the model's, as at a degenerate
// saddle or the fold of a ridge).
void lower_along_flattest(Probe& p, Check& ck) {
  const Measure& m = ck.m;
  const size_t n = m.x0.size();
  if (ck.v.FLAT.size() != n) return;
  const double reach = std::sqrt(kFlatRise / std::max(ck.v.LAMMIN, kNewtonFlat));
  Vec w(n);
  for (double tau = reach, k = 0; k < 3; ++k, tau *= 0.25)
    for (int sgn = -1; sgn <= 1; sgn += 2) {
      bool inside = true;
      for (size_t i = 0; i < n; ++i) {
        w[i] = m.x0[i] + sgn * tau * ck.v.FLAT[i];
        inside = inside && w[i] >= m.lo[i] && w[i] <= m.hi[i];
      }
      double v = 0.0;
      if (!inside || !p.value(w, v)) continue;
      const double drop = 2.0 * (m.f0 - v);
      if (drop > ck.threshold && drop > ck.drop) {
        ck.drop = drop;
        ck.lower = w;
      }
    }
}

// The rows of the nonlinear constraints in the optimizer's working set
// (CNLJAC, m rows of N, row-major) into jac; returns m.
int active_rows(Vec1<double> X, Vec1<int> IX, Vec& jac) {
  const auto& f = FITARR;
  const int n = f.N;
  jac.clear();
  int m = 0;
  for (int k = 0; k < f.NNLCON; ++k) {
    const int st = IX(f.ISTATE + n + f.NCLIN + k);
    if (st < 1 || st > 3) continue;
    for (int i = 0; i < n; ++i) jac.push_back(X(f.CNLJAC + i * f.LDJAC + k));
    ++m;
  }
  return m;
}

// The optimizer's flattest direction on the free parameters (the
// eigenvector of its factor's Hessian, in the units where each measured
// curvature is 1, of the least eigenvalue), checked by differences along
// it: false where the fit function has no value there, the curvature
// measured is not clearly positive or is much less than the factor says, or
// the Newton step along it would change a printed estimate.  The decrease
// it predicts raises screen.
bool flattest_direction_holds(Probe& p, Vec1<double> X, const Measure& m, double& screen) {
  const auto& f = FITARR;
  const int n = f.N;
  std::vector<int> idx;
  for (int i = 0; i < n; ++i)
    if (m.freev[static_cast<size_t>(i)] != 0) idx.push_back(i);
  const int nf = static_cast<int>(idx.size());
  if (nf == 0) return true;
  Vec s(static_cast<size_t>(nf));
  for (int a = 0; a < nf; ++a) s[static_cast<size_t>(a)] = 1.0 / std::sqrt(m.axes[static_cast<size_t>(idx[static_cast<size_t>(a)])].c);
  Vec bu(static_cast<size_t>(nf) * static_cast<size_t>(nf), 0.0);
  const double unit = 0.5 * OBJCEL.FSCALE;
  for (int b = 0; b < nf; ++b)
    for (int a = b; a < nf; ++a) {
      const int i = idx[static_cast<size_t>(a)], j = idx[static_cast<size_t>(b)];
      double v = 0.0;
      for (int k = 0; k <= std::min(i, j); ++k) v += X(f.RFAC + static_cast<int>(at(k, i, n))) * X(f.RFAC + static_cast<int>(at(k, j, n)));
      bu[at(a, b, nf)] = bu[at(b, a, nf)] = unit * v * s[static_cast<size_t>(a)] * s[static_cast<size_t>(b)];
    }
  for (double v : bu)
    if (!std::isfinite(v)) return false;
  Vec lam(static_cast<size_t>(nf)), vec(bu.size()), e(static_cast<size_t>(nf));
  int ifail = 1;
  numlib::F02ABF(bu, nf, nf, lam, vec, nf, e, ifail);
  if (ifail != 0 || !(lam[0] > 0.0)) return false;
  const double tau = m.t / std::sqrt(std::max(lam[0], 1.0e-4));
  Vec d(static_cast<size_t>(n), 0.0), w = m.x0;
  for (int a = 0; a < nf; ++a)
    d[static_cast<size_t>(idx[static_cast<size_t>(a)])] = vec[at(a, 0, nf)] * s[static_cast<size_t>(a)];
  double fp = 0.0, fm = 0.0;
  auto along = [&](double t, double& v) {
    for (int i = 0; i < n; ++i) {
      const size_t k = static_cast<size_t>(i);
      w[k] = m.x0[k] + t * d[k];
      if (!(w[k] >= m.lo[k] && w[k] <= m.hi[k])) return false;
    }
    return p.value(w, v);
  };
  if (!along(tau, fp) || !along(-tau, fm)) return false;
  const double kappa = (fp + fm - 2.0 * m.f0) / (tau * tau);
  if (!(kappa > 0.0) || !resolved(kappa, tau, m.noise) || kappa < 0.25 * lam[0]) return false;
  const double slope = (fp - fm) / (2.0 * tau);
  const double sslope = m.noise / tau;
  screen = std::max(screen, sq(std::max(0.0, std::fabs(slope) - 2.0 * sslope)) / kappa);
  const double alpha = -slope / kappa;
  for (int i = 0; i < n; ++i)
    if (printed_differs(m.x0[static_cast<size_t>(i)], m.x0[static_cast<size_t>(i)] + alpha * d[static_cast<size_t>(i)]))
      return false;
  return true;
}

// The second difference of F/2 in parameters i and j at the estimates, on
// their axes' steps, from one corner (forward where the four points have
// values, else on the sides that have them).  False where no corner has a
// value.  A figure that no positive semi-definite Hessian can hold (larger
// than the geometric mean of the two curvatures) is measured at two more
// corners and the median kept: a value of an integrated fit function can
// jump by more than its noise where the integrator's subdivision changes,
// and a curvature of that size found at one corner alone is such a jump.
bool cross_difference(Probe& p, const Measure& m, Vec& w, int i, int j, double& hij) {
  const Axis& ai = m.axes[static_cast<size_t>(i)];
  const Axis& aj = m.axes[static_cast<size_t>(j)];
  const size_t ki = static_cast<size_t>(i), kj = static_cast<size_t>(j);
  const int signs[4][2] = {{1, 1}, {-1, -1}, {1, -1}, {-1, 1}};
  Vec found;
  const double bound = ai.c > 0.0 && aj.c > 0.0 ? std::sqrt(ai.c * aj.c) : kNaN;
  for (const auto& sg : signs) {
    const double fi = sg[0] > 0 ? ai.fp : ai.fm, fj = sg[1] > 0 ? aj.fp : aj.fm;
    if (!std::isfinite(fi) || !std::isfinite(fj)) continue;
    const double xi = m.x0[ki] + sg[0] * ai.h, xj = m.x0[kj] + sg[1] * aj.h;
    w[ki] = xi;
    w[kj] = xj;
    double fij = 0.0;
    const bool ok = p.value(w, fij);
    w[ki] = m.x0[ki];
    w[kj] = m.x0[kj];
    if (!ok) continue;
    found.push_back((fij - fi - fj + m.f0) / ((xi - m.x0[ki]) * (xj - m.x0[kj])));
    if (found.size() == 1 && !(std::fabs(found[0]) > bound)) break;
    if (found.size() == 3) break;
  }
  if (found.empty()) return false;
  std::sort(found.begin(), found.end());
  hij = found.size() == 2 ? (std::fabs(found[0]) < std::fabs(found[1]) ? found[0] : found[1]) : found[found.size() / 2];
  return true;
}

bool decrease_found(Probe& p, const struct Check& ck);

// The cross differences measured before the whole Hessian (i > j), so that
// it does not measure them again.
struct Cross {
  int i = 0, j = 0;
  double h = 0.0;
};

// At the edge of the domain of a fit that follows it, a failing verdict is
// all the check reports (the search cannot pass the edge, and no continued
// run takes the Hessian's factor).  The parameters that meet the edge (their
// differences one-sided) or do not curve upward are measured first, alone
// and paired with each free parameter: where such a part of the scaled
// Hessian has an eigenvalue clearly below -negative, so has the whole (its
// least eigenvalue is at most that of any principal part), and the verdict
// is negative curvature without the rest of the Hessian.  The pairs
// measured are kept in done (i > j), for the whole Hessian where they do
// not decide.  Returns the part's least eigenvalue where it decides, else
// NaN; false in ok where a pair has no value at any corner (the point
// cannot be checked).
double edge_negative(Probe& p, const Measure& m, Vec& w, const std::vector<int>& freev, double negative,
                     std::vector<Cross>& done, bool& ok);

// The check at the estimates FITARR.X (with the ISTATE and CNLJAC of the
// run that ended there).  doubt: take the whole Hessian whatever the
// screen finds.  at_edge: the run ended at the edge of the domain of a fit
// that follows it, where negative curvature shown by part of the Hessian
// (edge_negative) is the verdict.
Check assess(Vec1<double> X, Vec1<int> IX, const Fitobj& fitfun, bool doubt, bool at_edge) {
  const auto& f = FITARR;
  const int n = f.N;
  Check ck;
  Measure& m = ck.m;
  m.x0.assign(X.ptr(f.X), X.ptr(f.X) + n);
  m.lo.assign(X.ptr(f.BLOW), X.ptr(f.BLOW) + n);
  m.hi.assign(X.ptr(f.BUPP), X.ptr(f.BUPP) + n);
  m.freev.assign(static_cast<size_t>(n), 0);
  for (int i = 0; i < n; ++i) m.freev[static_cast<size_t>(i)] = IX(f.ISTATE + i) == 0 ? 1 : 0;
  Probe p(X, IX, fitfun);
  if (!p.value(m.x0, m.f0)) {
    ck.unchecked = true;
    return ck;
  }
  const Vec c0 = factor_curvature(X);
  m.noise = measure_noise(p, m, c0);
  m.t = std::clamp(kNoiseSteps * std::sqrt(m.noise), kCurvatureStep, kLongestStep);
  Vec w = m.x0;
  m.axes.resize(static_cast<size_t>(n));
  // The verdict's free set: a parameter held on a bound joins it where the
  // fit function falls from the bound inward.
  std::vector<int> freev = m.freev;
  double screen = 0.0, var = 0.0;
  for (int i = 0; i < n; ++i) {
    const size_t k = static_cast<size_t>(i);
    const int st = IX(f.ISTATE + i);
    if (m.freev[k] != 0) {
      const Axis a = size_axis(p, m, w, i, c0[k], 0);
      if (!a.ok) {
        ck.unchecked = true;
        return ck;
      }
      m.axes[k] = a;
      if (!(a.c > 0.0) || !resolved(a.c, a.h, m.noise)) {
        doubt = true;
        continue;
      }
      const double z = std::fabs(a.g) / std::sqrt(a.c), sz = a.sg / std::sqrt(a.c);
      screen += sq(std::max(0.0, z - 2.0 * sz));
      var += sz * sz;
      if (printed_differs(m.x0[k], m.x0[k] - a.g / a.c)) doubt = true;
    } else if ((st == 1 || st == 2) && m.lo[k] < m.hi[k]) {
      const int dir = st == 1 ? 1 : -1;
      const Axis a = size_axis(p, m, w, i, c0[k], dir);
      if (!a.ok) continue;
      m.axes[k] = a;
      if (dir * a.g < -3.0 * a.sg) {
        freev[k] = 1;
        doubt = true;
      }
    }
  }
  Vec jac;
  const int mact = active_rows(X, IX, jac);
  if (mact > 0) doubt = true;
  if (!doubt) doubt = !flattest_direction_holds(p, X, m, screen);
  if (!doubt && !(screen > kScreenDecrease)) {
    ck.v.ESTIMATED = true;
    ck.v.DECREASE = screen;
    ck.v.FREE = freev;
    return ck;
  }
  // The whole Hessian on the same steps.
  ck.hessian = true;
  ck.H.assign(static_cast<size_t>(n) * static_cast<size_t>(n), 0.0);
  Vec g(static_cast<size_t>(n), 0.0);
  int nf = 0;
  for (int i = 0; i < n; ++i) {
    const Axis& a = m.axes[static_cast<size_t>(i)];
    g[static_cast<size_t>(i)] = a.ok ? a.g : 0.0;
    ck.H[at(i, i, n)] = a.ok ? a.c : 1.0;
    if (freev[static_cast<size_t>(i)] == 0) continue;
    ++nf;
    if (a.c > 0.0) var += sq(a.sg) / a.c;
  }
  // The noise's share of the curvature where the diagonal is 1, and of the
  // decrease.
  const double hnoise = 4.0 * m.noise / (m.t * m.t);
  const double negative = std::max(kNewtonNegative, 3.0 * std::sqrt(static_cast<double>(std::max(nf, 1))) * hnoise);
  std::vector<Cross> done;
  if (at_edge && mact == 0) {
    bool ok = true;
    const double least = edge_negative(p, m, w, freev, negative, done, ok);
    if (!ok) {
      ck.unchecked = true;
      return ck;
    }
    if (!std::isnan(least)) {
      ck.hessian = false;
      ck.H.clear();
      ck.v.ESTIMATED = true;
      ck.v.NOTPD = true;
      ck.v.LAMMIN = least;
      ck.v.DECREASE = screen;
      ck.v.G = std::move(g);
      ck.v.FREE = std::move(freev);
      return ck;
    }
  }
  for (int j = 0; j < n; ++j) {
    if (freev[static_cast<size_t>(j)] == 0) continue;
    for (int i = j + 1; i < n; ++i) {
      if (freev[static_cast<size_t>(i)] == 0) continue;
      double hij = 0.0;
      const auto kept = std::find_if(done.begin(), done.end(), [i, j](const Cross& c) { return c.i == i && c.j == j; });
      if (kept != done.end()) {
        hij = kept->h;
      } else if (!cross_difference(p, m, w, i, j, hij)) {
        ck.unchecked = true;
        return ck;
      }
      ck.H[at(i, j, n)] = ck.H[at(j, i, n)] = hij;
    }
  }
  ck.v = newton_step(g, ck.H, freev, jac, mact, negative);
  if (!ck.v.ESTIMATED) {
    ck.unchecked = true;
    return ck;
  }
  ck.threshold = std::max(kNewtonDecrease, 3.0 * (2.0 * std::sqrt(std::max(ck.v.DECREASE, 0.0) * var) + var));
  if (!ck.v.NOTPD && !(ck.v.DECREASE > ck.threshold) && ck.v.LAMMIN < kFlatCurvature && mact == 0)
    lower_along_flattest(p, ck);
  if (!ck.v.NOTPD && ck.v.DECREASE > ck.threshold && mact == 0 && !decrease_found(p, ck))
    ck.v.DECREASE = 0.0;
  ck.v.CURVED = mact > 0;
  ck.v.G = std::move(g);
  ck.v.FREE = std::move(freev);
  ck.v.JAC = std::move(jac);
  ck.v.M = mact;
  return ck;
}

// Whether the decrease that the Newton step predicts is there: the fit
// function along the step, at its full length, a quarter and a sixteenth,
// falls by a tenth of what the quadratic model predicts at that length at
// least.  Where it does not, the model is wrong about the decrease (a kink
// of the fit function, where the differences' gradient is that of neither
// side): the point is judged by what was measured.
bool decrease_found(Probe& p, const Check& ck) {
  const Measure& m = ck.m;
  const size_t n = m.x0.size();
  if (ck.v.STEP.size() != n) return true;
  Vec w(n);
  for (double a = 1.0, k = 0; k < 3; ++k, a *= 0.25) {
    bool inside = true;
    for (size_t i = 0; i < n; ++i) {
      w[i] = m.x0[i] + a * ck.v.STEP[i];
      inside = inside && w[i] >= m.lo[i] && w[i] <= m.hi[i];
    }
    double v = 0.0;
    if (!inside || !p.value(w, v)) continue;
    if (2.0 * (m.f0 - v) >= 0.1 * ck.v.DECREASE * a * (2.0 - a)) return true;
  }
  return false;
}

double edge_negative(Probe& p, const Measure& m, Vec& w, const std::vector<int>& freev, double negative,
                     std::vector<Cross>& done, bool& ok) {
  const int n = static_cast<int>(m.axes.size());
  int nf = 0;
  std::vector<int> edge;
  for (int i = 0; i < n; ++i) {
    if (freev[static_cast<size_t>(i)] == 0) continue;
    ++nf;
    const Axis& a = m.axes[static_cast<size_t>(i)];
    if (a.ok && (a.side != 0 || !(a.c > 0.0))) edge.push_back(i);
  }
  // A margin for the rounding of the whole Hessian's eigenvalues.
  auto clearly = [&](double lam, double size) { return lam < -negative - 1.0e-8 * static_cast<double>(nf) * (2.0 + size); };
  for (int i : edge) {
    const double c = m.axes[static_cast<size_t>(i)].c;
    if (c < 0.0 && resolved(c, m.axes[static_cast<size_t>(i)].h, m.noise) && clearly(-1.0, 0.0)) return -1.0;
  }
  for (const int e : edge)
    for (int o = 0; o < n; ++o) {
      if (o == e || freev[static_cast<size_t>(o)] == 0) continue;
      const int i = std::max(e, o), j = std::min(e, o);
      if (std::any_of(done.begin(), done.end(), [i, j](const Cross& c) { return c.i == i && c.j == j; })) continue;
      double hij = 0.0;
      if (!cross_difference(p, m, w, i, j, hij)) {
        ok = false;
        return kNaN;
      }
      done.push_back({i, j, hij});
      const double ci = m.axes[static_cast<size_t>(i)].c, cj = m.axes[static_cast<size_t>(j)].c;
      const double lam = pair_least_eigenvalue(ci, cj, hij);
      const double r = std::fabs(hij) / std::sqrt(std::max(std::fabs(ci * cj), std::numeric_limits<double>::min()));
      if (std::isfinite(lam) && clearly(lam, r)) return lam;
    }
  return kNaN;
}

bool passes(const Check& ck) { return !ck.v.NOTPD && !(ck.v.DECREASE > ck.threshold) && ck.lower.empty(); }

// Whether the nonlinear constraints hold at x1 as at x0: the active ones
// unchanged (to rounding), the others inside their bounds.
bool constraints_hold(Vec1<double> X, Vec1<int> IX, Probe& p, const Vec& x0, const Vec& x1) {
  const auto& f = FITARR;
  if (f.NNLCON == 0) return true;
  Vec c0, c1;
  p.constraints(x0, c0);
  p.constraints(x1, c1);
  for (int k = 0; k < f.NNLCON; ++k) {
    const size_t q = static_cast<size_t>(k);
    const int row = f.N + f.NCLIN + k;
    const int st = IX(f.ISTATE + row);
    if (!std::isfinite(c1[q])) return false;
    if (st >= 1 && st <= 3) {
      if (std::fabs(c1[q] - c0[q]) > 1.0e-9 * (1.0 + std::fabs(c0[q]))) return false;
    } else if (c1[q] < X(f.BLOW + row) || c1[q] > X(f.BUPP + row)) {
      return false;
    }
  }
  return true;
}

// The precision path: from the verdict (with its Hessian) the Newton step,
// taken while it changes a printed estimate, stays inside the bounds, keeps
// the active constraints and lowers the fit; the gradient is taken
// again at each new point on the same steps, the Hessian kept.
void precision_path(Vec1<double> X, Vec1<int> IX, const Fitobj& fitfun, Check& ck) {
  auto& d = FITDRVC;
  const auto& f = FITARR;
  const int n = f.N;
  Probe p(X, IX, fitfun);
  Newtvrd v = ck.v;
  Vec x0 = ck.m.x0;
  double f0 = ck.m.f0;
  for (int s = 1; s <= kPrecisionSteps; ++s) {
    if (v.STEP.size() != static_cast<size_t>(n)) return;
    Vec x1(static_cast<size_t>(n));
    bool differs = false;
    for (int i = 0; i < n; ++i) {
      const size_t k = static_cast<size_t>(i);
      x1[k] = x0[k] + v.STEP[k];
      if (!(x1[k] >= ck.m.lo[k] && x1[k] <= ck.m.hi[k])) return;
      differs = differs || printed_differs(x0[k], x1[k]);
    }
    if (!differs) return;
    double f1 = 0.0;
    // A step kept lowers the fit: a parameter that changes nothing the fit
    // reads is not moved along its flat direction.
    if (!p.value(x1, f1) || !(f1 < f0) || !constraints_hold(X, IX, p, x0, x1)) return;
    for (int i = 0; i < n; ++i) X(f.X + i) = x1[static_cast<size_t>(i)];
    d.FOBJ = 2.0 * f1 / OBJCEL.FSCALE;
    NEWTCHK.STEPPED = true;
    x0 = x1;
    f0 = f1;
    if (s == kPrecisionSteps) return;
    // The gradient at the new point on the same steps.
    Vec g = v.G, w = x0;
    for (int i = 0; i < n; ++i) {
      const size_t k = static_cast<size_t>(i);
      const Axis& a = ck.m.axes[k];
      if (v.FREE[k] == 0 || !a.ok) continue;
      double fp = 0.0, fm = 0.0;
      w[k] = x0[k] + a.h;
      const bool okp = p.value(w, fp);
      w[k] = x0[k] - a.h;
      const bool okm = p.value(w, fm);
      w[k] = x0[k];
      if (!okp || !okm) return;
      g[k] = (fp - fm) / ((x0[k] + a.h) - (x0[k] - a.h));
    }
    Newtvrd next = newton_step(g, ck.H, v.FREE, v.JAC, v.M);
    if (!next.ESTIMATED || next.NOTPD) return;
    next.CURVED = v.CURVED;
    next.G = std::move(g);
    next.FREE = v.FREE;
    next.JAC = v.JAC;
    next.M = v.M;
    v = std::move(next);
  }
}

// The polish's gradient of F/2 at x0 (value f0, the patterns' counts and
// terms t0 there, kept subdivisions): forward differences of the rule over
// the subdivisions held, on steps of kPolishStep in the units of each free
// parameter's curvature, less half that curvature times the step, into g;
// the patterns' term differences per unit step into dt (np x nf, by
// columns).  False where a step leaves the bounds, has no value or finds a
// pattern whose subdivision does not apply.
bool held_gradient(Probe& p, const Check& ck, const std::vector<int>& idx, const Vec& x0, double f0, const Vec& t0,
                   Vec& g, Vec& dt) {
  const size_t np = t0.size() / 2;
  const FixedIntegrals fixed(Ordfix::kFixedReplay);
  Vec w = x0;
  for (size_t a = 0; a < idx.size(); ++a) {
    const size_t k = static_cast<size_t>(idx[a]);
    const double c = ck.m.axes[k].c;
    const double xp = x0[k] + kPolishStep / std::sqrt(c);
    if (!(xp <= ck.m.hi[k])) return false;
    double fp = 0.0;
    w[k] = xp;
    const bool ok = p.value(w, fp);
    w[k] = x0[k];
    if (!ok || ORDFIX.THAWED > 0) return false;
    const double step = xp - x0[k];
    g[k] = (fp - f0) / step - 0.5 * c * step;
    for (size_t q = 0; q < np; ++q) dt[q + a * np] = (ORDFIX.TERMS[2 * q + 1] - t0[2 * q + 1]) / step;
  }
  return true;
}

// The curvature of F/2 without the whole Hessian: the outer product of the
// records' gradients (each pattern's count times its own, from the term
// differences dt), whose expectation at the optimum is the Hessian's,
// scaled so that its diagonal is the check's measured curvatures; into h
// (N x N).  False where some parameter's differences are all 0.
bool outer_product_hessian(const Check& ck, const std::vector<int>& idx, const Vec& t0, const Vec& dt, Vec& h) {
  const int n = static_cast<int>(ck.m.axes.size());
  const int nf = static_cast<int>(idx.size());
  const size_t np = t0.size() / 2;
  h.assign(static_cast<size_t>(n) * static_cast<size_t>(n), 0.0);
  for (int i = 0; i < n; ++i) {
    const Axis& a = ck.m.axes[static_cast<size_t>(i)];
    h[at(i, i, n)] = a.ok ? a.c : 1.0;
  }
  Vec opg(static_cast<size_t>(nf) * static_cast<size_t>(nf), 0.0);
  for (int b = 0; b < nf; ++b)
    for (int a = b; a < nf; ++a) {
      double v = 0.0;
      for (size_t q = 0; q < np; ++q)
        v += t0[2 * q] * dt[q + static_cast<size_t>(a) * np] * dt[q + static_cast<size_t>(b) * np];
      // A term is -2 ln of a probability: a record's gradient of F/2 is half
      // its term's.
      opg[at(a, b, nf)] = opg[at(b, a, nf)] = 0.25 * v;
    }
  for (int a = 0; a < nf; ++a)
    if (!(opg[at(a, a, nf)] > 0.0)) return false;
  for (int b = 0; b < nf; ++b)
    for (int a = 0; a < nf; ++a) {
      if (a == b) continue;
      const int i = idx[static_cast<size_t>(a)], j = idx[static_cast<size_t>(b)];
      h[at(i, j, n)] = opg[at(a, b, nf)] / std::sqrt(opg[at(a, a, nf)] * opg[at(b, b, nf)]) *
                       std::sqrt(h[at(i, i, n)] * h[at(j, j, n)]);
    }
  return true;
}

// The polish of a fit whose records are integrated.  The search stops where
// its optimality test, relative to a fit function of thousands, is met: at
// estimates a few units of their fourth decimal from the optimum, whose
// gradient its forward differences no longer resolve against the steps of
// the integrals' subdivision, nor the check's differences, whose steps are
// sized for those steps.  Under a passing verdict, the gradient is taken
// with each pattern's subdivision held as the integrals at the point left
// it (FixedIntegrals): one evaluation at the settings in use that keeps the
// subdivisions, then forward differences of the rule over them on steps of
// kPolishStep in the units where a parameter's curvature is 1, less half
// the check's curvature times the step.  No subdivision changes between two
// such values, so they differ by the derivative of one smooth rule.  The
// curvature is the check's whole Hessian where it took one; else the
// patterns' outer product of the same differences (the information
// identity), scaled to the check's measured curvatures.  The Newton step is
// taken where it moves some estimate by kPolishUnits of a printed unit at
// least (again after a step of a whole unit), stays inside the bounds,
// keeps the active constraints and does not raise the fit, at the settings
// in use, beyond its noise; the value there (the next evaluation that keeps
// the subdivisions) is the one the run reports.
void polish_integrated(Vec1<double> X, Vec1<int> IX, const Fitobj& fitfun, const Check& ck) {
  const auto& f = FITARR;
  const int n = f.N;
  if (!integrated() || ck.v.FREE.size() != static_cast<size_t>(n)) return;
  std::vector<int> idx;
  for (int i = 0; i < n; ++i) {
    const size_t k = static_cast<size_t>(i);
    if (ck.v.FREE[k] == 0) continue;
    if (!ck.m.axes[k].ok || !(ck.m.axes[k].c > 0.0)) return;
    idx.push_back(i);
  }
  if (idx.empty()) return;
  const size_t np = ordinal_fixed_prepare();
  if (np == 0) return;
  Probe p(X, IX, fitfun);
  Vec x0(X.ptr(f.X), X.ptr(f.X) + n);
  // The patterns' counts and terms at the point, and their differences
  // along each free parameter.
  Vec t0, dt(np * idx.size()), g(static_cast<size_t>(n), 0.0), h = ck.H;
  // The fit function at the settings in use, where the steps are judged,
  // with the subdivisions kept there.
  double f0 = 0.0;
  {
    const FixedIntegrals keep(Ordfix::kFixedRecord);
    if (!p.value(x0, f0) || ORDFIX.FULL) return;
  }
  bool moved = false;
  for (int s = 1; s <= kPolishSteps; ++s) {
    t0 = ORDFIX.TERMS;
    if (!held_gradient(p, ck, idx, x0, f0, t0, g, dt)) break;
    if (!ck.hessian && !outer_product_hessian(ck, idx, t0, dt, h)) break;
    const Newtvrd v = newton_step(g, h, ck.v.FREE, ck.v.JAC, ck.v.M);
    if (!v.ESTIMATED || v.NOTPD || v.STEP.size() != static_cast<size_t>(n)) break;
    Vec x1(static_cast<size_t>(n));
    double most = 0.0;
    bool inside = true;
    for (int i = 0; i < n; ++i) {
      const size_t k = static_cast<size_t>(i);
      x1[k] = x0[k] + v.STEP[k];
      inside = inside && x1[k] >= ck.m.lo[k] && x1[k] <= ck.m.hi[k];
      const double unit = printed_unit(x0[k], x1[k]);
      if (unit > 0.0) most = std::max(most, std::fabs(x1[k] - x0[k]) / unit);
    }
    if (!inside || most < kPolishUnits) break;
    double f1 = 0.0;
    bool ok = false;
    {
      const FixedIntegrals keep(Ordfix::kFixedRecord);
      ok = p.value(x1, f1) && !ORDFIX.FULL;
    }
    // The step's decrease is of the order of the integrals' error at the
    // settings in use: a value above the point's by more than that noise
    // refuses it.
    if (!ok || !(f1 <= f0 + ck.m.noise) || !constraints_hold(X, IX, p, x0, x1)) break;
    x0 = std::move(x1);
    f0 = f1;
    moved = true;
    if (most < kPolishSettled) break;
  }
  if (!moved) return;
  for (int i = 0; i < n; ++i) X(f.X + i) = x0[static_cast<size_t>(i)];
  FITDRVC.FOBJ = 2.0 * f0 / OBJCEL.FSCALE;
  NEWTCHK.STEPPED = true;
}

// A search whose line search failed (result code 6) says nothing of the
// point where it stopped: rounding in the objective, or integration noise,
// stops a line search at a true minimum as well as short of one.  The check
// measures that point with the whole Hessian on the objective's own noise;
// where it passes (no decrease beyond its uncertainty, no negative
// curvature, no lower point along the flattest direction) the point is a
// minimum as far as the fit function can tell, and the result code becomes
// 1 ("probably OK").  Where it fails, or cannot be made, the code stays 6
// with the optimizer's advice, and nothing else changes.
void confirm_stalled_minimum(Vec1<double> X, Vec1<int> IX, const Fitobj& fitfun, bool pressed) {
  auto& nc = NEWTCHK;
  Check ck = assess(X, IX, fitfun, true, false);
  if (ck.unchecked || !ck.hessian || !passes(ck)) return;
  // Nearly flat along a direction after pressing against the model's edge:
  // the check cannot tell that point from a minimum either.
  if (pressed && ck.v.LAMMIN < kFlatCurvature) return;
  nc.HESSIAN = true;
  FITDRVC.INFORM = 1;
  precision_path(X, IX, fitfun, ck);
  polish_integrated(X, IX, fitfun, ck);
}

}  // namespace

void newton_check(Vec1<double> X, Vec1<int> IX, bool edge, const Fitobj& fitfun, Optrun run) {
  auto& nc = NEWTCHK;
  auto& d = FITDRVC;
  const auto& f = FITARR;
  nc.reset_pass();
  if (!nc.ON) return;
  // The edge of the domain of the fits that follow it (contingency tables,
  // ordinal records): the search cannot pass it, so a check that fails
  // there says so without a continued run.
  const bool follows = optim::NPEDGE.follow;
  bool at_edge = edge && follows;
  // A search that met points without a value at least as often as it has
  // parameters (10 at least) pressed against the edge of the model; with
  // one that ended against that edge, it claims its minimum where the
  // screen cannot be trusted: the whole Hessian is taken.
  const bool pressed = OBJCEL.NBADFN >= std::max(f.N, 10);
  if (f.FREEP && d.INFORM == kLineSearchFailed && !at_edge) {
    confirm_stalled_minimum(X, IX, fitfun, pressed);
    return;
  }
  if (!f.FREEP || !claims_minimum(d.INFORM)) return;
  bool doubt = pressed || edge;
  for (int k = 1;; ++k) {
    Check ck = assess(X, IX, fitfun, doubt || k > 1, at_edge);
    nc.HESSIAN = nc.HESSIAN || ck.hessian;
    if (ck.unchecked) {
      nc.FAILED = true;
      nc.UNCHECKED = true;
      d.INFORM = 6;
      return;
    }
    if (passes(ck)) {
      nc.FAILED = false;
      nc.ATEDGE = false;
      // A run that met points without a value, ended where the fit
      // function is nearly flat along a direction: the check cannot tell
      // that point from a minimum, and the result code does not claim one.
      if (pressed && ck.hessian && ck.v.LAMMIN < kFlatCurvature) {
        nc.UNSEEN = true;
        if (d.INFORM == 0) d.INFORM = 1;
      }
      if (ck.hessian) precision_path(X, IX, fitfun, ck);
      polish_integrated(X, IX, fitfun, ck);
      return;
    }
    nc.FIRED = true;
    nc.DECREASE = ck.v.DECREASE;
    nc.THRESHOLD = ck.threshold;
    nc.NOTPD = ck.v.NOTPD;
    nc.NEGATIVE = ck.v.NOTPD && ck.v.LAMMIN < 0.0;
    nc.LAMMIN = ck.v.LAMMIN;
    nc.LOWER = !ck.lower.empty();
    nc.DROP = ck.drop;
    if (at_edge) {
      // The fit falls towards the edge of its domain, where its least value
      // lies (thresholds that meet, a correlation of 1): the search cannot
      // pass it, and the report says so beside the result code.
      nc.ATEDGE = true;
      return;
    }
    if (k == kNewtonChecks && follows && OBJCEL.NBADFN > 0) {
      nc.ATEDGE = true;
      return;
    }
    if (k == kNewtonChecks) {
      nc.FAILED = true;
      d.INFORM = 6;
      return;
    }
    // The search goes on from here (or from the lower point found) with
    // this Hessian.
    if (!ck.lower.empty())
      for (int i = 0; i < f.N; ++i) X(f.X + i) = ck.lower[static_cast<size_t>(i)];
    warm_factor(X, ck.H);
    const int majits = d.MAJITS;
    optim::NPOPLN("Warm start");
    run(X, IX);
    optim::NPOPLN(d.WARM ? "Warm start" : "Cold start");
    d.MAJITS += majits;
    nc.RUNS += 1;
    if (!claims_minimum(d.INFORM)) {
      nc.FAILED = true;
      nc.OWNCODE = true;
      return;
    }
    at_edge = follows && ended_at_edge(OBJCEL, f.N);
    doubt = true;
  }
}

Newtvrd newton_step(std::span<const double> g, std::span<const double> h, std::span<const int> freev,
                    std::span<const double> jac, int m, double negative) {
  const int n = static_cast<int>(freev.size());
  Newtvrd v;
  v.ESTIMATED = true;
  v.STEP.assign(static_cast<size_t>(n), 0.0);
  std::vector<int> idx;
  for (int i = 0; i < n; ++i)
    if (freev[static_cast<size_t>(i)] != 0) idx.push_back(i);
  const int nf = static_cast<int>(idx.size());
  if (nf == 0) return v;
  auto fi = [&idx](int a) { return static_cast<size_t>(idx[static_cast<size_t>(a)]); };
  // The units where the Hessian's diagonal is 1: the test of its curvature
  // does not depend on the parameters' units.
  Vec dsc(static_cast<size_t>(nf), 1.0);
  for (int a = 0; a < nf; ++a) {
    const double hii = std::fabs(h[fi(a) + fi(a) * static_cast<size_t>(n)]);
    if (hii > 0.0 && std::isfinite(hii)) dsc[static_cast<size_t>(a)] = 1.0 / std::sqrt(hii);
  }
  // The active constraints' rows in those units; a basis Z of their null
  // space (nf x q, column-major).
  Vec rows(static_cast<size_t>(std::max(m, 0)) * static_cast<size_t>(nf));
  for (int k = 0; k < m; ++k)
    for (int a = 0; a < nf; ++a)
      rows[static_cast<size_t>(k) * static_cast<size_t>(nf) + static_cast<size_t>(a)] =
          jac[static_cast<size_t>(k) * static_cast<size_t>(n) + fi(a)] * dsc[static_cast<size_t>(a)];
  for (double w : rows)
    if (!std::isfinite(w)) {
      v.ESTIMATED = false;
      return v;
    }
  Vec Z;
  const int q = null_space(rows, m, nf, Z);
  if (q < 0) {
    v.ESTIMATED = false;
    return v;
  }
  if (q == 0) return v;
  // Hz = Z' Hs Z and gz = Z' gs.
  Vec hz(static_cast<size_t>(q) * static_cast<size_t>(q)), gz(static_cast<size_t>(q), 0.0),
      hsz(static_cast<size_t>(nf) * static_cast<size_t>(q), 0.0);
  for (int c = 0; c < q; ++c)
    for (int a = 0; a < nf; ++a) {
      double s = 0.0;
      for (int b = 0; b < nf; ++b)
        s += dsc[static_cast<size_t>(a)] * h[fi(a) + fi(b) * static_cast<size_t>(n)] * dsc[static_cast<size_t>(b)] *
             Z[at(b, c, nf)];
      hsz[at(a, c, nf)] = s;
    }
  for (int c = 0; c < q; ++c) {
    for (int a = 0; a < nf; ++a) gz[static_cast<size_t>(c)] += Z[at(a, c, nf)] * dsc[static_cast<size_t>(a)] * g[fi(a)];
    for (int c2 = 0; c2 < q; ++c2) {
      double s = 0.0;
      for (int a = 0; a < nf; ++a) s += Z[at(a, c2, nf)] * hsz[at(a, c, nf)];
      hz[at(c2, c, q)] = s;
    }
  }
  for (double w : hz)
    if (!std::isfinite(w)) {
      v.ESTIMATED = false;
      return v;
    }
  for (double w : gz)
    if (!std::isfinite(w)) {
      v.ESTIMATED = false;
      return v;
    }
  Vec lam(static_cast<size_t>(q)), vec(static_cast<size_t>(q) * static_cast<size_t>(q)), work(static_cast<size_t>(q));
  int ifail = 1;
  numlib::F02ABF(hz, q, q, lam, vec, q, work, ifail);
  if (ifail != 0) {
    v.ESTIMATED = false;
    return v;
  }
  v.LAMMIN = lam[0];
  v.NOTPD = lam[0] < -negative;
  v.FLAT.assign(static_cast<size_t>(n), 0.0);
  for (int a = 0; a < nf; ++a) {
    double s = 0.0;
    for (int c = 0; c < q; ++c) s += Z[at(a, c, nf)] * vec[at(c, 0, q)];
    v.FLAT[fi(a)] = dsc[static_cast<size_t>(a)] * s;
  }
  // g and h are of F/2: the decrease of F that the step predicts is
  // g' H^-1 g, and the step is -H^-1 g.
  Vec zstep(static_cast<size_t>(q), 0.0);
  for (int k = 0; k < q; ++k) {
    double c = 0.0;
    for (int a = 0; a < q; ++a) c += vec[at(a, k, q)] * gz[static_cast<size_t>(a)];
    const double l = std::max(std::fabs(lam[static_cast<size_t>(k)]), kNewtonFlat);
    v.DECREASE += c * c / l;
    for (int a = 0; a < q; ++a) zstep[static_cast<size_t>(a)] -= vec[at(a, k, q)] * c / l;
  }
  for (int a = 0; a < nf; ++a) {
    double s = 0.0;
    for (int c = 0; c < q; ++c) s += Z[at(a, c, nf)] * zstep[static_cast<size_t>(c)];
    v.STEP[fi(a)] = dsc[static_cast<size_t>(a)] * s;
  }
  return v;
}

double pair_least_eigenvalue(double ci, double cj, double hij) {
  // newton_step's units: 1 / sqrt(|c|) where that is a number, else 1.
  auto unit = [](double c) {
    const double a = std::fabs(c);
    return a > 0.0 && std::isfinite(a) ? 1.0 / std::sqrt(a) : 1.0;
  };
  const double si = unit(ci), sj = unit(cj);
  const double a = ci * si * si, b = cj * sj * sj, r = hij * si * sj;
  return 0.5 * (a + b) - std::sqrt(0.25 * (a - b) * (a - b) + r * r);
}

double printed_unit(double a, double b) {
  // The unit of the last printed digit: the job's decimals (NDecimals), or
  // the matrix printer's own choice for such a value, four decimals from
  // 0.001 to 9999.9999, else five significant digits.
  const std::string& pf = jobbase::MAINPR.PRTFMT;
  const auto dot = pf.find('.');
  double unit = 0.0;
  if (dot != std::string::npos) {
    int k = 0;
    for (std::size_t i = dot + 1; i < pf.size() && pf[i] >= '0' && pf[i] <= '9'; ++i) k = 10 * k + (pf[i] - '0');
    unit = std::pow(10.0, -k);
  } else {
    const double m = std::max(std::fabs(a), std::fabs(b));
    if (m >= 0.001 && m < 9999.99991)
      unit = 1.0e-4;
    else if (m > 0.0 && std::isfinite(m))
      unit = 1.0e-4 * std::pow(10.0, std::floor(std::log10(m)));
  }
  return unit;
}

bool printed_differs(double a, double b) {
  const double unit = printed_unit(a, b);
  if (!(unit > 0.0)) return false;
  // Two units at least: a value on the edge between two printed figures
  // does not count as changed by a step that only crosses it.
  return std::fabs(b - a) >= kPrintedUnits * unit;
}

}  // namespace qv::fit
