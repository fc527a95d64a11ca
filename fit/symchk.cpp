#include "fit/symchk.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "algebra/formmach.hpp"
#include "fit/fitcb.hpp"
#include "fit/fitfun.hpp"
#include "fit/fitsetup.hpp"
#include "jobbase/areas.hpp"
#include "jobbase/htmlrep.hpp"
#include "jobbase/tabnames.hpp"
#include "jobbase/vlsum.hpp"
#include "jobbase/workspace.hpp"
#include "runtime/packidx.hpp"
#include "runtime/units.hpp"

namespace qv::fit {

namespace gcol = jobbase::gcol;
using jobbase::GroupView;
using jobbase::icell;
using runtime::kStdout;
using runtime::Vec1;
using runtime::write_list;

namespace {

// Data groups whose fit reads the covariance formula's result as a
// symmetric matrix (the user-defined fit functions read their own 1 x 1).
bool reads_covariance(const GroupView& G) {
  if (G.icol(gcol::kKind) != jobbase::kKindData || G.icol(gcol::kCovFormula) <= 0) return false;
  const int code = G.icol(gcol::kFitCode);
  return code != jobbase::kFitUser && code != jobbase::kFitUserRows && code != jobbase::kFitNone &&
         code != jobbase::kFitTrailCalc;
}

// A value moved away from v within [lo, hi]: by a tenth of its size (at
// least 0.01), the fraction a little different for each parameter i so that
// parameters that start equal do not stay equal.  v itself when the bounds
// leave no room.
double moved(double v, double lo, double hi, int i) {
  const double step = (0.1 + 0.013 * (i % 11)) * std::max(std::fabs(v), 0.1);
  double w = v + step;
  if (w > hi) w = v - step;
  return std::clamp(w, lo, std::max(lo, hi));
}

// The words of the results the fit reads, group by group: a data group's
// packed covariance blocks and its means (or thresholds) result, a
// constraint group's values.  Each as (address, count).
std::vector<std::pair<int, int>> read_results(Vec1<double> X, Vec1<int> IX, int NG) {
  std::vector<std::pair<int, int>> out;
  auto shaped = [&](int res) {
    if (res > 3) out.emplace_back(res, icell(X(res - 2)) * icell(X(res - 1)));
  };
  for (int g = 1; g <= NG; ++g) {
    const GroupView G{X, NG, g};
    const int kind = G.icol(gcol::kKind);
    if (kind == jobbase::kKindConstraint) {
      shaped(G.icol(gcol::kCovResult));
    } else if (kind == jobbase::kKindData) {
      const int code = G.icol(gcol::kFitCode);
      const int res = G.icol(gcol::kCovResult);
      const int v = G.icol(gcol::kDefVars);
      const bool records = code == jobbase::kFitVL || code == jobbase::kFitOrdMix;
      const int n = G.icol(gcol::kNvar) - (records && v != 0 ? icell(X(v)) : 0);
      if (res > 3 && G.icol(gcol::kCovFormula) > 0)
        out.emplace_back(res, group_models(IX, NG, g, code) * runtime::packed_size(n));
      if (G.icol(gcol::kMeansFormula) > 0) shaped(G.icol(gcol::kMeansResult));
    }
  }
  return out;
}

// Every formula the fit reads, at the values now in the parameters'
// elements; value errors are noted, not raised (FMFLAG.SOFT).  False when
// one was met: the point tells nothing.
bool evaluate_read(Vec1<double> X, Vec1<int> IX, int NG) {
  auto& fm = algebra::FMFLAG;
  fm.SOFT = true;
  fm.SOFTERR = 0;
  evaluate_groups(X, IX, NG, false);
  evaluate_groups(X, IX, NG, true);
  for (int g = 1; g <= NG; ++g) {
    const GroupView G{X, NG, g};
    if (G.icol(gcol::kKind) != jobbase::kKindData || G.icol(gcol::kMeansFormula) <= 0) continue;
    jobbase::MAINPR.IGRP = g;
    fm.NMODEL = group_models(IX, NG, g, G.icol(gcol::kFitCode));
    int status = 0;
    algebra::EVFORM(X, jobbase::fkind::kMeans, g, g, status);
  }
  const bool ok = fm.SOFTERR == 0;
  fm.SOFT = false;
  fm.SOFTERR = 0;
  return ok;
}

std::vector<double> snapshot(Vec1<double> X, const std::vector<std::pair<int, int>>& words) {
  std::vector<double> out;
  for (const auto& [a, n] : words)
    for (int k = 0; k < n; ++k) out.push_back(X(a + k));
  return out;
}

// Equal words, a word that is not a number on both sides included.
bool same(const std::vector<double>& a, const std::vector<double>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](double u, double v) { return u == v || (std::isnan(u) && std::isnan(v)); });
}

