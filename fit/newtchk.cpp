#include "fit/newtchk.hpp"

#include <algorithm>
#include <cmath>
#include <span>
#include <string>
#include <utility>

#include "fit/fitdrv.hpp"
#include "fit/fitsetup.hpp"
#include "fit/hessian.hpp"
#include "fit/objcel.hpp"
#include "jobbase/areas.hpp"
#include "numlib/eigen_sym.hpp"
#include "optim/nlsqp.hpp"
#include "optim/options.hpp"
#include "runtime/sizes.hpp"
#include "runtime/units.hpp"

namespace qv::fit {

using runtime::to_size;

namespace {

using Vec = std::vector<double>;

// A run that claims a minimum: result code 0, or 1 (a minimum without the
// accuracy asked for).
bool claims_minimum(int inform) { return inform == 0 || inform == 1; }

// Makes the rows of a (m rows of length n, row-major) orthonormal in place
// by modified Gram-Schmidt, twice; rows that depend on the earlier ones are
// dropped.  Returns the number kept (at the front).
int orthonormal_rows(Vec& a, int m, int n) {
  int r = 0;
  for (int k = 0; k < m; ++k) {
    double* v = a.data() + to_size(k) * to_size(n);
    double before = 0.0;
    for (int i = 0; i < n; ++i) before += v[i] * v[i];
    before = std::sqrt(before);
    if (!(before > 0.0)) continue;
    for (int pass = 0; pass < 2; ++pass)
      for (int j = 0; j < r; ++j) {
        const double* q = a.data() + to_size(j) * to_size(n);
        double dot = 0.0;
        for (int i = 0; i < n; ++i) dot += q[i] * v[i];
        for (int i = 0; i < n; ++i) v[i] -= dot * q[i];
      }
    double after = 0.0;
    for (int i = 0; i < n; ++i) after += v[i] * v[i];
    after = std::sqrt(after);
    if (!(after > 1.0e-8 * before)) continue;
    double* dst = a.data() + to_size(r) * to_size(n);
    for (int i = 0; i < n; ++i) dst[i] = v[i] / after;
    ++r;
  }
  return r;
}

// Upper-triangular R with R'R = a (n x n, column-major, symmetric); false
// when a is not positive definite.
bool cholesky_upper(std::span<const double> a, int n, std::span<double> r) {
  std::fill(r.begin(), r.end(), 0.0);
  for (int j = 0; j < n; ++j) {
    for (int i = 0; i <= j; ++i) {
      double s = a[to_size(i) + to_size(j) * to_size(n)];
      for (int k = 0; k < i; ++k)
        s -= r[to_size(k) + to_size(i) * to_size(n)] * r[to_size(k) + to_size(j) * to_size(n)];
      if (i == j) {
        if (!(s > 0.0)) return false;
        r[to_size(j) + to_size(j) * to_size(n)] = std::sqrt(s);
      } else {
        r[to_size(i) + to_size(j) * to_size(n)] = s / r[to_size(i) + to_size(i) * to_size(n)];
      }
    }
  }
  return true;
}

// The warm start's Hessian factor: the Hessian h of F/2 in the optimizer's
// units (the objective it sees is F / FSCALE), its eigenvalues in the units
// where its diagonal is 1 raised to a small share of the largest where they
// are not clearly positive; the upper-triangular factor into RFAC.
void warm_factor(Vec1<double> X, const Vec& h) {
  const auto& f = FITARR;
  const int n = f.N;
  const double unit = 2.0 / OBJCEL.FSCALE;
  Vec dsc(to_size(n), 1.0);
  for (int i = 0; i < n; ++i) {
    const double hii = std::fabs(h[to_size(i) + to_size(i) * to_size(n)]);
    if (hii > 0.0 && std::isfinite(hii)) dsc[to_size(i)] = 1.0 / std::sqrt(hii);
  }
  Vec hs(to_size(n) * to_size(n));
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i)
      hs[to_size(i) + to_size(j) * to_size(n)] =
          dsc[to_size(i)] * h[to_size(i) + to_size(j) * to_size(n)] * dsc[to_size(j)];
  Vec lam(to_size(n)), vec(to_size(n) * to_size(n)), e(to_size(n));
  int ifail = 1;
  numlib::F02ABF(hs, n, n, lam, vec, n, e, ifail);
  Vec a(to_size(n) * to_size(n), 0.0), r(to_size(n) * to_size(n), 0.0);
  bool ok = ifail == 0;
  if (ok) {
    const double top = std::max(lam[to_size(n - 1)], 1.0);
    for (int k = 0; k < n; ++k) lam[to_size(k)] = std::max(std::fabs(lam[to_size(k)]), 1.0e-3 * top);
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i) {
        double s = 0.0;
        for (int k = 0; k < n; ++k)
          s += vec[to_size(i) + to_size(k) * to_size(n)] * lam[to_size(k)] * vec[to_size(j) + to_size(k) * to_size(n)];
        a[to_size(i) + to_size(j) * to_size(n)] = unit * s / (dsc[to_size(i)] * dsc[to_size(j)]);
      }
    ok = cholesky_upper(a, n, r);
  }
  if (!ok) {
    // The diagonal alone.
    std::fill(r.begin(), r.end(), 0.0);
    for (int i = 0; i < n; ++i) r[to_size(i) + to_size(i) * to_size(n)] = std::sqrt(unit) / dsc[to_size(i)];
  }
  for (long long k = 0; k < static_cast<long long>(n) * n; ++k)
    X(static_cast<int>(f.RFAC + k)) = r[static_cast<std::size_t>(k)];
}

