#include "fit/fitscale.hpp"

#include <algorithm>
#include <cmath>
#include <span>

#include "fit/fitcb.hpp"
#include "fit/fitdrv.hpp"
#include "fit/fitfun.hpp"
#include "fit/fitsetup.hpp"
#include "fit/objcel.hpp"
#include "optim/nlsqp.hpp"
#include "optim/options.hpp"

namespace qv::fit {

namespace {

// Bounds at or beyond the optimizer's infinite bound size (the fit's option
// line) are infinite, and stay so when scaled.
constexpr double kInfiniteBound = 1.0e15;

std::span<double> words(Vec1<double> X, int at, long long n) {
  return std::span<double>(X.ptr(at), static_cast<std::size_t>(n));
}
std::span<int> iwords(Vec1<int> IX, int at, long long n) {
  return std::span<int>(IX.ptr(at), static_cast<std::size_t>(n));
}

// The point in the parameters' own units: XS := D y.  Sizes were set before
// the run; nothing is allocated here.
std::span<const double> unscaled(std::span<const double> y) {
  auto& s = FITSCL;
  for (std::size_t i = 0; i < y.size(); ++i) s.XS[i] = s.D[i] * y[i];
  return std::span<const double>(s.XS.data(), y.size());
}

void scaled_objective(int& mode, int n, std::span<const double> y, double& fobj, std::span<double> gobj, int kfirst,
                      std::span<int> iusr, std::span<double> rusr) {
  FITFUN(mode, n, unscaled(y), fobj, gobj, kfirst, iusr, rusr);
}

void scaled_constraints(int& mode, int nnlcon, int n, int ldjac, std::span<const int> kneed,
                        std::span<const double> y, std::span<double> c, std::span<double> cjac, int kfirst,
                        std::span<int> iusr, std::span<double> rusr) {
  static const Fitobj objective = &FITFUN;
  FITCON(objective, mode, nnlcon, n, ldjac, kneed, unscaled(y), c, cjac, kfirst, iusr, rusr);
}

// A bound divided by the size, an infinite one kept.
double scaled_bound(double b, double d) { return std::fabs(b) >= kInfiniteBound ? b : b / d; }

// One cold run of the optimizer on y = x / D, D the parameters' sizes at x;
// then x := D y and the gradient, Jacobian and bound multipliers back in the
// parameters' units.
void scaled_run(Vec1<double> X, Vec1<int> IX) {
  const auto& f = FITARR;
  auto& d = FITDRVC;
  auto& s = FITSCL;
  const auto n = static_cast<std::size_t>(f.N);
  const auto nctotl = static_cast<std::size_t>(f.NCTOTL);
  s.D.assign(n, 1.0);
  s.Y.assign(n, 0.0);
  s.XS.assign(n, 0.0);
  s.BL.assign(nctotl, 0.0);
  s.BU.assign(nctotl, 0.0);
  for (std::size_t i = 0; i < n; ++i) {
    const int k = static_cast<int>(i);
    const double x = X(f.X + k);
    s.D[i] = std::max(1.0, std::fabs(x));
    s.Y[i] = x / s.D[i];
  }
  for (std::size_t i = 0; i < nctotl; ++i) {
    const int k = static_cast<int>(i);
    const double di = i < n ? s.D[i] : 1.0;
    s.BL[i] = scaled_bound(X(f.BLOW + k), di);
    s.BU[i] = scaled_bound(X(f.BUPP + k), di);
  }
  // A linear row a'x is (a D)'y: each column of ALIN times its size.
  const auto lda = static_cast<std::size_t>(f.LDA);
  s.A.assign(lda * n, 0.0);
  for (std::size_t j = 0; j < n; ++j)
    for (std::size_t r = 0; r < lda; ++r) s.A[j * lda + r] = X(f.ALIN + static_cast<int>(j * lda + r)) * s.D[j];
  for (int i = 1; i <= f.NCTOTL; ++i) IX(f.ISTATE + i - 1) = 0;

  // A cold start: the Hessian factor of the parameters' units means nothing
  // here.  The start line of the job is put back afterwards.
  optim::NPOPLN("Cold start");
  const long long nn = f.N;
  int inform = -1, majits = 0;
  optim::NLSQP(f.N, f.NCLIN, f.NNLCON, f.LDA, f.LDJAC, f.LDRFAC, s.A, s.BL, s.BU,
               &scaled_constraints, &scaled_objective, inform, majits, iwords(IX, f.ISTATE, f.NCTOTL),
               words(X, f.CNLVAL, f.LDJAC), words(X, f.CNLJAC, f.LDJAC * nn), words(X, f.XMULT, f.NCTOTL), d.FOBJ,
               words(X, f.GOBJ, nn), words(X, f.RFAC, nn * nn), s.Y, iwords(IX, f.IW, f.NIW), f.NIW,
               words(X, f.W, f.NW), f.NW, IX.span(), X.span());
  if (d.WARM) optim::NPOPLN("Warm start");
  d.INFORM = inform;
  d.MAJITS += majits;
  s.RUNS += 1;

  for (std::size_t i = 0; i < n; ++i) {
    const int k = static_cast<int>(i);
    X(f.X + k) = s.D[i] * s.Y[i];
    if (inform < 9) {
      X(f.GOBJ + k) /= s.D[i];
      X(f.XMULT + k) /= s.D[i];
      for (int c = 0; c < f.NNLCON; ++c) X(f.CNLJAC + k * f.LDJAC + c) /= s.D[i];
    }
  }
}

// A run that claims a minimum: result code 0, or 1 (a minimum without the
// accuracy asked for).
bool claims_minimum(int inform) { return inform == 0 || inform == 1; }

// The largest measure that counts as small: kScaledGradTol, or the root of a
// looser optimality tolerance that the job asked for.
double small_measure() { return std::max(kScaledGradTol, std::sqrt(optim::NPRUN.opttol)); }

}  // namespace

double SCLMEA(Vec1<double> X, Vec1<int> IX) {
  const auto& f = FITARR;
  double m = 0.0;
  for (int i = 1; i <= f.N; ++i) {
    if (IX(f.ISTATE + i - 1) != 0) continue;
    double r = X(f.GOBJ + i - 1);
    for (int c = 1; c <= f.NCLIN; ++c) r -= X(f.ALIN + (i - 1) * f.LDA + c - 1) * X(f.XMULT + f.N + c - 1);
    for (int c = 1; c <= f.NNLCON; ++c)
      r -= X(f.CNLJAC + (i - 1) * f.LDJAC + c - 1) * X(f.XMULT + f.N + f.NCLIN + c - 1);
    m = std::max(m, std::fabs(r) * std::max(1.0, std::fabs(X(f.X + i - 1))));
  }
  return m / (1.0 + std::fabs(FITDRVC.FOBJ));
}

void SCLFIT(Vec1<double> X, Vec1<int> IX, bool edge) {
  auto& d = FITDRVC;
  auto& s = FITSCL;
  s.reset_pass();
  if (!claims_minimum(d.INFORM) || edge) return;
  const double tol = small_measure();
  s.MEASURE = SCLMEA(X, IX);
  if (!(s.MEASURE > tol)) return;
  while (s.RUNS < kScaledRuns) {
    const double before = d.FOBJ;
    scaled_run(X, IX);
    s.MEASURE = SCLMEA(X, IX);
    // Another result code (6: the point could not be improved upon) says
    // already that the point is not a minimum.
    if (!claims_minimum(d.INFORM)) return;
    if (!(s.MEASURE > tol)) return;
    // A run that gained nothing will not gain from another.
    if (!(d.FOBJ < before)) break;
  }
  s.SHORT = true;
  d.INFORM = 6;
}

}  // namespace qv::fit
