// The check of a run that claims a minimum, on the fit function's own
// precision.  First the noise of the fit function at the estimates is
// measured (differences of a few values along a line); then each free
// parameter's gradient and curvature by differences at a step of its own
// curvature's size, long enough for that noise, one-sided where a side has
// no value or lies past a bound; the optimizer's flattest direction is
// checked by differences too.  Where that screen leaves a doubt (a
// decrease that is not clearly within its uncertainty, a curvature that is
// not clearly positive, a run that met points without a value or ended
// short, active nonlinear constraints, a Newton step that would change a
// printed digit), the whole Hessian is taken on the same steps and the
// verdict is the Newton step's: its predicted decrease judged against its
// own uncertainty, and the curvature on the free directions (bounds and
// active constraints).  Where the verdict fails, the search goes on from
// that point with that Hessian (a warm start); where it still fails, the
// result code is 6 and the driver's warnings say what the check found.  A
// point that cannot be checked does not keep code 0 or 1.  Where the
// decrease is small but the Newton step would still change a printed digit
// of an estimate (a flat direction), the step is taken and kept where it
// lowers the fit and the active constraints still hold.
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
  // The last verdict found negative curvature (a saddle point), not only a
  // Hessian that is not positive definite; its smallest eigenvalue where
  // the Hessian's diagonal is 1.
  bool NEGATIVE = false;
  double LAMMIN = 0.0;
  // The point could not be checked (no value on either side of a
  // parameter, or at the estimates): the result code is 6.
  bool UNCHECKED = false;
  // The search stopped at the edge of the region where the fit function
  // has a value (a fit that follows that edge: tables, ordinal records),
  // where the fit function still falls towards it: its least value lies on
  // the edge, which the search cannot pass.  The result code stays; the
  // report says so.
  bool ATEDGE = false;
  // The run met points without a value and the check passed where the
  // fit function is nearly flat along a direction (the reduced Hessian's
  // least eigenvalue below kFlatCurvature): the check cannot tell that
  // point from a minimum, and a code 0 becomes 1 without CODE GREEN.
  bool UNSEEN = false;
  // The threshold the decrease was judged against: kNewtonDecrease, or
  // three times the decrease's own uncertainty where that is larger.
  double THRESHOLD = 0.0;
  // A point near the estimates was found lower by DROP (F) than the
  // estimates: the search went on from there.
  bool LOWER = false;
  double DROP = 0.0;
  // The whole Hessian was taken (the screen left a doubt), and the
  // evaluations the checks of the pass cost.
  bool HESSIAN = false;
  long long EVALS = 0;
  // The check runs (on).  Only the benchmarks switch it off, to time the
  // same fit without it; a pass keeps the switch as it finds it.
  bool ON = true;
  void reset_pass() {
    const bool on = ON;
    *this = Newtchk();
    ON = on;
  }
  void reset() { *this = Newtchk(); }
};
inline Newtchk NEWTCHK;

// A predicted decrease (in the units of the printed fit: chi-squared or
// -2 ln L) above this, and above three times its own uncertainty, does not
// pass.
constexpr double kNewtonDecrease = 1.0e-3;
// The screen passes a point without the whole Hessian only where the
// decrease it measures, less its uncertainty, is below this (a margin for
// the parameters' correlations, which the screen does not see).
constexpr double kScreenDecrease = 1.0e-5;
// Checks (and so Hessians) of one pass at most: the first, and one after
// each continued run.
constexpr int kNewtonChecks = 3;
// In the units where the Hessian has a unit diagonal: an eigenvalue of the
// reduced Hessian below -kNewtonNegative is negative curvature; eigenvalues
// of smaller size count as kNewtonFlat at least (a flat direction whose
// gradient is noise adds little).
constexpr double kNewtonNegative = 1.0e-3;
constexpr double kNewtonFlat = 1.0e-6;

