#include "fit/tablefit.hpp"

#include <cmath>

#include "algebra/mvnsetup.hpp"
#include "algebra/formmach.hpp"
#include "fit/novalue.hpp"
#include "fit/objcel.hpp"
#include "jobbase/areas.hpp"
#include "jobbase/tabnames.hpp"
#include "jobbase/workspace.hpp"
#include "numlib/machconst.hpp"

namespace qv::fit {

namespace gcol = jobbase::gcol;
using jobbase::icell;
using runtime::Vec1;

namespace {

// An expected frequency at or below this is taken as none.
constexpr double kNoFrequency = 1e-25;
// What an observed cell without an expected frequency adds.
constexpr double kEmptyCellPenalty = 1e6;
// The expected proportions follow the packed 2 x 2 expected covariance.
constexpr int kProportions = 3;

// The interval of category c (0..n) between the thresholds t(1..n) as the
// box routines take it: its lower and upper limit and its limit flag (0:
// below t(1); 1: above t(n); 2: between t(c) and t(c+1); -1: the whole line,
// for a side without thresholds).  Limits the flag leaves infinite are 0.
void category_interval(Vec1<double> t, int n, int c, double& lower, double& upper, int& flag) {
  lower = 0.0;
  upper = 0.0;
  if (n == 0) {
    flag = -1;
  } else if (c == 0) {
    flag = 0;
    upper = t(1);
  } else if (c == n) {
    flag = 1;
    lower = t(n);
  } else {
    flag = 2;
    lower = t(c);
    upper = t(c + 1);
  }
}

// The cell probabilities of an (R+1) x (Q+1) table, row by row into p,
// under a standard bivariate normal pair with correlation rho cut at the
// standardised row thresholds h(1..R) and column thresholds k(1..Q).  Each
// cell is its own rectangle, taken from the tail it lies in (BVNRECT), so
// that a cell far in a tail keeps its relative accuracy; differences of
// cumulative values near 1 would leave it only an absolute one.
void cell_probabilities(int R, int Q, Vec1<double> h, Vec1<double> k, double rho, Vec1<double> p) {
  int cell = 1;
  for (int u = 0; u <= R; ++u) {
    double lower[2], upper[2];
    int flags[2];
    category_interval(h, R, u, lower[0], upper[0], flags[0]);
    for (int v = 0; v <= Q; ++v) {
      category_interval(k, Q, v, lower[1], upper[1], flags[1]);
      p(cell++) = algebra::BVNRECT(lower, upper, flags, rho);
    }
  }
}

// Whether the n thresholds t(1..n) are in order: none below the one before
// it (equal ones, the limit of an empty category, are in order) and none
// that is not a number.
bool in_order(Vec1<double> t, int n) {
  for (int i = 1; i <= n; ++i)
    if (std::isnan(t(i)) || (i > 1 && t(i) < t(i - 1))) return false;
  return true;
}

// -2 sum f ln(f / N) over the cells with a count, leaving out those whose
// share is below the smallest safe number.
double saturated_term(Vec1<double> counts, int cells, double N) {
  const double tiny = numlib::SAFEMIN();
  double sat = 0.0;
  for (int e = 1; e <= cells; ++e) {
    const double f = counts(e);
    if (f < 0.0) continue;
    const double share = N == 0.0 ? 0.0 : f / N;
    if (share < tiny) continue;
    sat -= 2.0 * f * std::log(share);
  }
  return sat;
}

}  // namespace

void table_fit(Vec1<double> X, int NG, int g, double& FOBJ) {
  const jobbase::GroupView G{X, NG, g};
  auto& oc = OBJCEL;
  auto& m = jobbase::MAINPR;
  m.IGRP = g;

  // The thresholds, from the means formula.
  {
    auto& fm = algebra::FMFLAG;
    const bool accounting = fm.ACCNT;
    fm.ACCNT = true;
    int status = 0;
    algebra::EVFORM(X, jobbase::fkind::kMeans, g, g, status);
    fm.ACCNT = accounting;
  }
  const int R = G.icol(gcol::kTableRows) - 1;
  const int Q = G.icol(gcol::kTableCols) - 1;
  const int cells = (R + 1) * (Q + 1);
  const int sres = G.icol(gcol::kCovResult);
  const double s11 = X(sres), s21 = X(sres + 1), s22 = X(sres + 2);
  const int thr = G.icol(gcol::kMeansResult);
  const int stride = icell(X(thr - 1));
  const Vec1<double> counts = X.from(G.icol(gcol::kObsData));
  const Vec1<double> prop = X.from(sres + kProportions);
  const double N = G.col(gcol::kNobs);

  // Scratch above the top: the standardised thresholds.
  const int hs = m.WSTOP;
  const int ks = hs + R;
  jobbase::check_room(static_cast<long long>(ks) + Q - 1);
  const Vec1<double> h = X.from(hs), k = X.from(ks);

  const double sd1 = std::sqrt(s11), sd2 = std::sqrt(s22);
  const double rho = s21 / (sd1 * sd2);
  for (int i = 1; i <= R; ++i) h(i) = X(thr + i - 1) / sd1;
  for (int j = 1; j <= Q; ++j) k(j) = X(thr + stride + j - 1) / sd2;
  // The table has probabilities only under an expected covariance that is
  // positive definite (both variances positive and finite, the correlation
  // strictly inside -1..1) and thresholds in order on each side.  Thresholds
  // out of order give the category between them a negative probability
  // (which nothing charges for when its count is 0, and its neighbours
  // gain), and a correlation at or beyond 1 in size puts the table on or
  // past the edge of the model: neither has a value.  Without one no cell
  // has a probability, and every cell with a count takes the penalty below.
  const bool pd = s11 > 0.0 && s22 > 0.0 && std::isfinite(s11) && std::isfinite(s22) && std::fabs(rho) < 1.0;
  const bool computable = pd && in_order(h, R) && in_order(k, Q);
  if (computable) cell_probabilities(R, Q, h, k, rho, prop);
  if (!computable) {
    for (int e = 1; e <= cells; ++e) prop(e) = 0.0;
    // Why, for the report at the estimates: the rows' thresholds are -1,
    // the columns' -2.
    if (pd && !in_order(h, R))
      note_no_value(g, NoValue::Unordered, -1);
    else if (pd && !in_order(k, Q))
      note_no_value(g, NoValue::Unordered, -2);
    else
      note_no_value(g, NoValue::NotPosDef, 0);
  }

  double missing = 0.0;
  int observed = 0;
  for (int e = 1; e <= cells; ++e) {
    if (counts(e) < 0.0) missing += prop(e);
    else ++observed;
  }
  if (observed == 0) {
    // Every cell missing: nothing to fit.
    for (int e = 1; e <= cells; ++e) prop(e) = 0.0;
    G.col(gcol::kFitValue) = 0.0;
    return;
  }
  const double total = 1.0 - missing;
  // With no probability left outside the missing cells every observed cell
  // is one without an expected frequency.
  const bool some = total > 0.0;
  const double scale = some ? N / total : 0.0;
  double F = 0.0;
  for (int e = 1; e <= cells; ++e) {
    const double f = counts(e);
    const double p = prop(e);
    const double share = some ? p / total : 0.0;
    if (!some || scale * p <= kNoFrequency) {
      prop(e) = share;
      if (f > 0.0) {
        oc.FMODE = -1;
        ++oc.NNONPD;
        F += kEmptyCellPenalty;
      }
    } else if (f < 0.0) {
      prop(e) = -share;
    } else {
      prop(e) = share;
      F -= 2.0 * f * std::log(share);
    }
  }
  if (!oc.FFIRST) G.col(gcol::kSaturated) = saturated_term(counts, cells, N);
  const double value = F - G.col(gcol::kSaturated);
  G.col(gcol::kFitValue) = value;
  FOBJ += value;
}

}  // namespace qv::fit
