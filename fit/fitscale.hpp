// The search in scaled parameters: when the optimizer's run ends where the
// gradient, measured against each parameter's size, is not small (data in
// large units make variances of 1e8 whose derivatives are already below the
// optimizer's tolerance at the start), SCLFIT continues the search on the
// parameters divided by their typical size, so that the same model in other
// units takes the same path.
#pragma once

#include <vector>

#include "runtime/view1.hpp"

namespace qv::fit {

using runtime::Vec1;

// Cells of the scaled search.
struct Fitscl {
  // Run of the scaled optimizer (sized before it, never in the objective's
  // path): each parameter's typical size, the scaled iterate and bounds, and
  // the point in the parameters' own units handed to the objective.
  std::vector<double> D, Y, BL, BU, XS;
  // The linear rows in the scaled variables: ALIN's columns times D.
  std::vector<double> A;
  // Job (one pass of the driver): the measure at the end of the search
  // (largest |g_i| max(1, |x_i|) over the free parameters, in units of
  // 1 + |F|), the runs of the scaled search, and whether the search still
  // ended where the measure is not small.
  double MEASURE = 0.0;
  int RUNS = 0;
  bool SHORT = false;
  void reset_pass() {
    MEASURE = 0.0;
    RUNS = 0;
    SHORT = false;
  }
  void reset() { *this = Fitscl(); }
};
inline Fitscl FITSCL;

// Largest gradient measured against each parameter's size that still counts
// as small, in units of 1 + |F| (F the scaled objective the optimizer sees).
constexpr double kScaledGradTol = 1.0e-5;
// Runs of the scaled search at most (each from where the last one ended,
// with the sizes taken again there).
constexpr int kScaledRuns = 4;

// The measure of the gradient at the end of the optimizer's run (FITDRVC's
// objective value, the gradient, Jacobian, multipliers and states that NLSQP
// left): the largest |r_i| max(1, |x_i|) over the parameters off their
// bounds, r the gradient of the Lagrangian, divided by 1 + |F|.
double SCLMEA(Vec1<double> X, Vec1<int> IX);

// After the optimizer's run of the driver (result code in FITDRVC): when the
// run claims a minimum (code 0 or 1), did not end against the edge of the
// region where the fit function has a value (edge), and the measure is above
// kScaledGradTol (or the root of a looser optimality tolerance of the job),
// the search continues on the scaled parameters, at most kScaledRuns runs;
// FITDRVC then holds the last run's result code, objective and major
// iterations (added), X the point.  When a run that claims a minimum still
// ends where the measure is not small, FITSCL.SHORT is set and the result
// code becomes 6 (the point could not be improved upon and is not a minimum).
void SCLFIT(Vec1<double> X, Vec1<int> IX, bool edge);

}  // namespace qv::fit
