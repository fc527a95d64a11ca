#include "fit/throrder.hpp"

#include <algorithm>
#include <cstddef>

#include "fit/fitsetup.hpp"
#include "fit/ordfit.hpp"
#include "fit/recwalk.hpp"
#include "jobbase/tabnames.hpp"
#include "jobbase/workspace.hpp"

namespace qv::fit {

namespace gcol = jobbase::gcol;
using jobbase::GroupView;
using jobbase::icell;
using runtime::Vec1;

namespace {

// Formula code of the transpose (written after its operand).
constexpr double kOpTranspose = 32;

// The full matrix whose elements a thresholds formula of a single matrix
// gives, and how: its letter (0 when the formula is anything else), its
// order, whether the formula transposes it, and its storage address
// (specification numbers, then values).
struct ThresholdMatrix {
  int L = 0;
  int rows = 0, cols = 0;
  bool transposed = false;
  int a = 0;
  int n() const { return rows * cols; }
  // The stored element (from 0) behind word o (from 0) of the formula's
  // result, which holds the matrix, or its transpose, row by row; -1 past
  // the end.
  int element(int o) const {
    if (o < 0 || o >= n()) return -1;
    if (!transposed) return o;
    const int i = o % rows, j = o / rows;  // the result is cols x rows
    return i * cols + j;
  }
};

ThresholdMatrix threshold_matrix(Vec1<double> X, const GroupView& G) {
  ThresholdMatrix m;
  const int fa = G.icol(gcol::kMeansFormula);
  if (fa < 1) return m;
  const int ncode = icell(X(fa));
  const double first = ncode >= 1 ? X(fa + 1) : 0.0;
  if (!(first >= 1.0 && first <= 26.0)) return m;
  bool transposed = false;
  if (ncode == 2 && X(fa + 2) == kOpTranspose)
    transposed = true;
  else if (ncode != 1)
    return m;
  const int L = icell(first);
  if (icell(G.type(L)) != jobbase::kTypeFull || icell(G.addr(L)) < 1) return m;
  m.L = L;
  m.rows = icell(G.rows(L));
  m.cols = icell(G.cols(L));
  m.transposed = transposed;
  m.a = icell(G.addr(L));
  return m;
}

// Whether the start point satisfies the row.
bool satisfied(const OrderRow& r, std::span<const double> x0) {
  const double hi = r.upper > 0 ? x0[static_cast<std::size_t>(r.upper - 1)] : 0.0;
  const double lo = r.lower > 0 ? x0[static_cast<std::size_t>(r.lower - 1)] : 0.0;
  return hi - lo >= r.bound;
}

// The rows of one ordinal group, appended to rows.
void group_rows(Vec1<double> X, Vec1<int> IX, int NG, int g, std::span<const double> x0,
                std::vector<OrderRow>& rows) {
  const GroupView G{X, NG, g};
  const RecordGroup grp = record_group(X, IX, NG, g);
  // Definition values may change the thresholds from record to record.
  if (grp.d > 0 && !grp.same_means) return;
  const ThresholdMatrix tm = threshold_matrix(X, G);
  if (tm.L == 0) return;
  const int p = grp.p;
  const auto [counts, T] = threshold_pair(G);
  if (p < 1) return;
  // Each variable's threshold count K and the categories 0..K its records use.
  std::vector<int> K(static_cast<std::size_t>(p), T);
  for (int f = 1; f <= p; ++f)
    if (counts >= 1) K[static_cast<std::size_t>(f - 1)] = std::max(IX(counts + icell(X(grp.ids + f - 1)) - 1), 0);
  std::vector<std::vector<char>> used(static_cast<std::size_t>(p));
  for (std::size_t f = 0; f < used.size(); ++f) used[f].assign(static_cast<std::size_t>(K[f]) + 1, 0);
  int r = grp.first;
  for (int i = 0; i < grp.n; ++i) {
    const int len = icell(X(r));
    const int J = len - grp.d;
    const int codes = r + 2 + grp.d;
    const int values = r + 2 + len + grp.d;
    for (int j = 0; j < J; ++j) {
      const double code = X(codes + j);
      for (int f = 1; f <= p; ++f) {
        if (X(grp.ids + f - 1) != code) continue;
        const int Kf = K[static_cast<std::size_t>(f - 1)];
        const int c = std::clamp(icell(X(values + j)), 0, Kf);
        used[static_cast<std::size_t>(f - 1)][static_cast<std::size_t>(c)] = 1;
      }
    }
    r += 2 + 2 * len;
  }
  const int n = tm.n();
  for (int e = 0; e < grp.nmodel; ++e) {
    for (int f = 1; f <= p; ++f) {
      const auto fu = static_cast<std::size_t>(f - 1);
      const int Kf = K[fu];
      if (std::all_of(used[fu].begin(), used[fu].end(), [](char u) { return u != 0; })) continue;
      // Threshold k of variable f in model e: the formula's result word
      // e p T + (k - 1) p + (f - 1).
      for (int k = 1; k < Kf; ++k) {
        const int ea = tm.element(e * p * T + (k - 1) * p + (f - 1));
        const int eb = tm.element(e * p * T + k * p + (f - 1));
        if (ea < 0 || eb < 0) break;
        const double sa = X(tm.a + ea), sb = X(tm.a + eb);
        const double va = X(tm.a + n + ea), vb = X(tm.a + n + eb);
        OrderRow row;
        row.lower = sa > 0.0 ? parameter_index(sa) : 0;
        row.upper = sb > 0.0 ? parameter_index(sb) : 0;
        if (row.lower == 0 && row.upper == 0) continue;
        if (row.lower == row.upper) continue;
        // A fixed threshold's value moves to the bound.
        row.bound = (row.lower == 0 ? va : 0.0) - (row.upper == 0 ? vb : 0.0);
        if (!satisfied(row, x0)) continue;
        if (std::find(rows.begin(), rows.end(), row) != rows.end()) continue;
        rows.push_back(row);
      }
    }
  }
}

}  // namespace

std::vector<OrderRow> threshold_order_rows(Vec1<double> X, Vec1<int> IX, std::span<const double> x0) {
  std::vector<OrderRow> rows;
  if (x0.empty()) return rows;
  const int NG = icell(X(1));
  for (int g = 1; g <= NG; ++g) {
    const GroupView G{X, NG, g};
    if (G.B() < 1) continue;
    if (!ordinal_code(G.icol(gcol::kFitCode))) continue;
    group_rows(X, IX, NG, g, x0, rows);
  }
  return rows;
}

}  // namespace qv::fit
