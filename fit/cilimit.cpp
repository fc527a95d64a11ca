#include "fit/cilimit.hpp"

#include <algorithm>
#include <cmath>
#include <span>
#include <string>
#include <vector>

#include "fit/fitdrv.hpp"
#include "fit/fitfun.hpp"
#include "fit/fitsetup.hpp"
#include "fit/likcis.hpp"
#include "fit/objcel.hpp"
#include "fit/wsspan.hpp"
#include "jobbase/matutil.hpp"
#include "runtime/units.hpp"

namespace qv::fit {

using runtime::kMsgUnit;
using runtime::write_list;

namespace {

// The label's first 16 characters, for unit 7.
std::string short_label(std::string_view label) {
  return std::string(label.substr(0, std::min<std::size_t>(16, label.size())));
}

// The objective at the parameter vector in the mode in force (the matrices
// then hold that point).
void evaluate(Vec1<double> X, Vec1<int> IX) {
  const auto& f = FITARR;
  int mode = 0;
  double fobj = 0.0;
  FITFUN(mode, f.N, words(X, f.X, f.N), fobj, words(X, f.GOBJ, f.N), 0, IX.span(), X.span());
}

std::vector<double> parameters(Vec1<double> X) {
  const auto& f = FITARR;
  return std::vector<double>(X.ptr(f.X), X.ptr(f.X) + f.N);
}

void set_parameters(Vec1<double> X, const std::vector<double>& theta) {
  const auto& f = FITARR;
  for (int i = 1; i <= f.N; ++i) X(f.X + i - 1) = theta[static_cast<std::size_t>(i - 1)];
}

// A run's state as every run of a limit starts it: the Hessian factor the
// identity, no multipliers (a warm start then starts as a cold one), the
// counters clear, and the objective's scale that of its value at the
// parameter vector in the mode in force, as a run's first evaluation fixes
// it (without that evaluation's blank record on the report).
void fresh_run(Vec1<double> X, Vec1<int> IX) {
  const auto& f = FITARR;
  auto& oc = OBJCEL;
  jobbase::IDENT(X.from(f.RFAC), f.N);
  for (int i = 1; i <= f.NCTOTL; ++i) X(f.XMULT + i - 1) = 0.0;
  oc.RAWALC = false;
  oc.NBADFN = 0;
  oc.NEVAL = oc.LASTBAD = 0;
  oc.FFIRST = true;
  oc.FSCALE = 1.0;
  int mode = 0;
  double fobj = 0.0;
  FITFUN(mode, f.N, words(X, f.X, f.N), fobj, words(X, f.GOBJ, f.N), 0, IX.span(), X.span());
  const bool finite = std::isfinite(fobj) && mode != -1;
  oc.FSCALE = finite ? std::max(1.0, std::abs(fobj)) : 1.0;
  oc.FSIGN = fobj < 0.0 ? -1.0 : 1.0;
  oc.NEVAL = 0;
}

// The starting weight of a search: (c / 3.8414)^2 plus the single-precision
// 1e-5.
double start_weight(double c) {
  const double r = c / 3.8414;
  return r * r + static_cast<double>(1e-5f);
}

// The weight of the final run of a search.  The penalty objective
// w (T - F)^2 -/+ x_e is least where F falls short of T by 1/(2 w F'), which
// leaves the limit about 1/(2 w F'^2) beyond the profile root; a run at a
// thousand times the weight, from where the search ended, shrinks that bias
// a thousandfold.
constexpr double kPolish = 1000.0;

// The refits hold the element with the weight kHold c / D^2, D the target's
// distance from the estimate: a profile of rise c at D has slope about
// 2 c / D there, so the refit's point lies about D / kHold from the target.
constexpr double kHold = 100.0;
// Each landing too far from its value holds the element kHarder times
// harder, up to kHoldMost.
constexpr double kHarder = 100.0;
constexpr double kHoldMost = 1.0e10 * kHold;

// A point of the profile: the element's value x, the rise of the fit there
// less c (r), the parameter vector and the result code of the run that
// reached it; boxed when another parameter ended the refit on a default
// bound that no bound record set and that it was not on at the fit's
// optimum (the program's box holds it there, not the model).
struct Profpt {
  double x = 0.0;
  double r = 0.0;
  std::vector<double> theta;
  int inform = 0;
  bool boxed = false;
};

// A point confirms a limit only where its rise is within this fraction of
// the criterion (and within the profile's slope times the tolerance); one
// that is the root to the printed decimals only, within kPrintedRise.
constexpr double kRootRise = 1.0e-3;
constexpr double kPrintedRise = 1.0e-2;

// A refit's result codes whose point is taken as the profile's: the
// optimizer's clean, probable, iteration-limit and precision codes.  Any
// other (an infeasible start, a failed callback) gives no point.
bool usable(int inform) { return inform == 0 || inform == 1 || inform == 4 || inform == 6; }

// One refit: from the parameter vector theta, the fit function minimised
// with the element held at t.  An element that is a parameter is held there
// exactly, by bounds equal to t (clamped to its own bounds) for the run, so
// that the point is the profile's at t; an element of a computed matrix is
// held by the penalty W (x_e - v)^2 added to the fit.  Either way the run's
// minimum is the least fit at the element's value it reaches, so the point
// lies on the profile; W only decides how near v that is.  ok is false when
// the fit has no value at the point reached.
Profpt refit(Vec1<double> X, Vec1<int> IX, const Limitq& q, double t, double v, double W,
             const std::vector<double>& theta, int param, bool& ok) {
  const auto& f = FITARR;
  auto& oc = OBJCEL;
  set_parameters(X, theta);
  double lo = 0.0, hi = 0.0;
  if (param >= 1) {
    lo = X(f.BLOW + param - 1);
    hi = X(f.BUPP + param - 1);
    t = std::clamp(t, lo, std::max(lo, hi));
    X(f.X + param - 1) = t;
    X(f.BLOW + param - 1) = t;
    X(f.BUPP + param - 1) = t;
    v = t;
    W = 0.0;
  }
  oc.CIMODE = 2;
  oc.CIBASE = q.Fstar;
  oc.CITARG = v;
  oc.CIWGT = W;
  fresh_run(X, IX);
  write_list(kMsgUnit, {q.upper ? " Refit for the upper interval on " : " Refit for the lower interval on ",
                        short_label(q.label), " with the element held near ", v});
  q.run(X, IX);
  if (param >= 1) {
    X(f.BLOW + param - 1) = lo;
    X(f.BUPP + param - 1) = hi;
  }
  Profpt p;
  p.inform = FITDRVC.INFORM;
  // The element at the point the run returned: the evaluation there puts
  // it in its matrix (the run's last evaluation may have been a trial point).
  const double F = fit_at(X, IX, ok);
  p.x = X(oc.CIELPOS);
  p.r = F - q.Fstar - q.c;
  p.theta = parameters(X);
  for (int i = 1; i <= f.NPAR && !p.boxed; ++i)
    p.boxed = i != param && on_default_bound(X, i, X(f.X + i - 1)) && !on_default_bound(X, i, X(q.save + i - 1));
  ok = ok && usable(p.inform) && std::isfinite(p.x);
  write_list(kMsgUnit, {" The refit reached ", p.x, " where the fit has risen by ", F - q.Fstar, " code ", p.inform});
  return p;
}

// The bracket of a limit's root on side s (+1 upper, -1 lower): `in` a
// profile point whose rise is below c (the estimate at first), `out`, once
// found, one beyond the root.  Each end keeps the value that the false
// position uses, halved while the other end alone moves (Illinois).
class Bracket {
 public:
  Bracket(Profpt estimate, double s) : in_(std::move(estimate)), s_(s), f_in_(in_.r) {}