// The difference steps, in the units where a parameter's curvature (of F/2)
// is 1: at least kCurvatureStep, and long enough that the noise e of the
// fit function moves a second difference by little (kNoiseSteps sqrt(e)),
// at most kLongestStep.
constexpr double kNoiseSteps = 100.0;
constexpr double kLongestStep = 0.1;

// Where the reduced Hessian's least eigenvalue (diagonal 1) is below
// kFlatCurvature, the fit function is measured along its direction out to
// where the quadratic model rises by kFlatRise (F/2).
constexpr double kFlatCurvature = 1.0e-2;
constexpr double kFlatRise = 1.0e-2;

// The noise of the fit function at a point, by the differences of values
// at m + 1 equally spaced points along a line (f, m + 1 values in order):
// the scaled root mean square of the k-th differences where three orders in
// a row agree to a factor of 4 and the k-th differences change sign.
// Returns the noise (0 where every value is the same); where no order
// settles, the smallest of the orders' figures (an upper bound).
double noise_from_line(std::span<const double> f);

// The optimizer run of the driver (its seam), from the parameter vector
// under the option lines sent last.
using Optrun = void (*)(Vec1<double> X, Vec1<int> IX);

// The verdict at a point: whether the Hessian could be estimated, whether
// the reduced Hessian is positive definite, the predicted decrease of the
// printed fit, and the Newton step (N words, 0 on the parameters held).
struct Newtvrd {
  bool ESTIMATED = false;
  bool NOTPD = false;
  double LAMMIN = 0.0;  // the reduced Hessian's smallest eigenvalue (diagonal 1)
  std::vector<double> FLAT;  // its eigenvector in the parameters' units (N words)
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

// The reduced Newton step and its predicted decrease, from the gradient g
// and Hessian h (N x N, column-major) of F/2, the free flags (N, 1 for a
// parameter off its bounds), and the
// active constraints' rows (m rows of N, row-major in jac): the part of the
// verdict that needs no evaluation.
// negative: the eigenvalue below -negative that counts as negative curvature.
Newtvrd newton_step(std::span<const double> g, std::span<const double> h, std::span<const int> freev,
                    std::span<const double> jac, int m, double negative = kNewtonNegative);

// The least eigenvalue of the 2 x 2 part of a Hessian in two parameters of
// curvatures ci and cj and cross second difference hij, in newton_step's
// units (each diagonal element made +-1).  The reduced Hessian's least
// eigenvalue (no active constraints, both parameters free) is at most this.
double pair_least_eigenvalue(double ci, double cj, double hij);

// Whether a printed estimate would change between a and b by kPrintedUnits
// units of its last printed digit at least: the job's decimals (NDecimals),
// or as the matrix printer prints such a value alone, four decimals from
// 0.001 to 9999.9999, else five significant digits.
bool printed_differs(double a, double b);

// The unit of the last printed digit of an estimate printed as a or b (the
// larger's, as printed_differs reads it); 0 where neither is printed with
// digits (0, or not a number).
double printed_unit(double a, double b);

// The polish of a fit whose records are integrated (see newtchk.cpp): Newton
// steps at most, the share of a printed unit below which a step is not
// taken (the estimates are settled), the share below which a step taken is
// the last, and the step of its forward differences in the units where a
// parameter's curvature is 1 (short against the error of the curvature
// that corrects them).
constexpr int kPolishSteps = 4;
constexpr double kPolishUnits = 0.05;
constexpr double kPolishSettled = 1.0;
constexpr double kPolishStep = 0.015;

// The check after the driver's run (FITDRVC's result code and objective,
// the point at FITARR.X): runs nothing unless the run claims a minimum
// (code 0 or 1).  edge: the run ended against the edge of the fit
// function's domain.  run is the driver's optimizer run.
void newton_check(Vec1<double> X, Vec1<int> IX, bool edge, const Fitobj& fitfun, Optrun run);

}  // namespace qv::fit
