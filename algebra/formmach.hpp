// The formula machine: the evaluator CALCMAT with its operand loader UNDEFM,
// the drivers EVFORM (a group formula), EVCOMP (all computed matrices of a
// group) and EVONEC (one computed matrix), and the dump FMDUMP.
//
// Operand codes during an evaluation: 1..26 a matrix letter of the current
// group not yet loaded; -k the formula temporary number k.  A temporary at
// WORKSP position t holds X(t) type (9 full, 8 after DET), X(t+1) rows,
// X(t+2) columns, then the values row by row.  Temporaries are taken at
// MAINPR.WSTOP and released wholesale by the drivers, which restore WSTOP
// after each formula; nothing is allocated and nothing is written during an
// evaluation except the diagnostics of an error.
#pragma once

#include <array>
#include <vector>

#include "runtime/view1.hpp"

namespace qv::algebra {

using runtime::Vec1;

// Most temporaries one evaluation may create.
constexpr int kMaxTemp = 1000;
// Integer scratch of the functions that rank or transpose.
constexpr int kIntScratch = 200000;

// Cells of the formula machine.
struct Fmflag {
  bool TRIAL = false;  // trial evaluation of the compiler: shapes only, risky values skipped
  bool SHAPE = false;  // shape-only evaluation of the main program after the script
  bool INFIT = false;  // computed matrices are being evaluated (lifts the 1x1 check)
  bool ACCNT = false;  // the drivers record the workspace high-water mark
  // The fit evaluates a point of its search (not the job's start values): a
  // value error of a function (value_error) is noted here, the first one
  // with its group, and the evaluation goes on; the fit then gives the point
  // no value.  Set and cleared by the fit's objective for each call.
  bool SOFT = false;
  int SOFTERR = 0;  // the first value error's code while SOFT (0 none)
  int SOFTGRP = 0;  // the group being evaluated then
  int NMODEL = 1;   // block count of a covariance result
  int RESADR = 0;   // result address r0 of the evaluation (values; header at r0-3..r0-1)
  int MTBASE = 0;   // matrix-table base of the current group
  int CMPLET = 0;   // letter of the computed matrix being defined
  int NTEMP = 0;    // temporaries of the current evaluation
  int WSHIGH = 0;   // highest workspace word reached by the current evaluation
  double GROWTH = 1.0;  // trial: how much a partition result may grow at run time
  // The shape passes (trial, shape-only) skip some values; what was skipped,
  // and everything computed from it, holds no values worth checking, so no
  // value error may be raised on it.
  bool OPNOV = false;   // the operand of the function being applied holds no computed values
  bool RESNOV = false;  // the result of the last evaluation holds no computed values
  std::array<bool, kMaxTemp + 1> NOVAL{};  // temporary k holds no computed values
  std::array<bool, 27> NOVALC{};  // shape-only: computed matrix of letter L left without values
  // A partition whose coordinates a shape pass did not compute has a shape
  // that pass cannot know (it takes some partition's); so has everything
  // computed from it.  The order checks wait for the evaluated result.
  bool OPNOSHP = false;   // the function being applied left its result's shape unknown
  bool RESNOSHP = false;  // the result of the last evaluation has a shape the pass could not know
  std::array<bool, kMaxTemp + 1> NOSHP{};  // temporary k has a shape the pass could not know
  std::array<bool, 27> NOSHPC{};  // shape-only: computed matrix of letter L of unknown shape
  // Components side by side: the temporary that the last `|` made when its
  // right-hand component is a column (0 once any other operator or function
  // has been applied since), and whether the last evaluation's result is
  // such a temporary (A | B of columns, not A _ B of rows, nor a function of
  // columns side by side).  The thresholds check reads it.
  int SIDETMP = 0;
  bool RESSIDE = false;
  // The fit's set-up asks whether the data groups' covariance results are
  // symmetric (the fit reads their lower triangles only): while SYMCHK is
  // set, a full result of group g whose element (i, j), i > j, differs from
  // (j, i) notes its first such pair in ASYM[2g-2], ASYM[2g-1] (0: none),
  // when ASYM has room for g.
  bool SYMCHK = false;
  std::vector<int> ASYM;
  std::array<int, kMaxTemp + 1> TMPPOS{};  // workspace position of temporary k
  std::array<int, kIntScratch> ISCR{};     // integer scratch
  int& tmppos(int k) { return TMPPOS[static_cast<std::size_t>(k)]; }
  // Whether the temporary of operand code (<= 0) holds no computed values.
  bool& noval(int code) { return NOVAL[static_cast<std::size_t>(-code)]; }
  // Whether the temporary of operand code (<= 0) has a shape the pass could not know.
  bool& noshape(int code) { return NOSHP[static_cast<std::size_t>(-code)]; }
  // Resets the cells (the scratch arrays need no clearing).
  void reset() {
    TRIAL = SHAPE = INFIT = ACCNT = SOFT = false;
    SOFTERR = SOFTGRP = 0;
    NMODEL = 1;
    RESADR = MTBASE = CMPLET = NTEMP = WSHIGH = 0;
    GROWTH = 1.0;
    OPNOV = RESNOV = false;
    NOVALC.fill(false);
    OPNOSHP = RESNOSHP = false;
    NOSHPC.fill(false);
    SIDETMP = 0;
    RESSIDE = false;
    SYMCHK = false;
    ASYM.clear();
  }
};
inline Fmflag FMFLAG;

// An error of a function on the values it is given (the square root of a
// negative element): while the fit evaluates a point of its search
// (FMFLAG.SOFT) it is noted, the first one with the group being evaluated,
// and the function goes on (its result then holds values that are not
// numbers); anywhere else it is reported and stops the run.
void value_error(int code);

// The inverse of an n x n matrix that has none (a failed factorisation): at
// a point of the search (FMFLAG.SOFT) its n^2 words from B(1) become values
// that are not numbers and error 43 is noted by value_error; true then.
// Anywhere else false: the caller reports the failure and stops the run.
bool soft_no_inverse(Vec1<double> B, int n);

// Evaluates the code list in FMSTAK for the current group MAINPR.IGRP and
// leaves the result at FMFLAG.RESADR (header in the three words before it).
// column: the GRPTAB result column (9 covariance, 30 means and computed
// matrices, 41 weight).  status: 1 success, 2 after a reported error.
void CALCMAT(Vec1<double> X, int column, int& status);

// Loads matrix `letter` of the current group (matrix table at FMFLAG.MTBASE)
// as a new full temporary at WSTOP; returns its operand code -k.
int UNDEFM(Vec1<double> X, int letter);

// Workspace position of the temporary with operand code (<= 0).
int TMPADR(int code);

// Takes a new temporary of rows x cols at WSTOP (workspace checked first);
// returns its operand code -k and its position in t.
int NEWTMP(Vec1<double> X, int rows, int cols, int& t);

// Checks that workspace words up to top may be used as scratch or results.
void WSCHK(int top);

// The group formula of kind 0 (covariance, GRPTAB columns 8/9), 1 (means,
// 29/30) or 9 (weight, 40/41) for the groups first..last.
void EVFORM(Vec1<double> X, int kind, int first, int last, int& status);
// Every computed matrix of the current group in its evaluation order.
void EVCOMP(Vec1<double> X, int ignored, int& status);
// The computed matrix of one letter of the current group.
void EVONEC(Vec1<double> X, int letter, int& status);

// Prints the code list in FMSTAK; with mark non-zero the entry at NOUT
// carries " <- Error here".
void FMDUMP(int mark);
// The 16-character dump name of a code above 30.
const char* FMNAME(int code);

}  // namespace qv::algebra