// The fit function (the optimizer's units) at x; mode -1 when it has none.
double value_at(Vec1<double> X, Vec1<int> IX, const Fitobj& fitfun, std::span<const double> x, int& mode) {
  const auto& f = FITARR;
  double v = 0.0;
  mode = 0;
  fitfun(mode, f.N, x, v, std::span<double>(X.ptr(f.GOBJ), to_size(f.N)), 0, IX.span(), X.span());
  return v;
}

// The Newton step of a small predicted decrease, taken where it changes a
// printed estimate and kept where the fit does not rise.
bool precision_step(Vec1<double> X, Vec1<int> IX, const Fitobj& fitfun, const Newtvrd& v) {
  auto& d = FITDRVC;
  const auto& f = FITARR;
  const int n = f.N;
  if (v.CURVED || v.STEP.size() != to_size(n)) return false;
  Vec x0(to_size(n)), x1(to_size(n));
  bool differs = false;
  for (int i = 0; i < n; ++i) {
    x0[to_size(i)] = X(f.X + i);
    x1[to_size(i)] = x0[to_size(i)] + v.STEP[to_size(i)];
    if (!(x1[to_size(i)] >= X(f.BLOW + i) && x1[to_size(i)] <= X(f.BUPP + i))) return false;
    differs = differs || printed_differs(x0[to_size(i)], x1[to_size(i)]);
  }
  if (!differs) return false;
  const KeptCounts keep;
  int m0 = 0, m1 = 0;
  const double f0 = value_at(X, IX, fitfun, x0, m0);
  const double f1 = value_at(X, IX, fitfun, x1, m1);
  keep.restore();
  if (m0 == 0 && m1 == 0 && std::isfinite(f1) && f1 <= f0) {
    for (int i = 0; i < n; ++i) X(f.X + i) = x1[to_size(i)];
    d.FOBJ = f1;
    NEWTCHK.STEPPED = true;
    return true;
  }
  // The matrices hold the last point evaluated: put the estimates back.
  value_at(X, IX, fitfun, x0, m0);
  keep.restore();
  return false;
}

// The precision path: from the verdict v (with the Hessian h of F/2 it
// was formed with), steps while each changes a printed estimate and the fit
// does not rise, the gradient taken again at each new point.
void precision_path(Vec1<double> X, Vec1<int> IX, const Fitobj& fitfun, Newtvrd v, const Vec& h) {
  const auto& f = FITARR;
  const int n = f.N;
  for (int s = 1; s <= kPrecisionSteps; ++s) {
    if (!precision_step(X, IX, fitfun, v)) return;
    if (s == kPrecisionSteps) return;
    Vec x(to_size(n));
    for (int i = 0; i < n; ++i) x[to_size(i)] = X(f.X + i);
    Vec g = v.G;
    const KeptCounts keep;
    central_gradient(X, IX, fitfun, x, h, g);
    int mode = 0;
    value_at(X, IX, fitfun, x, mode);
    keep.restore();
    Newtvrd next = newton_step(g, h, v.FREE, v.JAC, v.M);
    if (!next.ESTIMATED || next.NOTPD) return;
    next.CURVED = v.CURVED;
    next.G = std::move(g);
    next.FREE = v.FREE;
    next.JAC = v.JAC;
    next.M = v.M;
    v = std::move(next);
  }
}

}  // namespace