  bool closed() const { return closed_; }
  const Profpt& in() const { return in_; }
  const Profpt& out() const { return out_; }
  double width() const { return std::abs(out_.x - in_.x); }

  // Places a profile point at the end it narrows; false when it narrows
  // neither (the element did not move beyond the inside end, or a point
  // above the criterion lies no nearer than the outside end).
  bool take(const Profpt& p) {
    if (!(s_ * (p.x - in_.x) > 0.0)) return false;
    if (closed_ && !(s_ * (out_.x - p.x) > 0.0)) return false;
    if (p.r < 0.0) {
      in_ = p;
      f_in_ = p.r;
      if (last_ == -1) f_out_ *= 0.5;
      last_ = -1;
    } else {
      out_ = p;
      f_out_ = p.r;
      if (last_ == 1) f_in_ *= 0.5;
      last_ = 1;
      closed_ = true;
    }
    return true;
  }

  // A point measured again at an end's value, lower than the end: the end
  // takes it (an outside end that fell below the criterion becomes the
  // inside end, and the bracket opens again).  A point elsewhere is taken
  // as any other.
  void lower_at(const Profpt& p) {
    if (p.x == in_.x) {
      in_ = p;
      f_in_ = p.r;
    } else if (closed_ && p.x == out_.x) {
      if (p.r >= 0.0) {
        out_ = p;
        f_out_ = p.r;
      } else {
        in_ = p;
        f_in_ = p.r;
        closed_ = false;
        last_ = 0;
      }
    } else {
      take(p);
    }
  }

