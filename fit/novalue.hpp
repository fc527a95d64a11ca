// Points where the fit function has no value: why each group had none at
// the last evaluation, and what the report says about it at the estimates.
//
// A fit function that meets a point it cannot give a value at (thresholds
// out of order, an expected matrix that is not positive definite, a model
// variance that is not positive, a record at its floor) puts a stand-in in
// its place so that the search can go on, and returns MODE -1.  The stand-in
// is no fit: when the estimates themselves are such a point, the report
// says why and prints no figure for the fit.
#pragma once

#include <vector>

namespace qv::fit {

// Why a group had no value.
enum class NoValue {
  None = 0,
  Unordered,  // the thresholds of a variable are out of order
  NotPosDef,  // the expected covariance matrix is not positive definite
  Variance,   // an expected variance is not positive
  Empty,      // a variable's thresholds meet around a category that has records
  Other,      // a penalty or floor stands in for the value
  Algebra,    // a function of the algebra met values it cannot take (var: its error code)
};

struct Novcel {
  // Job: set by the driver while it evaluates the job's start values, where
  // a variance that is not positive stays an error of the script (232).
  bool START = false;
  // Evaluation: per group (index g - 1) why it had no value and the variable
  // concerned (0: none named; a contingency table's thresholds -1 its rows,
  // -2 its columns), and how many groups had none.  Sized for the job's
  // groups by the driver.
  std::vector<NoValue> WHY;
  std::vector<int> VAR;
  int COUNT = 0;
  // Makes room for NG groups (at a job's start, never while it evaluates).
  void reset_job(int NG);
  // Forgets the last evaluation's notes (at the start of each one).
  void clear();
  void reset() { *this = Novcel(); }
};
inline Novcel NOVCEL;

// Notes that group g has no value at this evaluation, for the reason why
// (var the variable concerned, or 0).  The first reason noted for a group
// stands; a group beyond the room made for the job is counted only.
void note_no_value(int g, NoValue why, int var);

// Why group g had no value at the last evaluation (None when it had one).
NoValue no_value_of(int g);

// How far a record of J members may lie from a model's expected values at
// the starting values: the point q where a chi-squared variable of J degrees
// of freedom has upper probability 1e-32.  A record whose Mahalanobis
// distance q = d' E^-1 d from every component's expected values lies beyond
// it is the STRANGE table and error 97 there.  The measure does not depend
// on the units of the variables (a density floor would).  Each call works
// the point out afresh (a search in the upper tail's logarithm): the fit
// functions table it by J.
double far_record_point(int J);

// The warning at the estimates when the fit function has no value there:
// under the warning heading, why, group by group, and that no fit figure is
// printed.
void no_value_warning(int NG);

}  // namespace qv::fit