Newtvrd newton_step(std::span<const double> g, std::span<const double> h, std::span<const int> freev,
                    std::span<const double> jac, int m) {
  const int n = static_cast<int>(freev.size());
  Newtvrd v;
  v.ESTIMATED = true;
  v.STEP.assign(to_size(n), 0.0);
  std::vector<int> idx;
  for (int i = 0; i < n; ++i)
    if (freev[to_size(i)] != 0) idx.push_back(i);
  const int nf = static_cast<int>(idx.size());
  if (nf == 0) return v;
  // The units where the Hessian's diagonal is 1: the test of its curvature
  // does not depend on the parameters' units.
  Vec dsc(to_size(nf), 1.0);
  for (int a = 0; a < nf; ++a) {
    const int i = idx[to_size(a)];
    const double hii = std::fabs(h[to_size(i) + to_size(i) * to_size(n)]);
    if (hii > 0.0 && std::isfinite(hii)) dsc[to_size(a)] = 1.0 / std::sqrt(hii);
  }
  // The active constraints' rows in those units, made orthonormal; then a
  // basis Z of their null space (nf x q, column-major).
  Vec rows(to_size(std::max(m, 0)) * to_size(nf));
  for (int k = 0; k < m; ++k)
    for (int a = 0; a < nf; ++a)
      rows[to_size(k) * to_size(nf) + to_size(a)] =
          jac[to_size(k) * to_size(n) + to_size(idx[to_size(a)])] * dsc[to_size(a)];
  const int r = m > 0 ? orthonormal_rows(rows, m, nf) : 0;
  Vec basis(to_size(r + nf) * to_size(nf), 0.0);
  std::copy(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(to_size(r) * to_size(nf)), basis.begin());
  int q = 0;
  for (int j = 0; j < nf && r + q < nf; ++j) {
    double* e = basis.data() + to_size(r + q) * to_size(nf);
    std::fill(e, e + nf, 0.0);
    e[j] = 1.0;
    if (orthonormal_rows(basis, r + q + 1, nf) == r + q + 1) ++q;
  }
  if (q == 0) return v;
  const double* Z = basis.data() + to_size(r) * to_size(nf);  // column c at Z + c nf
  // Hz = Z' Hs Z and gz = Z' gs.
  Vec hz(to_size(q) * to_size(q)), gz(to_size(q), 0.0), hsz(to_size(nf) * to_size(q), 0.0);
  for (int c = 0; c < q; ++c)
    for (int a = 0; a < nf; ++a) {
      double s = 0.0;
      for (int b = 0; b < nf; ++b)
        s += dsc[to_size(a)] * h[to_size(idx[to_size(a)]) + to_size(idx[to_size(b)]) * to_size(n)] * dsc[to_size(b)] *
             Z[to_size(c) * to_size(nf) + to_size(b)];
      hsz[to_size(a) + to_size(c) * to_size(nf)] = s;
    }
  for (int c = 0; c < q; ++c) {
    for (int a = 0; a < nf; ++a)
      gz[to_size(c)] += Z[to_size(c) * to_size(nf) + to_size(a)] * dsc[to_size(a)] * g[to_size(idx[to_size(a)])];
    for (int c2 = 0; c2 < q; ++c2) {
      double s = 0.0;
      for (int a = 0; a < nf; ++a)
        s += Z[to_size(c2) * to_size(nf) + to_size(a)] * hsz[to_size(a) + to_size(c) * to_size(nf)];
      hz[to_size(c2) + to_size(c) * to_size(q)] = s;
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
  Vec lam(to_size(q)), vec(to_size(q) * to_size(q)), work(to_size(q));
  int ifail = 1;
  numlib::F02ABF(hz, q, q, lam, vec, q, work, ifail);
  if (ifail != 0) {
    v.ESTIMATED = false;
    return v;
  }
  v.NOTPD = lam[0] < -kNewtonNegative;
  // g and h are of F/2: the decrease of F that the step predicts is
  // g' H^-1 g, and the step is -H^-1 g.
  Vec sz_step(to_size(q), 0.0);
  for (int k = 0; k < q; ++k) {
    const double* vk = vec.data() + to_size(k) * to_size(q);
    double c = 0.0;
    for (int a = 0; a < q; ++a) c += vk[a] * gz[to_size(a)];
    const double l = std::max(std::fabs(lam[to_size(k)]), kNewtonFlat);
    v.DECREASE += c * c / l;
    for (int a = 0; a < q; ++a) sz_step[to_size(a)] -= vk[a] * c / l;
  }
  for (int a = 0; a < nf; ++a) {
    double s = 0.0;
    for (int c = 0; c < q; ++c) s += Z[to_size(c) * to_size(nf) + to_size(a)] * sz_step[to_size(c)];
    v.STEP[to_size(idx[to_size(a)])] = dsc[to_size(a)] * s;
  }
  return v;
}

Newtvrd newton_verdict(Vec1<double> X, Vec1<int> IX, const Fitobj& fitfun, Vec& H) {
  const auto& f = FITARR;
  const int n = f.N;
  Vec x(to_size(n)), g(to_size(n), 0.0);
  H.assign(to_size(n) * to_size(n), 0.0);
  for (int i = 0; i < n; ++i) x[to_size(i)] = X(f.X + i);
  const KeptCounts keep;
  const int ifail = hessian_at(X, IX, fitfun, x, g, H);
  keep.restore();
  if (ifail < 0) return Newtvrd{};
  std::vector<int> freev(to_size(n));
  for (int i = 0; i < n; ++i) freev[to_size(i)] = IX(f.ISTATE + i) == 0 ? 1 : 0;
  // The nonlinear constraints in the working set.
  Vec jac;
  int m = 0;
  for (int k = 0; k < f.NNLCON; ++k) {
    const int st = IX(f.ISTATE + n + f.NCLIN + k);
    if (st < 1 || st > 3) continue;
    for (int i = 0; i < n; ++i) jac.push_back(X(f.CNLJAC + i * f.LDJAC + k));
    ++m;
  }
  Newtvrd v = newton_step(g, H, freev, jac, m);
  v.CURVED = m > 0;
  v.G = std::move(g);
  v.FREE = std::move(freev);
  v.JAC = std::move(jac);
  v.M = m;
  return v;
}

bool printed_differs(double a, double b) {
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
    else
      return false;
  }
  // Two units at least: a value on the edge between two printed figures
  // does not count as changed by a step that only crosses it.
  return std::fabs(b - a) >= kPrintedUnits * unit;
}

void newton_check(Vec1<double> X, Vec1<int> IX, bool edge, const Fitobj& fitfun, Optrun run) {
  auto& nc = NEWTCHK;
  auto& d = FITDRVC;
  const auto& f = FITARR;
  nc.reset_pass();
  // The edge of the domain of the fits that follow it (contingency tables,
  // ordinal records) may cut the fit function where it still falls: such a
  // search keeps its edge report.  Elsewhere a run that met points without
  // a value (a matrix not positive definite on the way) is checked too.
  const bool follows = optim::NPEDGE.follow;
  if (!f.FREEP || !claims_minimum(d.INFORM) || (edge && follows)) return;
  Vec H;
  for (int k = 1;; ++k) {
    Newtvrd v = newton_verdict(X, IX, fitfun, H);
    // Without an estimate of the Hessian (no value at a difference point)
    // there is nothing to check.
    if (!v.ESTIMATED) return;
    if (!v.NOTPD && !(v.DECREASE > kNewtonDecrease)) {
      nc.FAILED = false;
      precision_path(X, IX, fitfun, v, H);
      return;
    }
    nc.FIRED = true;
    nc.DECREASE = v.DECREASE;
    nc.NOTPD = v.NOTPD;
    if (k == kNewtonChecks) {
      nc.FAILED = true;
      d.INFORM = 6;
      return;
    }
    // The search goes on from here with this Hessian.
    warm_factor(X, H);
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
    if (follows && ended_at_edge(OBJCEL, f.N)) return;
  }
}

}  // namespace qv::fit