  // The false position between the ends, held off them.
  double false_position() const {
    double t = -f_in_ / (f_out_ - f_in_);
    if (!(t > 0.02 && t < 0.98)) t = 0.5;
    return in_.x + t * (out_.x - in_.x);
  }

  // The root by linear interpolation of the ends' own values.
  double interpolated() const {
    const double d = out_.r - in_.r;
    const double t = d > 0.0 ? -in_.r / d : 0.5;
    return in_.x + std::clamp(t, 0.0, 1.0) * (out_.x - in_.x);
  }

  // Whether v lies strictly inside the bracket (or beyond the inside end
  // while it is open).
  bool inside(double v) const {
    if (!(s_ * (v - in_.x) > 0.0)) return false;
    return !closed_ || s_ * (out_.x - v) > 0.0;
  }

  // The parameters of the end nearer v, to start a refit from.
  const std::vector<double>& nearer(double v) const {
    if (closed_ && std::abs(out_.x - v) < std::abs(in_.x - v)) return out_.theta;
    return in_.theta;
  }

 private:
  Profpt in_, out_;
  double s_;
  double f_in_, f_out_ = 0.0;
  int last_ = 0;
  bool closed_ = false;
};

// The secant through two profile points, or NaN when they do not give one.
double secant(const Profpt& a, const Profpt& b) {
  const double d = b.r - a.r;
  if (!(std::abs(d) > 0.0) || !(std::abs(b.x - a.x) > 0.0)) return std::nan("");
  return b.x - b.r * (b.x - a.x) / d;
}

// The parameter (1-based) whose value the element at WORKSP position e is,
// from the fit's copy list, or 0 (an element of a computed matrix).
int parameter_of(Vec1<int> IX, int e) {
  const int p = IX(1);
  if (p < 1) return 0;
  const int n = IX(p);
  for (int k = 1; k <= n; ++k)
    if (IX(p + 2 * k) == e) return IX(p + 2 * k - 1);
  return 0;
}

// The code of a limit confirmed by a refit that ended with inform: 0 when
// the refit reached a minimum (clean, probable, or at the precision limit,
// where it could not be improved upon), whose rise the check measured; 4
// when it stopped on the iteration limit, its rise then an upper bound of
// the profile's.
int confirmed_code(int inform) { return inform == 4 ? 4 : 0; }

// Half a unit of the last digit an interval row prints of x: four decimals,
// or five significant digits where the figure is large or is printed in E
// form (below 0.001, cirow_in_e_form).
double printed_half_unit(double x) {
  const double a = std::abs(x);
  if (a >= 1.0e4 || (a > 0.0 && a < kCirowSmall)) return 5.0e-5 * std::pow(10.0, std::floor(std::log10(a)));
  return 5.0e-5;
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

void limit_start(Vec1<double> X, const Limitq& q) {
  const auto& f = FITARR;
  for (int i = 1; i <= f.N; ++i) X(f.X + i - 1) = X(q.save + i - 1);
}

int limit_search(Vec1<double> X, Vec1<int> IX, const Limitq& q, int& fail) {
  auto& d = FITDRVC;
  auto& oc = OBJCEL;
  const auto& f = FITARR;
  const int e = oc.CIELPOS;
  const bool upper = q.upper;
  double w = start_weight(q.c);
  oc.CIMODE = 1;
  oc.CIUPPR = upper ? 1 : 0;
  oc.CITARG = q.Fstar + q.c;
  oc.CIWGT = w;
  int r = 0;
  d.INFORM = -1;
  OFFZER(X.from(f.X), f.N);
  fresh_run(X, IX);
  bool reset = false;
  double delta = 0.0;  // (T - F)^2 reached by the last run
  for (;;) {
    if (upper)
      write_list(kMsgUnit, {" Starting optimization to find upper interval on ", std::string(q.label)});
    else
      write_list(kMsgUnit, {" Starting optimization to find lower interval on ", short_label(q.label)});
    q.run(X, IX);
    const double fv = d.FOBJ * oc.FSCALE;
    d.FOBJ = fv;
    delta = (upper ? fv + X(e) : fv - X(e)) / w;
    if (delta > 0.001) {
      w = std::max(100.0, 1000.0 * delta * w);
      oc.CIWGT = w;
      write_list(kMsgUnit, {" Conbas reset to ", w, " restarting"});
    } else {
      if ((d.INFORM != 4 && d.INFORM != 6) || reset) break;
      reset = true;
      jobbase::IDENT(X.from(f.RFAC), f.N);
    }
    if (r >= 5) break;
    r += 1;
  }
  // The final run at the higher weight from where the search ended.  Its
  // point is kept when it lies nearer the target (T - F)^2 than the search's
  // own; the search's result code stands either way.
  const int inform = d.INFORM;
  const std::vector<double> keep = parameters(X);
  const double wp = w * kPolish;
  oc.CIWGT = wp;
  q.run(X, IX);
  const double fp = d.FOBJ * oc.FSCALE;
  const double deltap = (upper ? fp + X(e) : fp - X(e)) / wp;
  if (!(deltap <= delta)) {
    set_parameters(X, keep);
    evaluate(X, IX);
  }
  oc.CIWGT = w;
  d.INFORM = inform;
  fail = inform;
  return r;
}

namespace {

// The check of one limit against the profile: refits with the element held,
// from the estimate (the profile's point of rise 0) out to where the rise
// reaches the criterion on the limit's side.
class Checker {
 public:
  Checker(Vec1<double> X, Vec1<int> IX, const Limitq& q)
      : X_(X), IX_(IX), q_(q), s_(q.upper ? 1.0 : -1.0), param_(parameter_of(IX, OBJCEL.CIELPOS)) {
    est_.x = q.E0;
    est_.r = -q.c;
    est_.theta.assign(X.ptr(q.save), X.ptr(q.save) + FITARR.N);
  }

  // What a bracket's refits came to: the limit and its code (0 or 4
  // confirmed, 6 bracketed, 8 the farthest point below the criterion).
  struct Outcome {
    double limit = 0.0;
    int code = kLimitMissed;
    std::vector<double> theta;  // the parameters of the point nearest it
  };

  const Profpt& estimate() const { return est_; }

  // The tolerance of a limit near x: kLimitAbsTol, or kLimitWidthTol of
  // the limit's distance from the estimate where that is smaller (small
  // units), or kLimitRelTol of the limit where that is larger (large units).
  double tolerance(double x) const {
    return std::max(kLimitRelTol * std::abs(x), std::min(kLimitAbsTol, kLimitWidthTol * std::abs(x - q_.E0)));
  }

  // The refits from the bracket b: the first aimed at t from the
  // parameters `from`, g the profile's slope expected there.
  Outcome polish(Bracket b, double t, std::vector<double> from, double g);

  // The first point between the estimate and the limit (at a quarter, half
  // and three quarters of the way, refitted from the estimate's
  // parameters) whose rise reaches the criterion: a limit not joined to the
  // estimate (a root of a mirror solution).  Such a point is refitted again
  // from itself and from the limit's parameters, and counts only when the
  // lowest of the three still reaches the criterion (a refit that stopped
  // short of its optimum is no crossing).  False when the profile stays
  // below the criterion at all of them.
  bool crossing_before(const Outcome& lim, Profpt& hit);

 private:
  // Whether the profile point p is the root to the tolerance: its rise
  // within slope x tolerance of c, g the profile's slope measured by the
  // refits, and within kRootRise c whatever that slope (a slope measured
  // across a jump of the profile, where a refit stopped short, is no
  // measure).
  bool near_root(const Profpt& p, double g) const {
    return std::abs(p.r) <= std::min(std::abs(g) * tolerance(p.x), kRootRise * q_.c);
  }

  // A refit aimed at t (held about v with the weight W for an element of a
  // computed matrix).
  Profpt at(double t, double v, double W, const std::vector<double>& from, bool& ok) {
    return refit(X_, IX_, q_, t, v, W, from, param_, ok);
  }

  // The refit again from the point p reached (aimed at t, v, W as p was):
  // a refit that stopped short of its own optimum falls.  Returns the lower
  // of the two.
  Profpt again(const Profpt& p, double t, double v, double W) {
    bool ok = false;
    Profpt p2 = at(param_ >= 1 ? p.x : t, v, W, p.theta, ok);
    return ok && !p2.boxed && p2.r < p.r ? p2 : p;
  }

  Vec1<double> X_;
  Vec1<int> IX_;
  const Limitq& q_;
  double s_;
  int param_;
  Profpt est_;
};

Checker::Outcome Checker::polish(Bracket b, double t, std::vector<double> from, double g) {
  const Limitq& q = q_;
  const double s = s_;
  // The last two profile points, for the secant.
  Profpt prev = b.in(), last = b.closed() ? b.out() : b.in();
  int widen = 0, noval = 0;
  Outcome out;
  // The refit aimed at t holds the element with the weight W = hold c / D^2
  // about v = t + g / (2 W), g the profile's slope there: the least of
  // rise(x) + W (x - v)^2 lies where rise'(x) = 2 W (v - x), so at about t.
  double hold = kHold;
  for (int k = 0; k < kLimitRefits; ++k) {
    const double D = std::max(std::abs(t - q.E0), 1e-4 * (1.0 + std::abs(q.E0)));
    const double W = hold * q.c / (D * D);
    if (!std::isfinite(g)) g = 0.0;
    const double v = t + g / (2.0 * W);
    bool good = false;
    Profpt p = at(t, v, W, from, good);
    if (!good || (p.boxed && !(p.r < 0.0))) {
      // No value there: beyond the edge of the model's domain.  Or a rise
      // to the criterion only where another parameter is held on a default
      // bound: the model's profile, free of the program's box, lies lower
      // (a point below the criterion there is below it without the box too,
      // and is kept).  Nearer the inside end, or stop when the refits keep
      // failing.
      if (++noval > 8) break;
      t = b.in().x + 0.5 * (t - b.in().x);
      from = b.nearer(t);
      continue;
    }
    const double width0 = b.closed() ? b.width() : HUGE_VAL;
    bool moved = b.take(p);
    // An element held by the penalty lands within about the square root of
    // the run's precision over W of the value aimed at: a landing farther
    // from it than half the bracket's width asks for a harder hold, so that
    // the next refits land inside the bracket as it narrows.
    if (param_ < 1 && std::abs(p.x - t) > 0.5 * width0) hold = std::min(hold * kHarder, kHoldMost);
    if (!moved && !b.closed()) {
      // Held where it was: a bound or the edge holds the element, and the
      // profile does not reach the criterion on this side.
      if (std::abs(p.x - b.in().x) <= tolerance(p.x) || hold >= 64.0 * kHold) break;
      // Short of the inside end: hold the element harder.
      hold *= 4.0;
      continue;
    }
    if (std::abs(p.x - last.x) > 0.0) {
      prev = last;
      last = p;
    }
    // The slope of the profile between the bracket's ends (or the inside
    // end's predecessor and this point while the bracket is open): a rise
    // within slope x tolerance of c puts the point within the tolerance of
    // the root.  Only refitted points give it: the search's point is not
    // on the profile.
    {
      const Profpt& far = b.closed() ? b.out() : p;
      const Profpt& near = b.closed() ? b.in() : prev;
      const double dx = far.x - near.x;
      if (std::abs(dx) > 0.0 && std::isfinite((far.r - near.r) / dx)) g = (far.r - near.r) / dx;
    }
    if (moved && near_root(p, g)) {
      // The point that confirms the limit is measured again by a refit from
      // itself: one that stopped short of its own optimum falls, and then
      // the lower point takes its place in the bracket and the refits go on.
      const Profpt p2 = again(p, t, v, W);
      if (p2.r < p.r) {
        b.lower_at(p2);
        if (std::abs(last.x - p2.x) <= 0.0) last = p2;
      }
      if (near_root(p2, g)) {
        // The point, moved to the root along the profile's slope there (the
        // secant of the last two points, when they give one on this side),
        // by the tolerance at most.
        const double dl = last.x - prev.x;
        const double gl = std::abs(dl) > 0.0 ? (last.r - prev.r) / dl : 0.0;
        const double slope = std::isfinite(gl) && s * gl > 0.0 ? gl : g;
        const double tol = tolerance(p2.x);
        out.limit = s * slope > 0.0 ? p2.x - std::clamp(p2.r / slope, -tol, tol) : p2.x;
        out.code = confirmed_code(p2.inform);
        out.theta = p2.theta;
        return out;
      }
      p = p2;
    } else if (b.closed() && b.width() <= tolerance(b.in().x)) {
      // Narrowed to the tolerance: the outside end measured again.
      const Profpt o2 = again(b.out(), b.out().x, b.out().x, W);
      if (o2.r < b.out().r) b.lower_at(o2);
      if (b.closed() && b.width() <= tolerance(b.in().x)) {
        out.limit = b.interpolated();
        out.code = confirmed_code(b.out().inform);
        out.theta = b.out().theta;
        return out;
      }
      moved = false;
    }
    // The slope near the root: the secant of the last two points when they
    // give one.
    const double dl = last.x - prev.x;
    if (std::abs(dl) > 0.0 && std::isfinite((last.r - prev.r) / dl)) g = (last.r - prev.r) / dl;
    double next = secant(prev, last);
    if (!b.closed()) {
      // Below the criterion all the way: further out, by the secant when it
      // stays within the distance where a profile rising as the square of
      // the distance from the estimate would reach the criterion (twice to
      // kLimitReach times the distance reached), else to that distance.
      const double rise = b.in().r + q.c;
      const double reach = rise > 0.0 ? std::clamp(std::sqrt(q.c / rise), 2.0, kLimitReach) : kLimitReach;
      const double far_end = q.E0 + reach * (b.in().x - q.E0);
      if (!(std::isfinite(next) && b.inside(next) && s * (far_end - next) >= 0.0)) {
        if (++widen > kLimitWiden) break;
        next = far_end;
      }
    } else if (!(std::isfinite(next) && b.inside(next)) || !moved) {
      // Closed: the secant when it falls inside the bracket, else the false
      // position.
      next = b.false_position();
    }
    t = next;
    from = b.nearer(t);
  }

  if (b.closed()) {
    out.limit = b.interpolated();
    out.code = kLimitImprecise;
    out.theta = b.out().theta;
    return out;
  }
  // Never above the criterion, but the nearest point (measured again from
  // itself) is the root to the printed decimals: the rise there is short of
  // c by less than the profile's slope times half a unit of the limit's last
  // printed digit.
  Profpt near = b.in();
  auto printed = [&](const Profpt& n) {
    return std::abs(n.r) <= std::min(std::abs(g) * printed_half_unit(n.x), kPrintedRise * q.c);
  };
  if (near.x != q.E0 && printed(near)) {
    near = again(near, near.x, near.x, kHold * q.c / std::max(1e-300, (near.x - q.E0) * (near.x - q.E0)));
    if (printed(near)) {
      out.limit = near.x;
      out.code = confirmed_code(near.inform);
      out.theta = near.theta;
      return out;
    }
  }
  // The point nearest the criterion on the limit's side: the farthest the
  // element reached (the estimate itself when no refit left it).
  out.limit = b.in().x;
  out.code = kLimitMissed;
  out.theta = b.in().theta;
  return out;
}

bool Checker::crossing_before(const Outcome& lim, Profpt& hit) {
  constexpr double kWays[] = {0.25, 0.5, 0.75};
  const double limit = lim.limit;
  // A point without a value, or off the segment, says nothing here.
  auto on_segment = [&](const Profpt& p, bool ok) {
    return ok && !p.boxed && s_ * (p.x - q_.E0) > 0.0 && s_ * (limit - p.x) > 0.0;
  };
  for (const double f : kWays) {
    const double t = q_.E0 + f * (limit - q_.E0);
    if (!(s_ * (t - q_.E0) > 0.0)) continue;
    const double D = std::abs(t - q_.E0);
    const double W = kHold * q_.c / (D * D);
    bool ok = false;
    Profpt p = at(t, t, W, est_.theta, ok);
    if (!on_segment(p, ok) || p.r < 0.0) continue;
    p = again(p, t, t, W);
    if (!lim.theta.empty() && p.r >= 0.0) {
      const Profpt p3 = at(t, t, W, lim.theta, ok);
      if (on_segment(p3, ok) && p3.r < p.r) p = p3;
    }
    if (p.r >= 0.0) {
      hit = p;
      return true;
    }
  }
  return false;
}

}  // namespace

double check_limit(Vec1<double> X, Vec1<int> IX, const Limitq& q, int& fail) {
  auto& oc = OBJCEL;
  const int mode0 = oc.CIMODE;
  const double targ0 = oc.CITARG, w0 = oc.CIWGT;
  const double s = q.upper ? 1.0 : -1.0;
  Checker ck(X, IX, q);

  // The search's point: the first refit confirms it, starting from the
  // search's parameters, when it lies on the limit's side; otherwise the
  // refits start beyond the estimate by the search's distance from it or a
  // tenth of the estimate's size, whichever is larger (at most a tenth of
  // max(1, |estimate|), at least that where both are 0).  The search's
  // point, with its element as the fit there puts it.
  bool ok = false;
  const double FL = fit_at(X, IX, ok);
  const double L = X(oc.CIELPOS);
  double step0 = 0.1 * std::max(1.0, std::abs(q.E0));
  if (std::isfinite(L)) {
    const double own = std::max(0.1 * std::abs(q.E0), std::abs(L - q.E0));
    if (own > 0.0) step0 = std::min(step0, own);
  }
  double t = q.E0 + s * step0;
  std::vector<double> from = ck.estimate().theta;
  if (std::isfinite(L) && s * (L - q.E0) > 0.0) {
    t = L;
    from = parameters(X);
  }
  write_list(kMsgUnit, {" The search's limit is ", L, " where the fit has risen by ", FL - q.Fstar, " for ", q.c});

  // The search's point is not on the profile (the penalty trades the fit
  // against the element), so the slope expected at the first refit is that
  // of a profile rising as the square of the distance from the estimate.
  Checker::Outcome res = ck.polish(Bracket(ck.estimate(), s), t, from, 2.0 * q.c / (t - q.E0));
  // A limit must be joined to the estimate: where the profile rises to the
  // criterion between them (the root of a mirror solution, where the fit is
  // unchanged by a change of sign), the refits go again between the
  // estimate and that point.
  constexpr int kJoinRounds = 3;
  bool joined = res.limit == q.E0;
  for (int round = 0; round < kJoinRounds && !joined; ++round) {
    Profpt hit;
    if (!ck.crossing_before(res, hit)) {
      joined = true;
      break;
    }
    write_list(kMsgUnit, {" The profile rises to the criterion at ", hit.x, " between the estimate and ", res.limit});
    Bracket b(ck.estimate(), s);
    b.take(hit);
    res = ck.polish(b, b.false_position(), b.nearer(b.false_position()), (hit.r + q.c) / (hit.x - q.E0));
    joined = res.limit == q.E0;
  }

  oc.CIMODE = mode0;
  oc.CITARG = targ0;
  oc.CIWGT = w0;
  if (!joined) {
    fail = kLimitMissed;
    write_list(kMsgUnit, {" No limit joined to the estimate; the limit failed at ", q.E0});
    return q.E0;
  }
  fail = res.code;
  if (res.code == kLimitMissed)
    write_list(kMsgUnit, {" No point found where the fit has risen by ", q.c, "; the limit failed at ", res.limit});
  else if (res.code == kLimitImprecise)
    write_list(kMsgUnit, {" Limit bracketed, not to the printed decimals, at ", res.limit});
  else
    write_list(kMsgUnit, {" Limit confirmed at ", res.limit});
  return res.limit;
}

Limitres find_limit(Vec1<double> X, Vec1<int> IX, const Limitq& q) {
  Limitres res;
  limit_start(X, q);
  res.count = limit_search(X, IX, q, res.fail);
  res.x = check_limit(X, IX, q, res.fail);
  return res;
}

}  // namespace qv::fit
