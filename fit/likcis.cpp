#include "fit/likcis.hpp"

#include <cmath>
#include <functional>
#include <span>
#include <vector>

#include "jobbase/areas.hpp"
#include "jobbase/ferecs.hpp"
#include "jobbase/htmlrep.hpp"
#include "jobbase/lexer.hpp"
#include "jobbase/matutil.hpp"
#include "jobbase/tabnames.hpp"
#include "fit/fitdrv.hpp"
#include "fit/fitfun.hpp"
#include "fit/fitsetup.hpp"
#include "fit/objcel.hpp"
#include "jobbase/fitopt.hpp"
#include "optim/options.hpp"
#include "runtime/fullwrite.hpp"
#include "runtime/units.hpp"

namespace qv::fit {

using jobbase::GroupView;
using jobbase::icell;
using runtime::kStdout;
using runtime::write_list;

namespace {

// An (I3) field: digits with an optional sign, blanks ignored.
int i3_field(std::string_view s) {
  int v = 0, sign = 1;
  for (const char ch : s) {
    if (ch == '-') sign = -1;
    if (ch >= '0' && ch <= '9') v = 10 * v + (ch - '0');
  }
  return sign * v;
}

// The label's field at 1-based columns first..first+2, blank past its end.
std::string_view field(std::string_view label, std::size_t first) {
  if (label.size() < first) return {};
  return label.substr(first - 1, 3);
}

// Type, rows and columns of the labelled matrix.
struct Matinfo {
  int type = 0, rows = 0, cols = 0;
};
Matinfo matinfo(Vec1<double> X, int NG, const Cilabel& c) {
  const GroupView G{X, NG, c.g};
  return {icell(G.type(c.L)), icell(G.rows(c.L)), icell(G.cols(c.L))};
}

bool computed(int type) { return type == jobbase::kTypeComputed || type == jobbase::kTypeCompRef; }

// The type tests: false for a matrix without elements of its own (the
// constant types, UN and CO) and for a position that the matrix's type does
// not store.
bool has_element(int type, int i, int j) {
  if (type <= jobbase::kTypeZeroId || type == jobbase::kTypeUnit || type == jobbase::kTypeCo ||
      type == jobbase::kTypeUndeclared)
    return false;
  if (type == jobbase::kTypeDiag && i != j) return false;
  if (type == jobbase::kTypeSubdiag && j >= i) return false;
  if (type == jobbase::kTypeStand && i == j) return false;
  if (type == jobbase::kTypeLower && i < j) return false;
  return true;
}

}  // namespace

Cilabel cilabel(std::string_view label) {
  Cilabel c;
  c.L = label.size() >= 2 ? label[1] - 64 : 0;
  c.g = i3_field(field(label, 4));
  c.i = i3_field(field(label, 8));
  c.j = i3_field(field(label, 12));
  return c;
}

int CIELEM(Vec1<double> X, int /*IGRP*/, int NG, std::string_view label) {
  const Cilabel c = cilabel(label);
  const Matinfo m = matinfo(X, NG, c);
  if (computed(m.type)) return 1;
  if (!has_element(m.type, c.i, c.j)) return 0;
  int i = c.i, j = c.j, rows = 0, cols = 0, type = 0;
  return jobbase::ELPOSV(X, c.g, 0, c.L, i, j, rows, cols, type);
}

bool cirow_in_e_form(double estimate, double lower, double upper) {
  for (const double v : {estimate, lower, upper}) {
    const double a = std::abs(v);
    if (a != 0.0 && a < kCirowSmall) return true;
  }
  return false;
}

bool cirow_figure_in_e_form(double v) {
  const double a = std::abs(v);
  return a != 0.0 && a < 1.0;
}

void cirow(std::string_view label, double p, double estimate, double lower, double upper, int Lfail,
           int Lcount, int Ufail, int Ucount) {
  std::string lab(label.substr(0, 14));
  lab.resize(14, ' ');
  // The codes keep their one-digit fields (a 99 shows as "*"); the figures
  // widen when they do not fit.
  const std::string codes = runtime::write_internal("(i1,1x,i1,3x,i1,1x,i1)", {Lfail, Lcount, Ufail, Ucount});
  std::string fmt = "(1x,a14,2x,f4.1,2x";
  const bool e_row = cirow_in_e_form(estimate, lower, upper);
  for (const double v : {estimate, lower, upper})
    fmt += e_row && cirow_figure_in_e_form(v) ? ",1pe12.4,2x" : ",0pf12.4,2x";
  fmt += ",a)";
  runtime::write_fmt_full(kStdout, fmt, {lab, p, estimate, lower, upper, codes});
}

namespace {

// The WORKSP address of the labelled element's specification number, or 0
// when the element is not eligible for the table (a computed matrix, a
// position the type does not store, no position).
int cilist_position(Vec1<double> X, int NG, std::string_view label) {
  const Cilabel c = cilabel(label);
  const Matinfo m = matinfo(X, NG, c);
  if (computed(m.type) || !has_element(m.type, c.i, c.j)) return 0;
  int i = c.i, j = c.j, rows = 0, cols = 0, type = 0;
  const int pos = jobbase::ELADDR(X, c.g, c.L, i, j, 1, rows, cols, type);
  return pos >= 1 ? pos : 0;
}

bool cilist_eligible(Vec1<double> X, int NG, std::string_view label) { return cilist_position(X, NG, label) >= 1; }

// The table's key of the labelled element: its specification number, or 0
// when it is not eligible.
int cilist_key(Vec1<double> X, int NG, std::string_view label) {
  const int pos = cilist_position(X, NG, label);
  return pos >= 1 ? icell(X(pos)) : 0;
}

}  // namespace

const Cilist::Entry* cilist_find(Vec1<double> X, int NG, std::string_view label, double p) {
  const auto& t = CITAB;
  if (!cilist_eligible(X, NG, label)) return nullptr;
  const int spec = cilist_key(X, NG, label);
  for (int k = 0; k < t.NCI; ++k) {
    const auto& e = t.E[static_cast<std::size_t>(k)];
    if (e.spec == spec && e.pct == p) return &e;
  }
  return nullptr;
}

int CILIST(Vec1<double> X, int /*IGRP*/, int NG, std::string_view label, double p, double estimate,
           double lower, double upper, int Lfail, int Lcount, int Ufail, int Ucount, bool FEACTV,
           bool MACHOUT, int mode) {
  auto& t = CITAB;
  const Cilabel c = cilabel(label);
  if (computed(matinfo(X, NG, c).type)) return mode == 0 ? 0 : 1;

  if (mode == 0) {
    const Cilist::Entry* e = cilist_find(X, NG, label, p);
    if (e == nullptr) return 0;
    cirow(label, e->pct, e->est, e->lower, e->upper, e->lfail, e->lcount, e->ufail, e->ucount);
    if (FEACTV && MACHOUT) jobbase::FECINT(label, e->est, e->lower, e->upper, e->lfail, e->lcount, e->ufail, e->ucount);
    return 1;
  }

  if (t.NCI < Cilist::kMax) {
    if (cilist_eligible(X, NG, label))
      t.E[static_cast<std::size_t>(t.NCI++)] = {cilist_key(X, NG, label), p, estimate, lower, upper,
                                                  Lfail, Lcount, Ufail, Ucount};
  } else {
    jobbase::WARNHD();
    write_list(kStdout, {" No further confidence intervals will be"});
    write_list(kStdout, {" checked for duplicates"});
    write_list(kStdout, {" Inefficiency may result"});
  }
  return 1;
}

void OFFZER(Vec1<double> x, int N) {
  constexpr double kOff = static_cast<double>(0.01f);
  for (int i = 1; i <= N; ++i) {
    double& v = x(i);
    if (v > -kOff && v < kOff) {
      v = v < 0.0 ? -kOff : kOff;
      write_list(runtime::kMsgUnit, {" Parameter ", i, " has been offset to", v});
    }
  }
}

void likcis_run(Vec1<double> X, Vec1<int> IX, jobbase::Labtab& LABTAB, Limitrun run) {
  auto& d = FITDRVC;
  auto& oc = OBJCEL;
  auto& m = jobbase::MAINPR;
  const auto& f = FITARR;
  const auto& fe = jobbase::FESTAT;
  const int NG = jobbase::icell(X(1));
  bool any = false;
  for (int g = 1; g <= NG; ++g) any = any || jobbase::IGRPTB(IX, NG, jobbase::igcol::kIntervals, g) != 0;
  if (!any) return;

  // The estimates saved above WSTOP (one spare word first); the fit at the
  // solution.  Each limit fixes the objective's scale for its own runs.
  const int save = m.WSTOP + 1;
  jobbase::CHKMEM(m.WSTOP + f.N + 1);
  for (int i = 1; i <= f.N; ++i) X(save + i - 1) = X(f.X + i - 1);
  m.WSTOP += f.N + 1;
  const double Fstar = d.FOBJ;
  // Back to the solution: the estimates, FOBJ and every matrix.
  auto restore = [&] {
    for (int i = 1; i <= f.N; ++i) X(f.X + i - 1) = X(save + i - 1);
    oc.CIMODE = 0;
    d.FOBJ = Fstar;
    int mode = 0;
    double fobj = 0.0;
    FITFUN(mode, f.N, std::span<double>(X.ptr(f.X), static_cast<std::size_t>(f.N)), fobj,
           std::span<double>(X.ptr(f.GOBJ), static_cast<std::size_t>(f.N)), 0, IX.span(), X.span());
  };

  for (int g = 1; g <= NG; ++g) {
    const int blk = jobbase::IGRPTB(IX, NG, jobbase::igcol::kIntervals, g);
    if (blk == 0) continue;
    const int nreq = jobbase::icell(X(blk));
    if (jobbase::FITOPT.IT < 500) {
      std::string key("Major Iterations=");
      key.resize(40, ' ');
      optim::NPOPLN(runtime::write_internal("(a40,i10)", {key, 500}));
    }
    // The group's rows are printed after all its limits are found, so that
    // what the fit functions report during the searches (a correlation
    // matrix not positive definite, ...) comes before the table and does
    // not split it.
    std::vector<std::function<void()>> rows;

    for (int k = 0; k < nreq; ++k) {
      const int r = blk + 1 + 4 * k;
      const int e = jobbase::icell(X(r));
      const double c = X(r + 1);
      const double p = X(r + 2);
      const std::string label = LABTAB.get(jobbase::icell(X(r + 3)));
      const double E0 = X(e);
      if (CIELEM(X, g, NG, label) == 0) {
        rows.push_back([=, &fe] {
          cirow(label, p, E0, E0, E0, 0, 0, 0, 0);
          write_list(kStdout, {" Note: above element not modifiable"});
          if (fe.FEACTV && fe.MACHOUT) jobbase::FECINT(label, E0, E0, E0, 0, 0, 0, 0);
        });
        continue;
      }
      if (const Cilist::Entry* found = cilist_find(X, NG, label, p)) {
        const Cilist::Entry st = *found;
        rows.push_back([=, &fe] {
          cirow(label, st.pct, st.est, st.lower, st.upper, st.lfail, st.lcount, st.ufail, st.ucount);
          if (fe.FEACTV && fe.MACHOUT)
            jobbase::FECINT(label, st.est, st.lower, st.upper, st.lfail, st.lcount, st.ufail, st.ucount);
        });
        continue;
      }

      // Each limit from the fit's optimum with the same state, whatever was
      // searched before it.
      oc.CIELPOS = e;
      Limitres lo = find_limit(X, IX, {false, c, Fstar, E0, save, label, run});
      write_list(runtime::kMsgUnit, {" IADDX,N ", save, f.N});
      restore();
      Limitres up = find_limit(X, IX, {true, c, Fstar, E0, save, label, run});
      restore();

      if (E0 < lo.x) {
        lo.fail = 99;
        lo.x = E0;
      }
      if (up.x < E0) {
        up.fail = 99;
        up.x = E0;
      }
      rows.push_back([=, &fe] {
        cirow(label, p, E0, lo.x, up.x, lo.fail, lo.count, up.fail, up.count);
        if (fe.FEACTV && fe.MACHOUT) jobbase::FECINT(label, E0, lo.x, up.x, lo.fail, lo.count, up.fail, up.count);
      });
      CILIST(X, g, NG, label, p, E0, lo.x, up.x, lo.fail, lo.count, up.fail, up.count, fe.FEACTV, fe.MACHOUT, 1);
    }

    write_list(kStdout, {});
    write_list(kStdout, {});
    write_list(kStdout, {nreq, " Confidence intervals requested in group ", g});
    write_list(kStdout, {});
    runtime::write_fmt(kStdout, "(2A)",
                       {"  Matrix Element Int.      Estimate         Lower       ", "  Upper  Lfail Ufail"});
    for (const auto& row : rows) row();
  }
  oc.CIMODE = 0;
}

}  // namespace qv::fit
