#include "fit/cilimit.hpp"

#include <algorithm>
#include <cmath>
#include <span>
#include <string>
#include <vector>

#include "fit/fitdrv.hpp"
#include "fit/fitfun.hpp"
#include "fit/fitsetup.hpp"
#include "fit/objcel.hpp"
#include "jobbase/matutil.hpp"
#include "runtime/units.hpp"

namespace qv::fit {

using runtime::kMsgUnit;
using runtime::write_list;

namespace {

std::span<double> words(Vec1<double> X, int at, int n) {
  return std::span<double>(X.ptr(at), static_cast<std::size_t>(n));
}

// A point of the profile: the element's value x, the rise of the fit there
// less c (r), the parameter vector and the result code of the run that
// reached it.
struct Profpt {
  double x = 0.0;
  double r = 0.0;
  std::vector<double> theta;
  int inform = 0;
};

std::vector<double> parameters(Vec1<double> X) {
  const auto& f = FITARR;
  return std::vector<double>(X.ptr(f.X), X.ptr(f.X) + f.N);
}

// One refit: from the parameter vector theta, the fit function plus
// W (x_e - v)^2 minimised.  Its minimum is the least fit at the element's
// value there, so the point it reaches lies on the profile whatever v and W
// are; W only decides how near v that is.  ok is false when the fit has no
// value at the point reached.
Profpt refit(Vec1<double> X, Vec1<int> IX, const Limitq& q, double v, double W, const std::vector<double>& theta,
             bool& ok) {
  const auto& f = FITARR;
  auto& oc = OBJCEL;
  for (int i = 1; i <= f.N; ++i) X(f.X + i - 1) = theta[static_cast<std::size_t>(i - 1)];
  jobbase::IDENT(X.from(f.RFAC), f.N);
  oc.CIMODE = 2;
  oc.CITARG = v;
  oc.CIWGT = W;
  write_list(kMsgUnit, {q.upper ? " Refit for the upper interval on " : " Refit for the lower interval on ",
                        std::string(q.label.substr(0, std::min<std::size_t>(16, q.label.size()))),
                        " with the element held near ", v});
  q.run(X, IX);
  Profpt p;
  p.inform = FITDRVC.INFORM;
  p.x = X(oc.CIELPOS);
  const double F = fit_at(X, IX, ok);
  p.r = F - q.Fstar - q.c;
  p.theta = parameters(X);
  ok = ok && p.inform != -1 && std::isfinite(p.x);
  return p;
}

}  // namespace

double fit_at(Vec1<double> X, Vec1<int> IX, bool& ok) {
  const auto& f = FITARR;
  auto& oc = OBJCEL;
  const int was = oc.CIMODE;
  oc.CIMODE = 0;
  int mode = 0;
  double fobj = 0.0;
  FITFUN(mode, f.N, words(X, f.X, f.N), fobj, words(X, f.GOBJ, f.N), 0, IX.span(), X.span());
  oc.CIMODE = was;
  const double F = fobj * oc.FSCALE;
  ok = mode != -1 && std::isfinite(F);
  return F;
}

double check_limit(Vec1<double> X, Vec1<int> IX, const Limitq& q, int& fail) {
  auto& oc = OBJCEL;
  const int e = oc.CIELPOS;
  const double L = X(e);
  bool ok = false;
  const double FL = fit_at(X, IX, ok);
  const double rL = FL - q.Fstar - q.c;
  // A clean search stopped at a minimum of its penalty objective, where the
  // other parameters are at their best for the element's value: a rise of c
  // there is the profile's.  After any other code the point may lie above
  // the profile, and the refit at the element's value tells.
  if (ok && rL * rL <= kLimitTol && fail == 0) return L;

  const int mode0 = oc.CIMODE;
  const double targ0 = oc.CITARG, w0 = oc.CIWGT;
  write_list(kMsgUnit, {" The fit at the limit has risen by ", FL - q.Fstar, " for ", q.c, "; refits follow"});

  // The bracket: a point inside (rise below c, on the limit's side of the
  // estimate or the estimate itself) and, once found, one beyond the root.
  const double s = q.upper ? 1.0 : -1.0;
  Profpt in;
  in.x = q.E0;
  in.r = -q.c;
  in.theta.assign(X.ptr(q.save), X.ptr(q.save) + FITARR.N);
  Profpt hi;
  bool have_hi = false;
  // The point nearest the criterion so far.
  Profpt best;
  bool have_best = false;
  auto consider = [&](const Profpt& p) {
    if (!have_best || std::abs(p.r) < std::abs(best.r)) {
      best = p;
      have_best = true;
    }
  };

  double v = 0.0;
  bool confirm = false;  // the first refit is at the search's point
  std::vector<double> from;
  if (ok) {
    Profpt sp;
    sp.x = L;
    sp.r = rL;
    sp.theta = parameters(X);
    sp.inform = fail;
    if (rL > -std::sqrt(kLimitTol)) {
      // The profile at the search's own point first.
      confirm = true;
      v = L;
      from = sp.theta;
    } else if (s * (L - q.E0) > 0.0) {
      in = sp;
    }
  }
  // The distance first tried beyond the inside point when nothing bracketed
  // the root yet.
  const double step0 = std::max(std::abs(L - q.E0), 0.1 * std::max(1.0, std::abs(q.E0)));
  if (from.empty()) {
    v = in.x + s * std::max(std::abs(in.x - q.E0), step0);
    from = in.theta;
  }

  int widen = 0;
  bool mid = false;   // the next refit aims at the bracket's middle
  int last_side = 0;  // +1 the last refit moved hi, -1 it moved in
  double r_in = in.r, r_hi = 0.0;  // the values the interpolation uses
  for (int k = 0; k < kLimitRefits; ++k) {
    const double width = have_hi ? std::abs(hi.x - in.x) : std::abs(v - in.x);
    const double floor = 1e-4 * (1.0 + std::abs(in.x));
    // The confirming refit holds the element a hundred times nearer v: its
    // point must lie within the search's rule of the limit it confirms.
    const double W = (confirm ? 1e4 : 100.0) * q.c / std::pow(std::max(width, floor), 2.0);
    bool good = false;
    const Profpt p = refit(X, IX, q, v, W, from, good);
    if (confirm && good && p.r * p.r <= kLimitTol) {
      // The profile there meets the criterion: the search's limit stands.
      oc.CIMODE = mode0;
      oc.CITARG = targ0;
      oc.CIWGT = w0;
      return L;
    }
    confirm = false;
    if (good) consider(p);
    if (good && std::abs(p.r) <= kLimitRootTol) break;
    if (!good) {
      // No value there: beyond the edge of the model's domain.  Nearer the
      // inside point, or stop when nothing bracketed the root.
      if (!have_hi) break;
      v = in.x + 0.5 * (v - in.x);
      from = in.theta;
      continue;
    }
    if (p.r < 0.0) {
      if (!(s * (p.x - in.x) > 0.0)) {
        // The element stayed where it was: a bound or the edge holds it.
        if (!have_hi) break;
        mid = true;
      } else {
        in = p;
        r_in = p.r;
        if (last_side == -1) r_hi *= 0.5;
        last_side = -1;
      }
    } else {
      hi = p;
      r_hi = p.r;
      if (have_hi && last_side == 1) r_in *= 0.5;
      have_hi = true;
      last_side = 1;
    }
    if (!have_hi) {
      if (++widen > kLimitWiden) break;
      v = q.E0 + 2.0 * (in.x - q.E0);
      if (!(s * (v - in.x) > 0.0)) v = in.x + s * step0;
      from = in.theta;
      continue;
    }
    const double span = hi.x - in.x;
    if (std::abs(span) <= 1e-12 * (1.0 + std::abs(in.x))) break;
    // Regula falsi between the bracket's ends (Illinois: the end kept twice
    // has its value halved), held off the ends.
    double t = -r_in / (r_hi - r_in);
    if (mid || !(t > 0.01 && t < 0.99)) t = 0.5;
    mid = false;
    v = in.x + t * span;
    from = t < 0.5 ? in.theta : hi.theta;
  }

  oc.CIMODE = mode0;
  oc.CITARG = targ0;
  oc.CIWGT = w0;
  if (have_best && best.r * best.r <= kLimitTol) {
    fail = best.inform;
    write_list(kMsgUnit, {" Limit polished to ", best.x, " where the fit has risen by ", best.r + q.c});
    return best.x;
  }
  fail = kLimitMissed;
  const double at = have_best ? best.x : L;
  write_list(kMsgUnit, {" No point found where the fit has risen by ", q.c, "; the limit failed at ", at});
  return at;
}

}  // namespace qv::fit
