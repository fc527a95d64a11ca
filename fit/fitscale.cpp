#include "fit/fitscale.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>

#include "fit/fitcb.hpp"
#include "fit/fitdrv.hpp"
#include "fit/fitfun.hpp"
#include "fit/fitsetup.hpp"
#include "fit/objcel.hpp"
#include "fit/wsspan.hpp"
#include "jobbase/areas.hpp"
#include "jobbase/tabnames.hpp"
#include "optim/nlsqp.hpp"
#include "optim/options.hpp"

namespace qv::fit {

namespace {

namespace gcol = jobbase::gcol;

// The MODE with which the scaled objective stops a run whose accepted point
// has moved away from where the sizes were taken (any value below -1 stops
// the optimizer; -1 would mark a point without a value).
constexpr int kMovedStop = -2;

// Whether the search follows the edge of the fit function's domain: for the
// fits whose least value may lie on it, contingency tables and ordinal
// records (thresholds that meet, a correlation of 1).
bool follows_edge(Vec1<double> X) {
  const int NG = jobbase::icell(X(1));
  bool edges = false;
  for (int g = 1; g <= NG; ++g) {
    const int code = jobbase::icell(jobbase::GroupView{X, NG, g}.col(gcol::kFitCode));
    edges = edges || code == jobbase::kFitTable || code == jobbase::kFitOrd12 || code == jobbase::kFitOrd13 ||
            code == jobbase::kFitOrdMix;
  }
  return edges;
}

// The objective and constraint callbacks of a run on the parameters as they
// are.
void plain_objective(int& mode, int n, std::span<const double> x, double& fobj, std::span<double> gobj, int kfirst,
                     std::span<int> iusr, std::span<double> rusr) {
  FITFUN(mode, n, x, fobj, gobj, kfirst, iusr, rusr);
}

void plain_constraints(int& mode, int nnlcon, int n, int ldjac, std::span<const int> kneed,
                       std::span<const double> x, std::span<double> c, std::span<double> cjac, int kfirst,
                       std::span<int> iusr, std::span<double> rusr) {
  static const Fitobj objective = &FITFUN;
  FITCON(objective, mode, nnlcon, n, ldjac, kneed, x, c, cjac, kfirst, iusr, rusr);
}

// The point in the parameters' own units: XS := D y.  The sizes were set
// before the run; nothing is allocated here.
std::span<const double> unscaled(std::span<const double> y) {
  auto& s = FITSCL;
  for (std::size_t i = 0; i < y.size(); ++i) s.XS[i] = s.D[i] * y[i];
  return std::span<const double>(s.XS.data(), y.size());
}

// Whether the scaled point y has moved away from Y0, where the sizes were
// taken: a parameter below 1/kResizeFactor of its magnitude there (when that
// was at least kResizeFloor sizes), or moved by more than kResizeFactor
// sizes.  Its curvature, and so its size, may have changed by orders of
// magnitude (a variance's goes as 1/V^2).
bool moved_from_sizes(std::span<const double> y) {
  const auto& y0 = FITSCL.Y0;
  for (std::size_t i = 0; i < y.size(); ++i) {
    const double from = std::fabs(y0[i]);
    if (std::fabs(y[i] - y0[i]) > kResizeFactor) return true;
    if (from >= kResizeFloor && std::fabs(y[i]) * kResizeFactor < from) return true;
  }
  return false;
}

// The callbacks of a run on the scaled parameters: the objective and the
// constraints of the point D y.  The optimizer asks for the gradient (MODE
// 1) at each point it accepts, and only there: where such a point has moved
// away from the sizes (and the run watches for it), the run stops after the
// value is taken, so that the seam takes the sizes again there.
void scaled_objective(int& mode, int n, std::span<const double> y, double& fobj, std::span<double> gobj, int kfirst,
                      std::span<int> iusr, std::span<double> rusr) {
  const bool accepted = mode == 1;
  FITFUN(mode, n, unscaled(y), fobj, gobj, kfirst, iusr, rusr);
  // The run's own objective scale; a value beyond the range stays the
  // largest double, as the objective returns it.
  const double v = fobj * FITSCL.R;
  fobj = std::isfinite(v) ? v : std::numeric_limits<double>::max();
  if (accepted && mode >= 0 && FITSCL.WATCH && moved_from_sizes(y)) {
    FITSCL.MOVED = true;
    mode = kMovedStop;
  }
}

void scaled_constraints(int& mode, int nnlcon, int n, int ldjac, std::span<const int> kneed,
                        std::span<const double> y, std::span<double> c, std::span<double> cjac, int kfirst,
                        std::span<int> iusr, std::span<double> rusr) {
  static const Fitobj objective = &FITFUN;
  FITCON(objective, mode, nnlcon, n, ldjac, kneed, unscaled(y), c, cjac, kfirst, iusr, rusr);
  const auto& w = FITSCL.W;
  for (std::size_t j = 0; j < static_cast<std::size_t>(nnlcon); ++j) c[j] /= w[j];
}

// The one call of the optimizer: the problem's matrices and vectors from the
// workspace, with the linear-constraint matrix, the bounds, the callbacks and
// the iterate given (the workspace's own, or their scaled copies).
void call_nlsqp(Vec1<double> X, Vec1<int> IX, std::span<const double> alin, std::span<const double> blow,
                std::span<const double> bupp, const optim::Cnlfun& cnlfun, const optim::Objfun& objfun,
                std::span<double> x) {
  const auto& f = FITARR;
  auto& d = FITDRVC;
  const long long n = f.N;
  optim::NLSQP(f.N, f.NCLIN, f.NNLCON, f.LDA, f.LDJAC, f.LDRFAC, alin, blow, bupp, cnlfun, objfun, d.INFORM,
               d.MAJITS, iwords(IX, f.ISTATE, f.NCTOTL), words(X, f.CNLVAL, f.LDJAC),
               words(X, f.CNLJAC, f.LDJAC * n), words(X, f.XMULT, f.NCTOTL), d.FOBJ, words(X, f.GOBJ, n),
               words(X, f.RFAC, n * n), x, iwords(IX, f.IW, f.NIW), f.NIW, words(X, f.W, f.NW), f.NW, IX.span(),
               X.span());
}

// The run vectors sized for the problem (before the run and its probes).
void size_vectors() {
  const auto& f = FITARR;
  auto& s = FITSCL;
  const auto n = static_cast<std::size_t>(f.N);
  const auto nctotl = static_cast<std::size_t>(f.NCTOTL);
  s.D.assign(n, 1.0);
  s.Y.assign(n, 0.0);
  s.XS.assign(n, 0.0);
  s.Y0.assign(n, 0.0);
  s.BL.assign(nctotl, 0.0);
  s.BU.assign(nctotl, 0.0);
  s.AS.assign(static_cast<std::size_t>(f.LDA) * n, 0.0);
  const auto nnlcon = static_cast<std::size_t>(std::max(f.NNLCON, 0));
  s.W.assign(nnlcon, 1.0);
  s.CP.assign(nnlcon, 0.0);
  s.CQ.assign(nnlcon, 0.0);
}

// The nonlinear constraints' values at the scaled point y into c; false
// when one is not finite.
bool probe_constraints(Vec1<double> X, Vec1<int> IX, std::span<const double> y, std::span<double> c) {
  static const Fitobj objective = &FITFUN;
  const auto& f = FITARR;
  int mode = 0;
  FITCON(objective, mode, f.NNLCON, f.N, f.LDJAC, {}, unscaled(y), c, {}, 0, IX.span(), X.span());
  ++FITSCL.PROBES;
  bool finite = mode >= 0;
  for (double v : c) finite = finite && std::isfinite(v);
  return finite;
}

// Each nonlinear constraint's weight at the scaled start point FITSCL.Y: the
// norm of its gradient on the scaled parameters, by forward differences
// (each step towards the inside of the bounds).  Feasibility is then tested
// on c_j / W_j, which moves by about one for a unit step of y: a constraint
// on parameters in units of 1e9 has values of that size, far beyond the
// reach of an absolute feasibility test.  A weight that is zero or cannot
// be measured is 1.
void constraint_weights(Vec1<double> X, Vec1<int> IX) {
  const auto& f = FITARR;
  auto& s = FITSCL;
  const auto n = static_cast<std::size_t>(f.N);
  const auto m = s.W.size();
  if (m == 0) return;
  const KeptCounts kept;
  std::vector<double> sum(m, 0.0);
  bool measured = probe_constraints(X, IX, s.Y, s.CP);
  for (std::size_t i = 0; i < n && measured; ++i) {
    const double y = s.Y[i];
    double h = kWeightStep * std::max(1.0, std::fabs(y));
    if (y + h > s.BU[i]) h = -h;
    s.Y[i] = y + h;
    const bool valued = probe_constraints(X, IX, s.Y, s.CQ);
    s.Y[i] = y;
    if (!valued) continue;
    for (std::size_t j = 0; j < m; ++j) {
      const double g = (s.CQ[j] - s.CP[j]) / h;
      sum[j] += g * g;
    }
  }
  kept.restore();
  for (std::size_t j = 0; j < m; ++j) {
    const double w = std::sqrt(sum[j]);
    s.W[j] = measured && w > 0.0 && std::isfinite(w) ? w : 1.0;
  }
}

// Multiplies the nonlinear constraints' multipliers by R W_j, their values
// for the run's objective and weighted constraints (inverse: divides).
void scale_multipliers(Vec1<double> X, bool inverse) {
  const auto& f = FITARR;
  const auto& s = FITSCL;
  for (int j = 0; j < f.NNLCON; ++j) {
    const double w = s.W[static_cast<std::size_t>(j)] * s.R;
    double& l = X(f.XMULT + f.N + f.NCLIN + j);
    l = inverse ? l / w : l * w;
  }
}

// The objective at the point p; false when it has no value there.
bool probe_value(Vec1<double> X, Vec1<int> IX, std::span<const double> p, double& fobj) {
  const auto& f = FITARR;
  int mode = 0;
  fobj = 0.0;
  FITFUN(mode, f.N, p, fobj, words(X, f.GOBJ, f.N), 0, IX.span(), X.span());
  ++FITSCL.PROBES;
  return mode >= 0 && std::isfinite(fobj);
}

// The size of parameter i from the curvature of the objective at the start
// point (FITSCL.Y, whose value is f0) inside the bounds lo, hi: h /
// sqrt(|second difference|) for a step h at which the second difference
// stands above the rounding (noise); ok is false when none does.  While the
// second difference is rounding the step grows, as far as the bounds and
// the domain let it (a covariance at its default start 0.01 beside
// variances of 1e20 has a curvature of 1e-40 and a size of 1e20: it is
// measured at a step of 1e19).  Where the step can grow no further and the
// value did change on the way, the size is at least the longest step with
// a rounding second difference divided by sqrt(noise), and that bound is the
// size: the parameter moves the objective, only more slowly than the steps
// could measure.  A parameter whose value never changed the objective keeps
// its magnitude (1 at 0).
double curvature_size(Vec1<double> X, Vec1<int> IX, std::size_t i, double f0, double noise, double lo, double hi,
                      bool& ok) {
  auto& s = FITSCL;
  const double x = s.Y[i];
  // The objective at x + t, or false beyond a bound or without a value.
  auto at = [&](double t, double& v) {
    const double p = x + t;
    if (!(p >= lo && p <= hi) || p == x) return false;
    s.XS[i] = p;
    const bool valued = probe_value(X, IX, s.XS, v);
    s.XS[i] = x;
    return valued;
  };
  double h = x != 0.0 ? kProbeStep * std::fabs(x) : kProbeStep;
  ok = false;
  double least = 0.0;   // the size is at least this (rounding steps)
  bool moved = false;   // some step changed the objective's value
  bool grown = false;   // the step has grown past rounding once
  for (int t = 0; t < kProbeLimit; ++t) {
    double fp = 0.0, fm = 0.0, f2 = 0.0, second = 0.0;
    bool have = false;
    const bool up = at(h, fp);
    const bool down = at(-h, fm);
    if (up && down) {
      second = fp - 2.0 * f0 + fm;
      have = true;
      moved = moved || fp != f0 || fm != f0;
    } else if (up) {
      have = at(2.0 * h, f2);
      second = f2 - 2.0 * fp + f0;
      moved = moved || fp != f0 || f2 != f0;
    } else if (down) {
      have = at(-2.0 * h, f2);
      second = f2 - 2.0 * fm + f0;
      moved = moved || fm != f0 || f2 != f0;
    }
    if (!have || !std::isfinite(second)) {
      // The step grew out of the bounds or the domain: the curvature stays
      // below what the steps inside them resolve.
      if (grown || t + 1 >= kProbeTries) break;
      // No value on either side at the first steps: the start is near the
      // edge of the domain; a shorter step.
      h *= 0.01;
      continue;
    }
    if (std::fabs(second) >= noise) {
      ok = true;
      return h / std::sqrt(std::fabs(second));
    }
    // Rounding: the parameter's scale is beyond the step.  A second
    // difference that was measured says how much longer the step must be;
    // a leap of kProbeGrowth from it would carry the probe far past the
    // quadratic neighbourhood (a variance probed at 10 times itself, where
    // one side has no value, came out 10 times too large).
    least = std::max(least, h / std::sqrt(noise));
    grown = true;
    const double aim = noise * (kProbeAim / kProbeNoise);
    h *= second != 0.0 ? std::clamp(std::sqrt(aim / std::fabs(second)), 2.0, kProbeGrowth) : kProbeGrowth;
  }
  if (moved && least > 0.0) {
    ok = true;
    return least;
  }
  return x != 0.0 ? std::fabs(x) : 1.0;
}

// A bound divided by the size, an infinite one kept.
// Bounds at or beyond the infinite bound size are infinite, and stay so
// when scaled.
double scaled_bound(double b, double d) { return std::fabs(b) >= kInfiniteBound ? b : b / d; }

// Whether the run starts from the Hessian factor in RFAC (a warm or hot
// start) rather than from the identity.
bool starts_from_factor() {
  const int start = optim::NPOPTS.ils(optim::slot::kStart);
  return start == 1 || start == 2;
}

// Multiplies column j of the Hessian factor by D_j sqrt(R), the factor of
// the Hessian of the run's objective on the scaled parameters (inverse:
// divides).
void scale_factor(Vec1<double> X, bool inverse) {
  const auto& f = FITARR;
  const auto& s = FITSCL;
  const double root = std::sqrt(s.R);
  for (int j = 0; j < f.N; ++j) {
    const double dj = s.D[static_cast<std::size_t>(j)] * root;
    for (int i = 0; i < f.N; ++i) {
      double& r = X(f.RFAC + j * f.LDRFAC + i);
      r = inverse ? r / dj : r * dj;
    }
  }
}

// The run on y = x / D (the sizes in FITSCL.D); then x := D y and the
// gradient, Jacobian, bound multipliers and Hessian factor back in the
// parameters' units.
void scaled_run(Vec1<double> X, Vec1<int> IX) {
  const auto& f = FITARR;
  auto& s = FITSCL;
  const auto n = static_cast<std::size_t>(f.N);
  for (std::size_t i = 0; i < n; ++i) s.Y[i] = X(f.X + static_cast<int>(i)) / s.D[i];
  s.Y0 = s.Y;
  s.MOVED = false;
  for (std::size_t i = 0; i < static_cast<std::size_t>(f.NCTOTL); ++i) {
    const int k = static_cast<int>(i);
    const double di = i < n ? s.D[i] : 1.0;
    s.BL[i] = scaled_bound(X(f.BLOW + k), di);
    s.BU[i] = scaled_bound(X(f.BUPP + k), di);
  }
  // A x = (A D) y: each column of the linear constraints times its size.
  for (std::size_t j = 0; j < n; ++j)
    for (std::size_t r = 0; r < static_cast<std::size_t>(f.LDA); ++r) {
      const auto k = j * static_cast<std::size_t>(f.LDA) + r;
      s.AS[k] = X(f.ALIN + static_cast<int>(k)) * s.D[j];
    }
  constraint_weights(X, IX);
  const bool warm = starts_from_factor();
  if (warm) {
    scale_factor(X, false);
    scale_multipliers(X, false);
  }
  static const optim::Objfun objfun = &scaled_objective;
  static const optim::Cnlfun cnlfun = &scaled_constraints;
  call_nlsqp(X, IX, s.AS, s.BL, s.BU, cnlfun, objfun, s.Y);
  s.SCALED = true;

  const bool result = FITDRVC.INFORM != 9;
  if (warm || result) {
    scale_factor(X, true);
    scale_multipliers(X, true);
  }
  if (result) {
    for (int c = 0; c < f.NNLCON; ++c) X(f.CNLVAL + c) *= s.W[static_cast<std::size_t>(c)];
    for (int c = 0; c < f.NCLIN; ++c) X(f.XMULT + f.N + c) /= s.R;
    FITDRVC.FOBJ /= s.R;
  }
  for (std::size_t i = 0; i < n; ++i) {
    const int k = static_cast<int>(i);
    X(f.X + k) = s.D[i] * s.Y[i];
    if (result) {
      X(f.GOBJ + k) /= s.D[i] * s.R;
      X(f.XMULT + k) /= s.D[i] * s.R;
      for (int c = 0; c < f.NNLCON; ++c)
        X(f.CNLJAC + k * f.LDJAC + c) *= s.W[static_cast<std::size_t>(c)] / s.D[i];
    }
  }
}

// The search after a run that stopped where its point had moved away from
// its sizes: the sizes and the run's own objective scale taken again there
// (a fit that has fallen by orders of magnitude since the run's start is
// judged on its own scale, as at a run's start) and the search continued
// from that point under a cold start, within what is left of the major
// iterations limit; the optimizer takes its difference intervals afresh at
// that point.  The quasi-Newton factor is not carried
// over: it was built on the old sizes, and put on the new ones it sent the
// first steps out of the region they describe (runs that ended with result
// code -1).  After kResizeLimit such runs the last one is not watched.  The
// major iterations add up.
void follow_sizes(Vec1<double> X, Vec1<int> IX) {
  auto& d = FITDRVC;
  auto& s = FITSCL;
  auto& o = optim::NPOPTS;
  namespace sl = optim::slot;
  if (d.INFORM != kMovedStop) return;
  const int start = o.ils(sl::kStart);
  const int iterations = o.inp(sl::kMajorIterations);
  const int itmax = optim::NPRUN.itmax;
  int majits = 0;
  while (d.INFORM == kMovedStop) {
    majits += d.MAJITS;
    if (majits >= itmax) {
      // The limit is spent: the run ends where it stopped, as a run that
      // reached its limit does.
      d.INFORM = 4;
      d.MAJITS = 0;
      break;
    }
    s.RESIZES += 1;
    const int probes = s.PROBES;
    SCLSIZ(X, IX);
    s.PROBES += probes;
    s.WATCH = s.MEASURED && s.RESIZES < kResizeLimit;
    for (int i = 1; i <= FITARR.N; ++i) IX(FITARR.ISTATE + i - 1) = 0;
    o.ils(sl::kStart) = 0;
    o.inp(sl::kMajorIterations) = itmax - majits;
    scaled_run(X, IX);
    o.ils(sl::kStart) = start;
    o.inp(sl::kMajorIterations) = iterations;
  }
  d.MAJITS += majits;
  optim::NPRUN.itmax = itmax;
}

// One run through the seam.
void seam_run(Vec1<double> X, Vec1<int> IX) {
  const auto& f = FITARR;
  auto& d = FITDRVC;
  auto& s = FITSCL;
  for (int i = 1; i <= f.N; ++i) IX(f.ISTATE + i - 1) = 0;
  d.INFORM = -1;
  s.SCALED = false;
  s.WATCH = false;
  s.MOVED = false;
  s.RESIZES = 0;
  optim::NPEDGE.follow = follows_edge(X);
  size_vectors();
  const bool ordinary = SCLSIZ(X, IX);
  // A nonlinear constraint is judged in the units of the scaled search
  // (its value and gradient on the sizes, weighted) whatever the sizes are:
  // the optimizer's feasibility test and penalties are absolute in the
  // constraint's values, and on the parameters as they are a constraint
  // quadratic in loadings of 5 to 50 stopped the search far from the
  // optimum (the guide's one factor with F1 F2 = F3^2, its matrix times 100
  // and 1e4 and its starts times 10 and 100: chi-squared 6.313 and 1411.222
  // with result code 6, for 4.898).
  const bool constrained = f.NNLCON > 0;
  if (ordinary && s.R == 1.0 && !constrained) {
    static const optim::Objfun objfun = &plain_objective;
    static const optim::Cnlfun cnlfun = &plain_constraints;
    const long long n = f.N;
    call_nlsqp(X, IX, words(X, f.ALIN, f.LDA * n), words(X, f.BLOW, f.NCTOTL), words(X, f.BUPP, f.NCTOTL), cnlfun,
               objfun, words(X, f.X, n));
    return;
  }
  // Sizes in the ordinary band with the objective on a scale of its own: the
  // parameters as they are.
  if (ordinary && !constrained) std::fill(s.D.begin(), s.D.end(), 1.0);
  s.WATCH = (!ordinary || constrained) && s.MEASURED;
  scaled_run(X, IX);
  follow_sizes(X, IX);
  s.WATCH = false;
}

}  // namespace

bool SCLSIZ(Vec1<double> X, Vec1<int> IX) {
  const auto& f = FITARR;
  auto& s = FITSCL;
  auto& oc = OBJCEL;
  const auto n = static_cast<std::size_t>(f.N);
  if (s.D.size() != n) size_vectors();
  s.MEASURED = false;
  s.PROBES = 0;
  // The start point, each parameter moved onto its bound when beyond it (as
  // the optimizer moves it).
  for (std::size_t i = 0; i < n; ++i) {
    const int k = static_cast<int>(i);
    const double lo = X(f.BLOW + k), hi = std::max(lo, X(f.BUPP + k));
    s.Y[i] = std::clamp(X(f.X + k), lo, hi);
    s.XS[i] = s.Y[i];
    s.D[i] = 1.0;
  }
  // The probes are not the run's evaluations: the counts the driver reports
  // from are kept.
  const KeptCounts kept;
  // The sizes are the fit function's: an interval limit's search minimises
  // a penalty on the fit (its weight raised up to 1e5 and more), whose
  // curvature would hide the element's own slope.  Its first evaluation,
  // which fixes the run's scale, is made on the search's objective.
  const int cimode = oc.CIMODE;
  double f0 = 0.0;
  bool valued = true;
  if (!oc.FFIRST) valued = probe_value(X, IX, s.XS, f0);
  oc.CIMODE = 0;
  bool ordinary = true;
  s.R = 1.0;
  if (valued && probe_value(X, IX, s.XS, f0)) {
    s.MEASURED = true;
    // The run's own scale of the objective: where the fit at the start lies
    // far below the value that fixed the objective's scale (a run that
    // continues a search whose start value was huge), the run sees F / max(1,
    // |F at its start|), so that its stopping test suits the point it starts
    // from.  Interval searches fix their scale themselves.
    if (cimode == 0) {
      const double start = std::max(1.0, std::fabs(f0) * oc.FSCALE);
      if (oc.FSCALE > kScaleFall * start) s.R = oc.FSCALE / start;
    }
    const double noise = kProbeNoise * (1.0 + std::fabs(f0) * s.R) / s.R;
    for (std::size_t i = 0; i < n; ++i) {
      const int k = static_cast<int>(i);
      const double lo = X(f.BLOW + k), hi = X(f.BUPP + k);
      if (!(lo < hi)) {
        s.D[i] = s.Y[i] != 0.0 ? std::fabs(s.Y[i]) : 1.0;
        continue;
      }
      bool ok = false;
      s.D[i] = curvature_size(X, IX, i, f0, noise, lo, hi, ok);
      if (ok) s.D[i] /= std::sqrt(s.R);
      if (ok) ordinary = ordinary && s.D[i] >= kOrdinaryLow && s.D[i] <= kOrdinaryHigh;
    }
  }
  oc.CIMODE = cimode;
  kept.restore();
  return ordinary;
}

void nlsqp_run(Vec1<double> X, Vec1<int> IX) { seam_run(X, IX); }

}  // namespace qv::fit
