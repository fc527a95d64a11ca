// One limit of a likelihood-based interval: the penalty search from the
// fit's optimum, then the check of the limit it leaves against the profile
// (the fit minimised with the element held at a value).  Every limit is
// confirmed by refits with the element held and polished to the profile's
// root to the printed decimals; where the profile does not reach the
// criterion on that side (a bound, the edge of the model's domain, a flat
// profile) the limit is reported failed (kLimitMissed).
#pragma once

#include <string_view>

#include "runtime/view1.hpp"

namespace qv::fit {

using runtime::Vec1;

// The failure code of a limit whose profile does not reach the criterion
// (it stays below it up to a bound or the edge of the model's domain, or is
// flat, or the refits could not find the crossing).  The optimizer never
// gives 8.
constexpr int kLimitMissed = 8;

// The code of a limit whose root the refits bracketed but could not narrow
// to the printed decimals (the profile's values too noisy there): a
// precision problem, as the optimizer's code 6.
constexpr int kLimitImprecise = 6;

// A limit is polished until it lies within this of the profile's root, or
// within kLimitRelTol of it relative to its size where that is larger: the
// figures are printed with 4 decimals, and a fit's value is known to about
// 1e-9 of itself, so a figure of more than 9 significant digits is right to
// about 1e-9 of its size.
constexpr double kLimitAbsTol = 1e-6;
constexpr double kLimitRelTol = 1e-9;
// In small units the absolute tolerance gives way to this fraction of the
// limit's distance from the estimate (a limit of 0.000563 from an estimate
// of 0.000728 is known to 1.6e-9), so that a limit printed in E form keeps
// its digits.
constexpr double kLimitWidthTol = 1e-5;

// At most this many refits polish one limit.
constexpr int kLimitRefits = 40;

// Steps further out while the profile stays below the criterion beyond the
// last point: each to where a profile rising as the square of the distance
// from the estimate would reach the criterion, at least twice and at most
// kLimitReach times the distance reached.
constexpr int kLimitWiden = 4;
constexpr double kLimitReach = 10.0;

// One optimizer run from the parameter vector (the driver's).
using Limitrun = void (*)(Vec1<double> X, Vec1<int> IX);

// What one limit needs: the side, the critical value, the fit at the
// solution, the estimate of the element, the WORKSP position of the saved
// estimates, the label (for unit 7) and the driver's optimizer run.
struct Limitq {
  bool upper = false;
  double c = 0.0;
  double Fstar = 0.0;
  double E0 = 0.0;
  int save = 0;
  std::string_view label;
  Limitrun run = nullptr;
};

// A limit as reported: its value, failure code and restart count.
struct Limitres {
  double x = 0.0;
  int fail = 0;
  int count = 0;
};

// The unscaled fit function at the parameter vector, with the interval
// modes off; ok is false when it has no value there.
double fit_at(Vec1<double> X, Vec1<int> IX, bool& ok);

// Puts back the point every limit starts from: the estimates saved at
// q.save.  (The search and each refit start their runs with the Hessian
// factor the identity, no multipliers, the run's counters cleared and the
// objective's scale fixed by its value at their start.)
void limit_start(Vec1<double> X, const Limitq& q);

// The penalty search of one limit from the parameter vector (the element
// at OBJCEL.CIELPOS, the target in OBJCEL.CITARG): runs of the optimizer,
// the weight raised while the target is missed, at most six runs and one
// reset of the Hessian factor, then one run at a thousand times the final
// weight.  Leaves its point in the parameter vector; returns the restart
// count and sets fail to the search's result code.
int limit_search(Vec1<double> X, Vec1<int> IX, const Limitq& q, int& fail);

// Checks the limit that a search left in the parameter vector and returns
// the limit to report: the root of the profile's rise = c within the
// tolerance above, with code 0 (4 when the refit that confirmed it stopped
// on the iteration limit), measured by a refit that a second refit from its
// own point does not lower, or kLimitImprecise when the refits bracketed the
// root but could not narrow it to the tolerance, or
// the point nearest the criterion with kLimitMissed when the profile does
// not reach it on that side.  The limit is joined to the estimate: where
// the profile reaches the criterion between them (a mirror solution's
// root), the root is sought between the estimate and that point, and a
// limit that stays unjoined fails with kLimitMissed at the estimate.  fail is the search's code on entry.  The
// parameter vector is left at some point of the refits; the objective's
// interval cells are restored on exit.
double check_limit(Vec1<double> X, Vec1<int> IX, const Limitq& q, int& fail);

// One limit from the fit's optimum, whatever was searched before it:
// limit_start, limit_search and check_limit.
Limitres find_limit(Vec1<double> X, Vec1<int> IX, const Limitq& q);

}  // namespace qv::fit