// The free parameters (1-based) whose move alone changes none of the words
// the fit reads; a point where the formulas meet a value error counts as a
// change (nothing is claimed there).
std::vector<int> idle_parameters(Vec1<double> X, Vec1<int> IX, int NG, const std::vector<double>& x0) {
  const auto& f = FITARR;
  std::vector<int> idle;
  const auto words = read_results(X, IX, NG);
  CPYPAR(X, IX, x0);
  if (!evaluate_read(X, IX, NG)) return idle;
  const std::vector<double> base = snapshot(X, words);
  std::vector<double> x = x0;
  for (int i = 1; i <= f.NPAR; ++i) {
    const auto k = static_cast<std::size_t>(i - 1);
    x[k] = moved(x0[k], X(f.BLOW + i - 1), X(f.BUPP + i - 1), i);
    if (x[k] != x0[k]) {
      CPYPAR(X, IX, x);
      if (evaluate_read(X, IX, NG) && same(base, snapshot(X, words))) idle.push_back(i);
    }
    x[k] = x0[k];
  }
  return idle;
}

std::string element_text(const ParElement& e) {
  if (e.g == 0) return std::string();
  return " (" + std::string(1, static_cast<char>('A' + e.L - 1)) + " " + std::to_string(e.i) + " " +
         std::to_string(e.j) + " of group " + std::to_string(e.g) + ")";
}

}  // namespace

void covariance_symmetry_check(Vec1<double> X, Vec1<int> IX) {
  const auto& f = FITARR;
  auto& m = jobbase::MAINPR;
  auto& fm = algebra::FMFLAG;
  const int NG = icell(X(1));
  bool any = false;
  for (int g = 1; g <= NG && !any; ++g) any = reads_covariance(GroupView{X, NG, g});
  if (!any) return;
  const jobbase::RestoreCell keep_group(m.IGRP);

  // The start values, and a point where every free parameter has moved.
  std::vector<double> x0(X.ptr(f.X), X.ptr(f.X) + f.N);
  std::vector<double> x1 = x0;
  for (int i = 1; i <= f.NPAR; ++i)
    x1[static_cast<std::size_t>(i - 1)] =
        moved(x0[static_cast<std::size_t>(i - 1)], X(f.BLOW + i - 1), X(f.BUPP + i - 1), i);

  fm.ASYM.assign(static_cast<std::size_t>(2 * NG), 0);
  fm.SYMCHK = true;
  for (const std::vector<double>* x : {&x0, &x1}) {
    if (x == &x1 && !f.FREEP) break;
    CPYPAR(X, IX, *x);
    // At the start values an error stops the run as the fit's first
    // evaluation would; at the moved point it only leaves the point unused.
    fm.SOFT = x == &x1;
    fm.SOFTERR = 0;
    const std::vector<int> before = fm.ASYM;
    evaluate_groups(X, IX, NG, false);
    if (fm.SOFTERR != 0) fm.ASYM = before;
    fm.SOFT = false;
    fm.SOFTERR = 0;
  }
  fm.SYMCHK = false;
  const std::vector<int> asym = fm.ASYM;
  fm.ASYM.clear();

  bool warned = false;
  for (int g = 1; g <= NG; ++g) {
    const auto at = static_cast<std::size_t>(2 * (g - 1));
    if (asym[at] == 0 || !reads_covariance(GroupView{X, NG, g})) continue;
    const int line = g <= static_cast<int>(m.COVLIN.size()) ? m.COVLIN[static_cast<std::size_t>(g - 1)] : 0;
    const std::string i = std::to_string(asym[at]), j = std::to_string(asym[at + 1]);
    jobbase::WARNHD();
    write_list(kStdout, {" The covariance formula of group " + std::to_string(g) +
                             (line > 0 ? " (line " + std::to_string(line) + ")" : std::string()) +
                             " does not give a symmetric matrix:"});
    write_list(kStdout, {" its element " + i + "," + j + " differs from element " + j + "," + i +
                             ".  The fit reads only the lower triangle."});
    warned = true;
  }
  if (warned && f.FREEP) {
    const std::vector<int> idle = idle_parameters(X, IX, NG, x0);
    if (!idle.empty()) {
      jobbase::WARNHD();
      write_list(kStdout, {" These free parameters change nothing the fit reads; they count as"});
      write_list(kStdout, {" parameters all the same:"});
      for (const int i : idle) {
        const double s = X(jobbase::FITSTA.PARLST + i - 1);
        write_list(kStdout, {"   parameter " + std::to_string(icell(s)) + element_text(par_element(X, s, false))});
      }
    }
  }
  CPYPAR(X, IX, x0);
}

}  // namespace qv::fit
