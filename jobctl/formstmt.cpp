#include "jobctl/formstmt.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "algebra/formcomp.hpp"
#include "algebra/formmach.hpp"
#include "algebra/ftoken.hpp"
#include "jobbase/htmlrep.hpp"
#include "jobbase/errmsg.hpp"
#include "jobbase/lexer.hpp"
#include "jobbase/areas.hpp"
#include "jobctl/matdecl.hpp"
#include "jobbase/matutil.hpp"
#include "jobbase/rdline.hpp"
#include "jobbase/stmtaux.hpp"
#include "jobbase/tabnames.hpp"
#include "jobbase/workspace.hpp"
#include "runtime/units.hpp"

namespace qv::jobctl {

using namespace jobbase;
using namespace jobbase::stmt;
using runtime::kStdout;
using runtime::write_list;

namespace {


// The storage pointer of formula statements: RDPTR while a job is read; in
// multiple-fit mode, where a group must have been chosen with "#G", past
// everything the continued job has stored (the end of the stored model and
// RDPTR, which an IC list or a label block before the formula moved), and
// both the end and RDPTR move past the formula, so that later statements,
// and the preparation's group lists, are stored after it.
int get_pointer() {
  if (MAINPR.MULFIT == 1) {
    GRPCHK();
    return continued_storage(WORKSP.x(), MAINPR.NG);
  }
  return MAINPR.RDPTR;
}
void set_pointer(int p) {
  if (MAINPR.MULFIT == 1)
    continued_stored(WORKSP.x(), MAINPR.NG, p);
  else
    MAINPR.RDPTR = p;
}

// Completes a formula's text record: the number of label slots it used.
void finish_text(int where) {
  auto X = WORKSP.x();
  X(where) = MAINPR.LABSLOT - X(where) + 1;
  MAINPR.LABSLOT += 1;
}

// Moves the cursor to the next word, reading lines as needed; the end of
// the input inside the algebra section is an error that names what is missing.
void next_word_any() {
  auto& c = CURSOR;
  ++c.ICOL;
  for (;;) {
    while (c.ICOL <= c.LLEN && (chr(c.ICOL) == ' ' || chr(c.ICOL) == ',')) ++c.ICOL;
    if (c.ICOL >= 1 && c.ICOL <= c.LLEN) return;
    RDLINE();
    if (c.ICOL == 0) {
      write_list(kStdout, {" Could not find ", "End Algebra;"});
      ERRMSG(160);
    }
  }
}

// The word at the cursor, up to a blank, comma, "=" or ";".
std::string word_here() {
  std::string w;
  for (int k = CURSOR.ICOL; k <= CURSOR.LLEN; ++k) {
    const char ch = chr(k);
    if (ch == ' ' || ch == ',' || ch == '=' || ch == ';') break;
    w.push_back(ch);
  }
  return w;
}

// Moves the cursor onto the next occurrence of ch, with the warning of a
// search past the line.
void find_char(char ch) {
  if (line_from(CURSOR.ICOL).find(ch) == std::string_view::npos) jobbase::WARNHD();
  if (chr(CURSOR.ICOL) == ch) return;
  FINDCH(ch, 1);
}

// Compiles one formula statement: code 2 covariance, 1 means, 0 weight.
void compile_statement(int code) {
  auto IX = IWORKS.ix();
  auto& m = MAINPR;
  const GroupView G = current_group();
  auto X = G.X;
  const int NG = G.NG;
  const int g = G.g;
  int p = get_pointer();
  const int grpkind = G.icol(gcol::kKind);
  if (code == 1 && grpkind != kKindData && grpkind != kKindSim) ERRMSG(126);
  const int slotk = code == 2 ? fslot::kCov : (code == 1 ? fslot::kMeans : fslot::kWeight);
  const int kind = code == 2 ? fkind::kCov : (code == 1 ? fkind::kMeans : fkind::kWeight);
  const int mode = code == 2 ? grpkind : algebra::kModeOtherFormula;
  if (code == 2 && g >= 1) {
    if (static_cast<int>(m.COVLIN.size()) < g) m.COVLIN.resize(static_cast<std::size_t>(g), 0);
    m.COVLIN[static_cast<std::size_t>(g - 1)] = m.LINENO;
  }
  int where = 0;
  CHKMEM(p + 2);
  ADDMAT(X, g, NG, p, m.LABSLOT, slotk, where);
  algebra::FTKSTA.WATFLG = false;
  const int watched = G.icol(gcol::kRawLetter);
  algebra::FTKSTA.WATLET = (watched >= 1 && watched <= 26) ? watched : 0;
  algebra::CMPFORM(X, IX, p, mode, kind, 0, LABTAB, m.LABSLOT);
  finish_text(where);
  if (algebra::FTKSTA.WATFLG) {
    if (code == 2) set_case_flag(G.col(gcol::kCaseDepend), 2);
    if (code == 1) set_case_flag(G.col(gcol::kCaseDepend), 1);
  }
  if (code == 1 && G.icol(gcol::kFitCode) == kFitTable) {
    const int res = G.icol(gcol::kMeansResult);
    const int rr = icell(X(res - 2));
    const int cc = icell(X(res - 1));
    const int r = G.icol(gcol::kTableRows);
    const int c = G.icol(gcol::kTableCols);
    if (rr != 2 || cc < std::max(r, c) - 1) {
      write_list(kStdout, {});
      // The formula result's own size, which the message names.
      write_list(kStdout, {" Formula for thresholds creates a matrix with ", rr, " rows"});
      write_list(kStdout, {" and ", cc, " columns"});
      ERRMSG(131);
    }
  }
  if (code == 0) p += IGRPTB(IX, NG, igcol::kModels, g);
  set_pointer(p);
}

// A computed matrix of the algebra section: letter L, cursor on its name.
void computed_matrix(int L, int& order) {
  auto IX = IWORKS.ix();
  auto& m = MAINPR;
  const GroupView G = current_group();
  auto X = G.X;
  const int NG = G.NG;
  const int g = G.g;
  const int type = icell(G.type(L));
  if (type == kTypeComputed) ERRMSG(157);
  if (type != kTypeUndeclared) {
    jobbase::WARNHD();
    write_list(kStdout, {" Matrix was previously defined for this group. "});
    write_list(kStdout, {" New definition accepted"});
    DELENT(IX, NG, g, L);
  }
  G.type(L) = kTypeComputed;
  find_char('=');
  const double defined = G.col(gcol::kCompFormula);
  const double result = G.col(gcol::kCompResult);
  int p = get_pointer();
  int where = 0;
  CHKMEM(p + 3);
  ADDMAT(X, g, NG, p, m.LABSLOT, L, where);
  const int a = p;
  X(a) = ++order;
  p += 1;
  algebra::FMFLAG.CMPLET = L;
  algebra::FTKSTA.WATFLG = false;
  algebra::CMPFORM(X, IX, p, algebra::kModeOtherFormula, fkind::kComputed, a, LABTAB, m.LABSLOT);
  algebra::FMFLAG.CMPLET = 0;
  finish_text(where);
  G.col(gcol::kCompFormula) = defined + 1;
  G.col(gcol::kCompResult) = result;
  set_pointer(p);
  // Evaluated at once, its temporaries above everything stored.
  const RestoreCell top(m.WSTOP);
  m.WSTOP = std::max(m.WSTOP, p);
  int status = 1;
  algebra::EVONEC(X, L, status);
}

bool starts(const std::string& w, std::string_view key) { return w.size() >= key.size() && w.compare(0, key.size(), key) == 0; }

}  // namespace

void THRFRM(int code) {
  // "KEYWORD = formula": the compiler starts after the "=".
  auto& c = CURSOR;
  int k = c.ICOL;
  while (k <= c.LLEN && is_letter(chr(k))) ++k;
  while (k <= c.LLEN && chr(k) == ' ') ++k;
  if (chr(k) == '=') c.ICOL = k;
  compile_statement(code);
}

void RDFORM() {
  const GroupView G = current_group();
  int order = 0;
  for (int L = 1; L <= 26; ++L)
    if (icell(G.type(L)) == kTypeComputed) ++order;
  for (;;) {
    next_word_any();
    const std::string w = word_here();
    if (starts(w, "EN") && next_word().substr(0, 2) == "AL") return;
    if (w.empty() || !is_letter(w[0])) ERRMSG(158);
    if (starts(w, "MEAN") || starts(w, "THRESHOLD")) {
      THRFRM(1);
    } else if (starts(w, "COVARIANCE") || starts(w, "CONSTRAINT") || starts(w, "COMPUTE")) {
      THRFRM(2);
    } else if (starts(w, "WEIGHT")) {
      THRFRM(0);
    } else {
      computed_matrix(w[0] - 'A' + 1, order);
    }
  }
}

void FORMST() {
  auto& c = CURSOR;
  if (begins("BE")) {
    const std::string_view nw = next_word();
    if (nw.substr(0, 2) == "MA") {
      MATDCL(true);
      return;
    }
    if (nw.substr(0, 2) != "AL") {
      const int k = next_word_col(c.ICOL);
      if (k != 0) c.ICOL = k;
      ERRMSG(159);
    }
    find_char(';');
    RDFORM();
    RDLINE();
    return;
  }
  const std::string_view w = line_from(c.ICOL).substr(0, 2);
  if (w == "MO" || w == "M2" || w == "CO")
    compile_statement(2);
  else if (w == "M1" || w == "ME" || w == "TH")
    compile_statement(1);
  else if (w == "WE")
    compile_statement(0);
  else
    return;
  RDLINE();
}

namespace {

// Rows, columns and stored element count of the formula result whose values
// start at r (its header is the three words before them).
struct ResultShape {
  int rows = 0, cols = 0, count = 0;
};
ResultShape result_shape(Vec1<double> X, int r) {
  ResultShape s;
  int type = icell(X(r - 3));
  s.rows = icell(X(r - 2));
  s.cols = icell(X(r - 1));
  s.count = NELEM(type, s.rows, s.cols);
  return s;
}

// Error 26 for a mixture formula whose result is not the models' blocks:
// the counts, the result's order and what the formula must give.
[[noreturn]] void model_blocks_error(int p, int nm, const char* order, const ResultShape& r, const char* advice) {
  write_list(kStdout, {});
  write_list(kStdout, {" Number of observed variables (NI less any definition variables) = ", p});
  write_list(kStdout, {" Number of models (NModel) = ", nm});
  write_list(kStdout, {order, r.rows, " by", r.cols});
  write_list(kStdout, {advice});
  ERRMSG(26);
}

// The shapes that a record group of several models reads its formulas' results
// by: the covariance as nm square blocks of order p one under the other
// (A _ B), the means as nm rows of p (M _ N, or side by side in one row,
// M | N, whose values lie in the same order), and one weight a model.  A
// result of another shape with the right number of elements would be read
// as other values.
void check_model_blocks(Vec1<double> X, const GroupView& G, int nm, int fit) {
  const int v = G.icol(gcol::kDefVars);
  const int p = G.icol(gcol::kNvar) - (v != 0 ? icell(X(v)) : 0);
  const int r9 = G.icol(gcol::kCovResult);
  if (r9 > 3) {
    const ResultShape c = result_shape(X, r9);
    if (c.rows != static_cast<long long>(nm) * p || c.cols != p)
      model_blocks_error(p, nm, " Order of expected matrix resulting from your Cov formula = ", c,
                         " The Cov formula must give the models' matrices one under the other (A _ B)");
  }
  const int r30 = G.icol(gcol::kMeansResult);
  if (fit == kFitVL && nm >= 2 && G.icol(gcol::kMeansFormula) > 0 && r30 > 3) {
    const ResultShape m = result_shape(X, r30);
    if (!(m.rows == nm && m.cols == p) && !(m.rows == 1 && m.cols == static_cast<long long>(nm) * p))
      model_blocks_error(p, nm, " Order of mean vector resulting from your Means formula = ", m,
                         " The Means formula must give the models' means one under the other (M _ N)");
  }
  // Weights are read whenever there are several models or a weight formula.
  const int r41 = G.icol(gcol::kWeightResult);
  const bool formula = G.col(gcol::kWeightFormula) > 0.0;
  if (nm >= 2 || formula) {
    const int n = formula && r41 > 3 ? result_shape(X, r41).count : 0;
    if (n != nm) {
      write_list(kStdout, {});
      write_list(kStdout, {" Number of models (NModel) = ", nm});
      write_list(kStdout, {" Number of elements resulting from your Weight formula = ", n});
      write_list(kStdout, {" The Weight formula must give one weight for each model"});
      ERRMSG(61);
    }
  }
}

// The means (thresholds) formula of record data, evaluated once for its
// shape.  A result whose shape the pass could not know (a partition at
// coordinates it skipped) is evaluated with values, at the start values:
// the element count the compiler left to it is checked here (means), or
// stored where the data summary checks it (thresholds).  Returns whether
// a thresholds result of several models is a square of columns side by
// side, which the thresholds check refuses.
bool prepare_means(Vec1<double> X, const GroupView& G, int fit, int& status) {
  auto& f = algebra::FMFLAG;
  if ((fit != kFitVL && fit != kFitOrdMix) || G.icol(gcol::kKind) >= kKindConstraint ||
      G.icol(gcol::kMeansFormula) <= 0 || G.icol(gcol::kMeansResult) <= 3)
    return false;
  f.SHAPE = true;
  f.RESNOSHP = false;
  algebra::EVFORM(X, fkind::kMeans, G.g, G.g, status);
  f.SHAPE = false;
  if (f.RESNOSHP) {
    f.RESNOSHP = false;
    algebra::EVCOMP(X, 0, status);
    algebra::EVFORM(X, fkind::kMeans, G.g, G.g, status);
    const ResultShape r = result_shape(X, G.icol(gcol::kMeansResult));
    if (fit == kFitVL) {
      const int v = G.icol(gcol::kDefVars);
      const long long want = static_cast<long long>(G.icol(gcol::kNvar) - (v != 0 ? icell(X(v)) : 0)) * f.NMODEL;
      if (r.count != want) {
        write_list(kStdout, {});
        write_list(kStdout, {" Elements implied by NI:", want});
        write_list(kStdout, {" Elements in the result of this formula: ", r.count});
        ERRMSG(61);
      }
    } else if (const int w = G.icol(gcol::kRecordBlock); w >= 1) {
      X(w + 2) = r.count;
    }
  }
  const ResultShape r = result_shape(X, G.icol(gcol::kMeansResult));
  return fit == kFitOrdMix && f.RESSIDE && f.NMODEL >= 2 && r.rows == f.NMODEL && r.cols == f.NMODEL;
}

// Error 61 for thresholds of nm models given as nm x nm columns side by side
// (T | U with T and U columns).  The fit reads the models' thresholds from
// the rows; when each model's thresholds are a vector and there are as many
// of them as models, the square has the shape of rows, and the columns
// would be read as models' rows without a word.
[[noreturn]] void side_by_side_thresholds(int nm) {
  write_list(kStdout, {});
  write_list(kStdout, {" Rows and columns of the result of the formula: ", nm, " by", nm});
  write_list(kStdout, {" The Threshold formula puts columns side by side (T | U), which would be"});
  write_list(kStdout, {" read as rows.  It must give one row per threshold and one column per"});
  write_list(kStdout, {" variable, the models' thresholds one under the other (T _ U)"});
  ERRMSG(61);
}

}  // namespace

void FMPREP(int g) {
  auto X = WORKSP.x();
  auto IX = IWORKS.ix();
  auto& m = MAINPR;
  auto& f = algebra::FMFLAG;
  const int NG = m.NG;
  const RestoreCell group(m.IGRP);
  m.IGRP = g;
  const GroupView G{X, NG, g};
  const int fit = G.icol(gcol::kFitCode);
  f.NMODEL = (fit == kFitVL || fit == kFitOrdMix) ? std::max(IGRPTB(IX, NG, igcol::kModels, g), 1) : 1;
  f.SHAPE = true;
  f.ACCNT = true;
  int status = 1;
  algebra::EVCOMP(X, 0, status);
  f.RESNOSHP = false;
  algebra::EVFORM(X, fkind::kCov, g, g, status);
  f.SHAPE = false;
  // A result whose shape the pass could not know (a partition at
  // coordinates it skipped) is evaluated with values, at the start values
  // the fit begins from: its order is checked on that result.
  const bool evaluated = f.RESNOSHP;
  if (evaluated) {
    f.RESNOSHP = false;
    algebra::EVCOMP(X, 0, status);
    algebra::EVFORM(X, fkind::kCov, g, g, status);
  }
  const bool side = prepare_means(X, G, fit, status);
  f.ACCNT = false;
  const int r9 = G.icol(gcol::kCovResult);
  // The element count that the compiler checks for record data, which it
  // left to the evaluated result.
  if (evaluated && fit == kFitVL && G.icol(gcol::kKind) == kKindData && r9 > 3) {
    const int v = G.icol(gcol::kDefVars);
    const long long p = G.icol(gcol::kNvar) - (v != 0 ? icell(X(v)) : 0);
    const long long want = p * p * f.NMODEL;
    const long long got = static_cast<long long>(icell(X(r9 - 2))) * icell(X(r9 - 1));
    if (got != want) {
      write_list(kStdout, {});
      write_list(kStdout, {" Elements implied by NI:", want});
      write_list(kStdout, {" Elements in the result of this formula: ", got});
      ERRMSG(61);
    }
  }
  if (fit < kFitUser && G.icol(gcol::kKind) < kKindConstraint && r9 > 3) {
    const int ni = G.icol(gcol::kNvar);
    const int rows = icell(X(r9 - 2));
    const int cols = icell(X(r9 - 1));
    if (rows != ni || cols != ni) {
      const int order = rows != ni ? rows : cols;
      write_list(kStdout, {});
      write_list(kStdout, {" Number of observed variables (NI after any selection) =  ", ni});
      write_list(kStdout, {" Order of expected matrix resulting from your Cov formula = ", order});
      ERRMSG(61);
    }
  }
  if ((fit == kFitVL || fit == kFitOrdMix) && G.icol(gcol::kKind) < kKindConstraint)
    check_model_blocks(X, G, f.NMODEL, fit);
  if (side) side_by_side_thresholds(f.NMODEL);
}

bool stored_orders_hold(int g) {
  auto X = WORKSP.x();
  auto IX = IWORKS.ix();
  auto& m = MAINPR;
  auto& f = algebra::FMFLAG;
  // The pass's flags (which results it could not know, which computed
  // matrices it left without values) are its own: the flags come back.
  const auto flags = f;
  const RestoreCell group(m.IGRP);
  m.IGRP = g;
  const GroupView G{X, m.NG, g};
  const int B = G.B();
  // The orders as the file holds them: each formula's result header and
  // each computed matrix's rows and columns.
  struct Order {
    int kind, r;
    double type, rows, cols;
  };
  std::vector<Order> results;
  for (const int kind : {fkind::kCov, fkind::kMeans, fkind::kWeight}) {
    const jobbase::FormulaColumns fc = jobbase::formula_columns(kind);
    const int r = G.icol(fc.result);
    if (G.icol(fc.code) > 0 && r > 3) results.push_back({kind, r, X(r - 3), X(r - 2), X(r - 1)});
  }
  std::array<double, 27> rows{}, cols{};
  if (B >= 1)
    for (int L = 1; L <= 26; ++L) rows[static_cast<std::size_t>(L)] = MTROWS(X, B, L), cols[static_cast<std::size_t>(L)] = MTCOLS(X, B, L);
  const int fit = G.icol(gcol::kFitCode);
  f.NMODEL = (fit == kFitVL || fit == kFitOrdMix) ? std::max(IGRPTB(IX, m.NG, igcol::kModels, g), 1) : 1;
  f.SHAPE = true;
  int status = 1;
  algebra::EVCOMP(X, 0, status);
  bool hold = true;
  if (B >= 1)
    for (int L = 1; L <= 26; ++L)
      if (MTTYPE(X, B, L) == kTypeComputed && !f.NOSHPC[static_cast<std::size_t>(L)])
        hold = hold && MTROWS(X, B, L) == rows[static_cast<std::size_t>(L)] && MTCOLS(X, B, L) == cols[static_cast<std::size_t>(L)];
  for (const Order& o : results) {
    f.RESNOSHP = false;
    algebra::EVFORM(X, o.kind, g, g, status);
    if (!f.RESNOSHP)
      hold = hold && X(o.r - 3) == o.type && X(o.r - 2) == o.rows && X(o.r - 1) == o.cols;
  }
  f = flags;
  return hold;
}

}  // namespace qv::jobctl
