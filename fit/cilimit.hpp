// The check of a likelihood-based interval limit before it is reported: the
// fit at the point the limit search left must have risen from its minimum
// by the critical value c.  Where it has not, the limit is polished to the
// root of the profile (the fit minimised with the element held at a value)
// by refits between the estimate and the search's point, or beyond it; where
// no root can be reached the limit is reported as failed (kLimitMissed).
#pragma once

#include <string_view>

#include "runtime/view1.hpp"

namespace qv::fit {

using runtime::Vec1;

// The failure code of a limit whose fit does not reach the criterion (the
// profile stays below it up to a bound or the edge of the model's domain, or
// the refits could not find the crossing).  The optimizer never gives 8.
constexpr int kLimitMissed = 8;

// The rise of the fit at a limit is taken to meet the criterion when
// (rise - c)^2 is at most this, the stopping rule of the limit search.
constexpr double kLimitTol = 0.001;

// The refits aim at a rise within this of c.
constexpr double kLimitRootTol = 1e-5;

// At most this many refits polish one limit.
constexpr int kLimitRefits = 40;

// Doublings of the distance from the estimate while the profile stays below
// the criterion beyond the search's point.
constexpr int kLimitWiden = 4;

// One optimizer run from the parameter vector (the driver's).
using Limitrun = void (*)(Vec1<double> X, Vec1<int> IX);

// What the check of one limit needs: the side, the critical value, the fit
// at the solution, the estimate of the element, the WORKSP position of the
// saved estimates, the label (for unit 7) and the driver's optimizer run.
struct Limitq {
  bool upper = false;
  double c = 0.0;
  double Fstar = 0.0;
  double E0 = 0.0;
  int save = 0;
  std::string_view label;
  Limitrun run = nullptr;
};

// The unscaled fit function at the parameter vector, with the interval
// modes off; ok is false when it has no value there.
double fit_at(Vec1<double> X, Vec1<int> IX, bool& ok);

// Checks the limit that a search left in the parameter vector (its element
// at OBJCEL.CIELPOS) and returns the limit to report; fail is the search's
// code on entry and the reported code on exit: unchanged when the rise there
// meets the criterion, the code of the refit that found the root when the
// limit was polished, kLimitMissed when no root was reached (the limit then
// is the point of the search or of the refits nearest the criterion).  The
// parameter vector is left at some point of the search; the caller restores
// the estimates.  The objective's interval cells are restored on exit.
double check_limit(Vec1<double> X, Vec1<int> IX, const Limitq& q, int& fail);

}  // namespace qv::fit
