// Control and result cells of the objective function, shared by the fit
// driver, the constraint callback and the fit functions.
#pragma once

namespace qv::fit {

struct Objcel {
  // Set by the callers around their calls.
  bool CONMOD = false;  // while the constraint callback evaluates
  bool HESFLG = false;  // while the Hessian is estimated
  // Scale of a run: FFIRST is cleared by the driver before each run and set
  // by the first evaluation, which fixes FSCALE and FSIGN.
  bool FFIRST = false;
  double FSCALE = 1.0;
  double FSIGN = 1.0;
  // Results of one evaluation, reset on entry to it.
  int FMODE = 0;       // -1 when a fit function met a value it cannot use
  int NNONPD = 0;      // groups with trouble in this evaluation
  // Set once the warning on a non-positive-definite expected matrix at the
  // starting values has been written.
  bool NPDWRN = false;
  // WORKSP position of the job's parameter vector x (the optimizer's
  // iterate and, after the fit, the estimates), set by the fit set-up.  The
  // objective never reads it: it evaluates the point it is given.
  int XBASE = 0;
  // Set once the raw-data fit functions have reserved their scratch; cleared
  // by the driver before a run and before the Hessian.
  bool RAWALC = false;
  // Evaluations of the current run that returned MODE -1 (a value the fit
  // functions could not compute); cleared by the driver before a run.
  int NBADFN = 0;
  // Evaluations of the current run, and the number of the last of them that
  // returned MODE -1 (0: none); cleared by the driver with NBADFN.
  long long NEVAL = 0;
  long long LASTBAD = 0;
  // The likelihood-based interval search: search on, target value, weight,
  // side (0 lower, 1 upper) and WORKSP position of the element whose limit
  // is sought.  Set and cleared by the interval search around its runs.
  // CIMODE 2: the refits that check a limit, whose objective is the fit
  // function less CIBASE plus CIWGT (x_e - CITARG)^2.
  int CIMODE = 0;
  double CITARG = 0.0;
  double CIWGT = 0.0;
  double CIBASE = 0.0;
  int CIUPPR = 0;
  int CIELPOS = 0;
  // While the pedigree-statistics file is written: the raw-data fit
  // functions write one line of statistics per record to unit 1.
  bool PEDOUT = false;
  void reset() { *this = Objcel(); }
};
inline Objcel OBJCEL;

// Whether a run of n free parameters ended against the edge of the region
// where the fit function has a value: one of its last 2n + 16 evaluations
// (a gradient by central differences and a line search) had none.  A search
// that presses on a point the model cannot reach (a correlation of 1, equal
// thresholds) stops there, short of where the fit function would lead it.
inline bool ended_at_edge(const Objcel& oc, int n) {
  return oc.LASTBAD > 0 && oc.NEVAL - oc.LASTBAD < 2LL * n + 16;
}

// How often, during the fit of a job, the multivariate normal integration of
// the ordinal fit functions was asked to use a covariance matrix that is not
// positive definite (NPDMVN) and gave less than the requested accuracy
// (ACCMVN), and whether the report's line on records whose correlation
// matrix was not positive definite has been written (NPDNOTE: once a job,
// at the first evaluation that met one).  Cleared at the start of each
// job's fit.
struct Mvncnt {
  int NPDMVN = 0;
  int ACCMVN = 0;
  bool NPDNOTE = false;
  void reset() { *this = Mvncnt(); }
};
inline Mvncnt MVNCNT;

// The evaluation counts that the driver's warnings and its test of the edge
// read, taken when made and put back by restore(): evaluations that are not
// the search's own (the seam's size probes, the check of a claimed minimum)
// leave them as the search left them.
struct KeptCounts {
  long long neval = OBJCEL.NEVAL, lastbad = OBJCEL.LASTBAD;
  int nbadfn = OBJCEL.NBADFN, npdmvn = MVNCNT.NPDMVN, accmvn = MVNCNT.ACCMVN;
  void restore() const {
    OBJCEL.NEVAL = neval;
    OBJCEL.LASTBAD = lastbad;
    OBJCEL.NBADFN = nbadfn;
    MVNCNT.NPDMVN = npdmvn;
    MVNCNT.ACCMVN = accmvn;
  }
};

}  // namespace qv::fit
