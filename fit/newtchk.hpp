// The check of a run that claims a minimum: from the gradient and the
// finite-difference Hessian of the fit function at the estimates (the
// estimate the standard errors use), the decrease that a Newton step
// predicts over the parameters off their bounds, on the null space of the
// active constraints.  Where it is not small, or the Hessian is not positive
// definite there, the search goes on from that point with that Hessian
// (a warm start); where the check still fails, the result code is 6 and the
// driver's warnings say what the check found.  Where the decrease is small
// but the Newton step would still change a printed digit of an estimate (a
// flat direction), the step is taken and kept where the fit does not rise.
#pragma once

#include <span>
#include <vector>

#include "fit/fitcb.hpp"
#include "runtime/view1.hpp"

namespace qv::fit {

using runtime::Vec1;

// Cells of the check, for one pass of the driver.
struct Newtchk {
  // Whether the check fired at some point of the pass (the search went on),
  // and whether the estimates still fail it (or the continued search ended
  // with a result code of its own): the driver then warns.
  bool FIRED = false;
  bool FAILED = false;
  // What the last check that fired found: the predicted decrease of the
  // printed fit function, and whether the Hessian was not positive definite.
  double DECREASE = 0.0;
  bool NOTPD = false;
  // Continued runs of the optimizer, and whether the precision step was kept.
  int RUNS = 0;
  // The continued search ended with a result code of its own (not 0 or 1):
  // the check's finding is that of the point it went on from.
  bool OWNCODE = false;
  bool STEPPED = false;
  void reset_pass() { *this = Newtchk(); }
  void reset() { *this = Newtchk(); }
};
inline Newtchk NEWTCHK;

// A predicted decrease (in the units of the printed fit: chi-squared or
// -2 ln L) above this does not pass.
constexpr double kNewtonDecrease = 1.0e-3;
// Checks (and so Hessians) of one pass at most: the first, and one after
// each continued run.
constexpr int kNewtonChecks = 3;
// In the units where the Hessian has a unit diagonal: an eigenvalue of the
// reduced Hessian below -kNewtonNegative is negative curvature; eigenvalues
// of smaller size count as kNewtonFlat at least (a flat direction whose
// gradient is noise adds little).
constexpr double kNewtonNegative = 1.0e-3;
constexpr double kNewtonFlat = 1.0e-6;

// The optimizer run of the driver (its seam), from the parameter vector
// under the option lines sent last.
using Optrun = void (*)(Vec1<double> X, Vec1<int> IX);

// The verdict at a point: whether the Hessian could be estimated, whether
// the reduced Hessian is positive definite, the predicted decrease of the
// printed fit, and the Newton step (N words, 0 on the parameters held).
struct Newtvrd {
  bool ESTIMATED = false;
  bool NOTPD = false;
  double DECREASE = 0.0;
  std::vector<double> STEP;
  bool CURVED = false;  // nonlinear constraints are active (the step is along their tangent)
  // What the verdict was formed from: the gradient of F/2, the free flags,
  // the active constraints' rows (M rows of N, row-major).
  std::vector<double> G;
  std::vector<int> FREE;
  std::vector<double> JAC;
  int M = 0;
};

// Units of the last printed digit that a step must move an estimate by, for
// the precision path to take it.
constexpr double kPrintedUnits = 1.5;

// Steps of the precision path at most (each with the gradient taken again at
// the new point, the Hessian kept).
constexpr int kPrecisionSteps = 4;

// The verdict at the estimates FITARR.X, with the ISTATE, CNLJAC of the run
// that ended there; H (N x N, column-major) receives the Hessian of F/2.
Newtvrd newton_verdict(Vec1<double> X, Vec1<int> IX, const Fitobj& fitfun, std::vector<double>& H);

// The reduced Newton step and its predicted decrease, from the gradient g
// and Hessian h (N x N, column-major) of F/2, the free flags (N, 1 for a
// parameter off its bounds), and the
// active constraints' rows (m rows of N, row-major in jac): the part of the
// verdict that needs no evaluation.
Newtvrd newton_step(std::span<const double> g, std::span<const double> h, std::span<const int> freev,
                    std::span<const double> jac, int m);

// Whether a printed estimate would change between a and b by kPrintedUnits
// units of its last printed digit at least: the job's decimals (NDecimals),
// or as the matrix printer prints such a value alone, four decimals from
// 0.001 to 9999.9999, else five significant digits.
bool printed_differs(double a, double b);

// The check after the driver's run (FITDRVC's result code and objective,
// the point at FITARR.X): runs nothing unless the run claims a minimum
// (code 0 or 1) and did not end at the edge of the fit function's domain.
// run is the driver's optimizer run.
void newton_check(Vec1<double> X, Vec1<int> IX, bool edge, const Fitobj& fitfun, Optrun run);

}  // namespace qv::fit
