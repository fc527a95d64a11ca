// The set-up of a fit: counting the free parameters and the observed
// statistics, and laying out the optimizer's argument block FITARR in the two
// workspaces with the start values, the default bounds, the bounds of the
// constraint rows and the user's bound records.
//
// A fit runs FITCNT, then the specification listing, then FITLAY, then the
// fit driver with the arrays FITARR names.
#pragma once

#include <vector>

#include "jobbase/numplaces.hpp"
#include "jobbase/workspace.hpp"
#include "runtime/view1.hpp"

namespace qv::fit {

using runtime::Vec1;

// Counts and positions of one fit (job-wide, set by FITCNT and FITLAY).
struct Fitarr {
  // Counts.
  int NPAR = 0;    // distinct free parameters (may be 0)
  int N = 1;       // the optimizer's variables: NPAR, or 1 when NPAR is 0
  bool FREEP = false;  // free-parameter flag: NPAR > 0
  int NCLIN = 0;   // general linear constraints: the thresholds' order rows (throrder.hpp)
  int NNLCON = 0;  // nonlinear constraints: the values of the constraint groups
  int NCTOTL = 0;  // rows of the bound vectors: N + NCLIN + NNLCON
  int LDA = 1;     // leading dimension of ALIN: max(1, NCLIN)
  int LDJAC = 1;   // leading dimension of CNLJAC: max(1, NNLCON)
  int LDRFAC = 1;  // leading dimension of RFAC: N
  int NIW = 0;     // length of the optimizer's integer work array
  int NW = 0;      // length of the optimizer's real work array
  // WORKSP positions of the real arrays, in layout order.
  int ALIN = 0, BLOW = 0, BUPP = 0, CNLVAL = 0, CNLJAC = 0, XMULT = 0, GOBJ = 0, RFAC = 0;
  int W = 0;       // the optimizer's real work array
  int X = 0;       // the parameter vector (also OBJCEL.XBASE)
  // IWORKS positions of the integer arrays.
  int ISTATE = 0;  // NCTOTL words
  int IW = 0;      // NIW words
  void reset() { *this = Fitarr(); }
};
inline Fitarr FITARR;

// Bound of the start values moved away from zero, and the value they are
// moved to: the single-precision 0.01, widened.
constexpr double kStartMin = static_cast<double>(0.01f);
// Default bounds of a parameter and the open side of a ">" or "<" row (the
// single-precision 1e20, widened).
constexpr double kParBound = 10000.0;
constexpr double kConBound = static_cast<double>(1.0e20f);
// The optimizer's infinite bound size (the fit's option line): a bound at or
// beyond it counts as absent.
constexpr double kInfiniteBound = 1.0e15;

// Start value of a parameter from its matrix element's value: a value
// strictly inside (-0.01, 0.01) becomes +0.01 whatever its sign, so that no
// parameter starts at (or next to) zero.
double start_value(double v);

// Counts the job: VLSUMM (parameter list, statistics, case-vector summaries;
// NS is the first free label slot), the statistics total NSTAT plus the DF
// adjustment, NPAR, N and the free-parameter flag.
void FITCNT(Vec1<double> X, Vec1<int> IX, jobbase::Labtab& LABTAB, int NS);

// Lays out FITARR from WSTOP and IWSTOP (both checked and advanced), fills
// the start values and the bounds, sets OBJCEL.XBASE and arms the constraint
// callback's first call.  A free parameter that the parameter list lacks is
// error 136.
void FITLAY(Vec1<double> X, Vec1<int> IX);

// Cells of the default-bound warnings (job): each free parameter's start
// value as the set-up took it (before the optimizer moves it onto a bound),
// so that the warning on an estimate and the one on its start value advise
// the same Bound statement.
struct Fitbnd {
  std::vector<double> START;
  // Each free parameter's mark (1) when a bound record of some group names
  // it, so that the warnings never walk the records per parameter.
  std::vector<char> NAMED;
  void reset() { *this = Fitbnd(); }
};
inline Fitbnd FITBND;

// Each free parameter's index in the job's parameter list by its
// specification number (set by FITLAY): every per-element lookup of the
// set-up, the order rows and the standard errors takes constant time,
// whatever the number of parameters.
// An element that carries a parameter: group, letter (1..26), row, column
// (all 0: none).
struct ParElement {
  int g = 0, L = 0, i = 0, j = 0;
};
struct Fitpar {
  jobbase::NumberPlaces PLACE;
  // The first and the last element of each parameter (indexed from 0), in
  // the order the start values are taken; walked once, when a warning
  // first names an element.
  bool WALKED = false;
  std::vector<ParElement> FIRST, LAST;
  void reset() { *this = Fitpar(); }
};
inline Fitpar FITPAR;

// Warns of each free parameter that ends the search at a default bound
// (-10000 or +10000) that no bound record set: the parameter, its element
// and how to come clear of the bound (rescaled data, or a Bound statement).
// FITLAY warns likewise of start values outside the default bounds.
// Returns the number of such parameters.
int BNDWRN(Vec1<double> X);

// Whether the value v of free parameter i (1-based) lies on a default bound
// that no bound record set, as BNDWRN tests it: held by the program's box
// rather than by the model.
bool on_default_bound(Vec1<double> X, int i, double v);

// Index 1..NPAR of parameter s in the job's parameter list; 0 when the
// list does not hold s.  Valid from FITLAY on (FITPAR).
int parameter_index(double s);

// Sets the places of the npar parameters listed at WORKSP address parlst
// (FITPAR, anew: the elements' walk of par_element too); FITLAY's first
// step, and the way to give parameter_index a list of one's own.
void set_parameter_places(Vec1<double> X, int parlst, int npar);

// The element of free parameter s in the order the start values are taken
// (group, letter, stored element): the first one, or the last one (whose
// value gave the start value); all 0 when no element carries s.  Valid
// from FITLAY on.
ParElement par_element(Vec1<double> X, double s, bool last);

// Real work-array length NW for n variables, nclin linear and nnlcon
// nonlinear constraints (in 64 bits: it passes the integers for large n).
long long fit_nw(long long n, long long nclin, long long nnlcon);

}  // namespace qv::fit
