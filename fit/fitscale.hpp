// The seam between the fit and the optimizer.  Every run of NLSQP (the main
// fit and its Try Hard restarts, each interval limit's search and the refits
// that check it) goes through nlsqp_run.  Before the run it takes each
// parameter's size from the problem itself, at the run's start point: the
// objective's curvature along the parameter, D_i = 1 / sqrt(|d2F/dx_i2|)
// from a second difference (the diagonal scaling of least-squares solvers).
// Where every size is ordinary and the job has no nonlinear constraint the
// optimizer runs on the parameters as they are, as it always did; otherwise
// (data in large or small units, a covariance started at 0.01 beside
// variances of 1e10, a constraint group) it runs on y = x / D from its first
// step: bounds, the linear constraints' columns, the start
// point and, on a warm start, the Hessian factor are put on that scale, and
// the point, gradient, Jacobian, multipliers and Hessian factor are put back
// in the parameters' own units after the run.  So the optimizer's difference
// intervals and its stopping test work on the scale of the problem, not of
// its units.  The sizes follow the search: a scaled run whose accepted point
// moves far from where its sizes were taken stops there, and the search goes
// on from that point on sizes taken there.
#pragma once

#include <vector>

#include "runtime/view1.hpp"

namespace qv::fit {

using runtime::Vec1;

// Cells of the seam.
struct Fitscl {
  // Run (sized before it, never in the objective's path): each parameter's
  // size D, the scaled iterate Y (during the probes, the start point), the
  // scaled bounds BL and BU, the scaled linear-constraint matrix AS, and the
  // point in the parameters' own units handed to the objective (XS).
  std::vector<double> D, Y, BL, BU, AS, XS;
  // Run: each nonlinear constraint's weight W (the scaled run sees c_j /
  // W_j), and the constraint values of a probe (CP, CQ).
  std::vector<double> W, CP, CQ;
  // Run: whether the last run went on scaled parameters, whether its sizes
  // were measured (the start point had a value), and the evaluations the
  // sizes cost.
  bool SCALED = false;
  // Run: the factor of the run's own objective scale (the optimizer sees
  // the objective's value times R; 1 where the run keeps the scale that the
  // fit's first evaluation fixed).
  double R = 1.0;
  bool MEASURED = false;
  int PROBES = 0;
  // Run: the scaled point where the sizes in use were taken (Y0), whether
  // the scaled objective watches the points the optimizer accepts for a
  // move away from it (WATCH), whether the last run was stopped for such a
  // move (MOVED), and how many times the sizes were taken again during the
  // seam's run (RESIZES).
  std::vector<double> Y0;
  bool WATCH = false;
  bool MOVED = false;
  int RESIZES = 0;
  void reset() { *this = Fitscl(); }
};
inline Fitscl FITSCL;

// The band of ordinary sizes: where every measured size lies in it, the
// optimizer runs on the parameters as they are (D = 1).  The objective the
// optimizer sees is divided by its value at the fit's start, so that a
// parameter's size is about its own magnitude whatever the number of cases:
// over the test scripts of ordinary units the sizes lie between 1e-2 and 1e2.
constexpr double kOrdinaryLow = 1.0e-3;
constexpr double kOrdinaryHigh = 1.0e3;

// A run rescales its objective when the scale fixed at the fit's first
// evaluation is more than kScaleFall times max(1, |F|) at the run's start.
constexpr double kScaleFall = 100.0;

// The probes of a size: the first step is kProbeStep times the parameter's
// magnitude (kProbeStep itself at 0); a second difference below kProbeNoise
// (1 + |F|) is rounding, and the step grows: to the length at which the
// second difference measured would be kProbeAim (1 + |F|), at least twice and
// at most kProbeGrowth times longer (kProbeGrowth where it was 0), for as
// long as the bounds and the domain let it grow, at most kProbeLimit steps.
// A step with no value on either side among the first kProbeTries shrinks
// instead.
constexpr double kProbeStep = 1.0e-3;
constexpr double kProbeNoise = 1.0e-8;
constexpr double kProbeAim = 1.0e-6;
constexpr double kProbeGrowth = 1.0e4;
constexpr int kProbeTries = 6;
constexpr int kProbeLimit = 40;

// The sizes follow the search.  A parameter's curvature may depend on its
// own value (a variance's goes as 1/V^2), so sizes taken at a start far from
// the optimum do not suit it.  When a point the optimizer accepts has a
// parameter below 1/kResizeFactor of its magnitude where the sizes were
// taken (that magnitude at least kResizeFloor sizes), or moved by more than
// kResizeFactor sizes, the run stops at that point, the sizes are taken
// there and the search goes on from it: at most kResizeLimit times in one
// run of the seam.
constexpr double kResizeFactor = 100.0;
constexpr double kResizeFloor = 0.01;
constexpr int kResizeLimit = 10;

// The step of the probes of a constraint's weight, on the scaled parameters:
// kWeightStep max(1, |y_i|).
constexpr double kWeightStep = 1.0e-4;

// One run of the optimizer from the parameter vector under the option lines
// sent last (the seam).  It states whether the run follows the edge of the
// fit function's domain (contingency tables and ordinal records), takes the
// sizes, and runs NLSQP on the parameters or on the scaled parameters.
// Leaves FITDRVC's result code, objective and major iterations, and the
// point, gradient, Jacobian, multipliers and Hessian factor in the
// parameters' units in the workspace.  Contract: outside the seam the Hessian
// factor RFAC is always in the parameters' own units, so that a caller may
// put the Cholesky factor of a Hessian there and ask for a warm start.
void nlsqp_run(Vec1<double> X, Vec1<int> IX);

// Each parameter's size at the parameter vector, into FITSCL.D (FITSCL's run
// vectors sized): the curvature sizes; for a parameter whose curvature stays
// below what the steps inside its bounds resolve, the least size those steps
// allow; for one that never changed the objective, its magnitude (1 at 0).
// The run's own objective scale FITSCL.R is taken at the point too, and the
// sizes on it.  Returns whether every measured size lies in the ordinary
// band (also when the start point has no value and nothing could be
// measured).  The objective's counts of evaluations and of points without a
// value are left as they were.
bool SCLSIZ(Vec1<double> X, Vec1<int> IX);

}  // namespace qv::fit
