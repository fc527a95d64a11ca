#include "fit/fitsetup.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "fit/fitcb.hpp"
#include "fit/objcel.hpp"
#include "fit/throrder.hpp"
#include "fit/topcat.hpp"
#include "jobbase/errmsg.hpp"
#include "jobbase/areas.hpp"
#include "jobbase/fitopt.hpp"
#include "jobbase/htmlrep.hpp"
#include "jobbase/matutil.hpp"
#include "jobbase/tabnames.hpp"
#include "jobbase/vlsum.hpp"
#include "runtime/units.hpp"

namespace qv::fit {

namespace gcol = jobbase::gcol;
using jobbase::GroupView;
using jobbase::icell;

namespace {

// Code of the comparison operators in a compiled formula.
constexpr double kOpGreater = 127;
constexpr double kOpLess = 128;

// Visits the job's bound records in order, group by group, as
// visit(t, lo, hi): t the specification number the record names (-k for
// nonlinear constraint k), lo and hi its bounds.
template <class F>
void for_each_bound_record(Vec1<double> X, F&& visit) {
  const int NG = icell(X(1));
  for (int g = 1; g <= NG; ++g) {
    const GroupView G{X, NG, g};
    const int nrec = G.icol(gcol::kBoundCount);
    const int ra = G.icol(gcol::kBounds);
    for (int r = 0; r < nrec; ++r) {
      const int at = ra + 3 * r;
      visit(X(at), X(at + 1), X(at + 2));
    }
  }
}

// The bounds that the bound records give each free parameter (lo and hi
// indexed from 0), later records over earlier ones; a parameter that no
// record names keeps what lo and hi hold.  One walk over the records.
void parameter_bounds(Vec1<double> X, std::vector<double>& lo, std::vector<double>& hi) {
  for_each_bound_record(X, [&](double t, double tlo, double thi) {
    const int i = t >= 0.0 ? parameter_index(t) : 0;
    if (i < 1 || i > static_cast<int>(lo.size())) return;
    lo[static_cast<std::size_t>(i - 1)] = tlo;
    hi[static_cast<std::size_t>(i - 1)] = thi;
  });
}

// Checks that IWORKS words up to last exist (sizes computed in 64 bits).
void check_iroom(long long last) {
  const int lim = jobbase::MAINPR.WSLIM;
  jobbase::CHKIMEM(last > lim ? lim + 1 : static_cast<int>(last));
}

// A stored matrix that may carry parameters: its group, letter, type, order,
// element count and storage address (specification numbers, then values).
struct ParMatrix {
  int g, L, type, rows, cols, n, a;
};

// Visits the matrices that may carry parameters in the order the start
// values are taken (group, letter); the raw-data view (%R) carries none.
// The visitor returns false to stop the walk.
template <class F>
void for_each_parameter_matrix(Vec1<double> X, int NG, F&& visit) {
  for (int g = 1; g <= NG; ++g) {
    const GroupView G{X, NG, g};
    if (G.B() < 1) continue;
    const int raw = G.icol(gcol::kRawLetter);
    for (int L = 1; L <= 26; ++L) {
      int type = icell(G.type(L));
      if (!jobbase::parameter_type(type) || L == raw) continue;
      const int rows = icell(G.rows(L)), cols = icell(G.cols(L));
      const int a = icell(G.addr(L));
      if (a < 1) continue;
      if (!visit(ParMatrix{g, L, type, rows, cols, jobbase::NELEM(type, rows, cols), a})) return;
    }
  }
}

// Whether a bound record of some group names free parameter i (1-based).
bool user_bound(int i) {
  const auto& named = FITBND.NAMED;
  return i >= 1 && i <= static_cast<int>(named.size()) && named[static_cast<std::size_t>(i - 1)] != 0;
}

// The default bound (-kParBound or +kParBound) on which the value v of a
// parameter with bounds lo and hi lies, within a millionth of the bound's
// size; 0 when it lies on neither.
double default_bound_met(double lo, double hi, double v) {
  constexpr double kOn = kParBound * 1.0e-6;
  if (lo == -kParBound && v <= lo + kOn) return lo;
  if (hi == kParBound && v >= hi - kOn) return hi;
  return 0.0;
}

// The bound of a default-bound row as the warnings print it.
std::string bound_text(double b) { return b < 0.0 ? "-10000" : "+10000"; }

// Heading and first line of a default-bound warning: the parameter and the
// element that carries it, as a Bound statement names it (letter, group,
// row, column).
std::string warn_head(double s, const ParElement& e) {
  jobbase::WARNHD();
  runtime::write_list(runtime::kStdout, {});
  const std::string ref = std::string(1, static_cast<char>('A' + e.L - 1)) + " " + std::to_string(e.g) + " " +
                          std::to_string(e.i) + " " + std::to_string(e.j);
  runtime::write_list(runtime::kStdout,
                      {" Parameter " + std::to_string(icell(s)) + ", element " + ref + " (matrix " + ref.substr(0, 1) +
                       " of group " + std::to_string(e.g) + ", row " + std::to_string(e.i) + ", column " +
                       std::to_string(e.j) + "),"});
  return ref;
}

// The advice that ends a default-bound warning.  Data in large units are the
// usual cause, and rescaling them is the better remedy: it names that first,
// with the factor (the power of ten that brings a variable's spread to a few
// units), and then a Bound statement for the element that moves the bound b
// it met (the other one stays) to a power of ten at least ten times beyond
// the larger of the value v and the parameter's start value, at most the
// optimizer's infinite bound, 1e15; so the warnings on a start value and on
// the estimate advise the same statement.  A value that is not a number (a
// start value or an estimate of a continued fit gone wrong) counts as none:
// with no other it advises the first power beyond the default bound.  The
// test is isnan, not std::fmax, which may pass a signalling NaN on.  The
// statement may stand in any group, before its End (and before its Options
// line, if it has one).
void widen_advice(const std::string& ref, double v, double start, double b) {
  const double av = std::isnan(v) ? 0.0 : std::fabs(v);
  const double as = std::isnan(start) ? 0.0 : std::fabs(start);
  const double m = std::max({av, as, kParBound});
  const double wide = std::min(std::pow(10.0, std::ceil(std::log10(m)) + 1.0), 1.0e15);
  const std::string w = std::to_string(static_cast<long long>(wide));
  const std::string lo = b < 0.0 ? "-" + w : "-10000";
  const std::string hi = b < 0.0 ? "10000" : w;
  auto line = [](const char* text) { runtime::write_list(runtime::kStdout, {text}); };
  line(" Data in large units are the likely cause.  Rescaling them is the better remedy:");
  line(" divide each variable by the power of ten that brings its spread to a few units");
  line(" (by 1000 when its standard deviation is in the thousands).  Or widen the bounds:");
  line(" before End (and before the Options line, if the group has one), write for instance");
  runtime::write_list(runtime::kStdout, {"    Bound " + lo + " " + hi + " " + ref});
}

// The note on start values given between -0.01 and +0.01 (not 0: a zero is
// no value of the data's size) that the search starts from 0.01 instead:
// once per job, naming the largest of them and their count, with the two
// remedies for data in small units.  A parameter whose bounds leave out
// 0.01 starts on its bound (the remedy at work) and is not counted.  A job
// that continues a fit (or a restored model) starts from the earlier
// estimates, not from values a statement gave: no note there.
void replaced_start_note(Vec1<double> X, const std::vector<double>& given) {
  const auto& f = FITARR;
  if (jobbase::MAINPR.CONTJOB) return;
  int count = 0, largest = 0;
  for (int i = 1; i <= f.NPAR; ++i) {
    const double v = given[static_cast<std::size_t>(i - 1)];
    if (v == 0.0 || start_value(v) == v) continue;
    if (kStartMin < X(f.BLOW + i - 1) || kStartMin > X(f.BUPP + i - 1)) continue;
    ++count;
    if (largest == 0 || std::fabs(v) > std::fabs(given[static_cast<std::size_t>(largest - 1)])) largest = i;
  }
  if (count == 0) return;
  const double s = X(jobbase::FITSTA.PARLST + largest - 1);
  warn_head(s, par_element(X, s, true));
  const double v = given[static_cast<std::size_t>(largest - 1)];
  // The field of 11 leaves a blank before a positive value only.
  const char* head = v < 0.0 ? " has the start value " : " has the start value";
  if (count == 1) {
    runtime::write_fmt(runtime::kStdout, "(a,1pe11.4,a)", {head, v, ", between -0.01 and +0.01;"});
    runtime::write_list(runtime::kStdout, {" the search starts from 0.01 instead."});
  } else {
    runtime::write_fmt(runtime::kStdout, "(a,1pe11.4,a)",
                       {head, v, ", the largest of " + std::to_string(count) + " start values"});
    runtime::write_list(runtime::kStdout, {" between -0.01 and +0.01; the search starts each of them from 0.01."});
  }
  runtime::write_list(runtime::kStdout, {" If the data are in small units, rescale them to values of a few units,"});
  runtime::write_list(runtime::kStdout, {" or write Bound statements of the data's size: a start value outside"});
  runtime::write_list(runtime::kStdout, {" its bounds is moved onto the bound."});
}

}  // namespace

double start_value(double v) {
  if (v > -kStartMin && v < kStartMin) return kStartMin;
  return v;
}

int parameter_index(double s) { return FITPAR.PLACE.find(s); }

void set_parameter_places(Vec1<double> X, int parlst, int npar) {
  FITPAR.reset();
  FITPAR.PLACE = jobbase::NumberPlaces(static_cast<std::size_t>(std::max(npar, 0)));
  for (int i = 1; i <= npar; ++i) FITPAR.PLACE.add(X(parlst + i - 1), i);
}

// The element of parameter s in the order the start values are taken
// (group, letter, stored element): the first one, or the last one (whose
// value gave the start value).  The first warning that asks walks the
// elements once and keeps both for every parameter.
ParElement par_element(Vec1<double> X, double s, bool last) {
  auto& p = FITPAR;
  if (!p.WALKED) {
    p.WALKED = true;
    p.FIRST.assign(static_cast<std::size_t>(FITARR.NPAR), ParElement{});
    p.LAST.assign(static_cast<std::size_t>(FITARR.NPAR), ParElement{});
    for_each_parameter_matrix(X, icell(X(1)), [&](const ParMatrix& m) {
      const bool below = m.type == jobbase::kTypeSubdiag || m.type == jobbase::kTypeStand;
      int i = below ? 2 : 1, j = 1;
      for (int k = 1; k <= m.n; ++k) {
        if (k > 1) jobbase::NXTELM(i, j, m.rows, m.cols, m.type);
        const double v = X(m.a + k - 1);
        const int at = v > 0.0 ? parameter_index(v) : 0;
        if (at < 1 || at > FITARR.NPAR) continue;
        const ParElement e{m.g, m.L, i, j};
        const auto u = static_cast<std::size_t>(at - 1);
        if (p.FIRST[u].g == 0) p.FIRST[u] = e;
        p.LAST[u] = e;
      }
      return true;
    });
  }
  const int at = parameter_index(s);
  if (at < 1 || at > static_cast<int>(p.FIRST.size())) return ParElement{};
  return last ? p.LAST[static_cast<std::size_t>(at - 1)] : p.FIRST[static_cast<std::size_t>(at - 1)];
}


long long fit_nw(long long n, long long nclin, long long nnlcon) {
  if (nclin == 0 && nnlcon == 0) return 20 * n;
  if (nnlcon == 0) return 2 * n * n + 20 * n + 11 * nclin;
  return 2 * n * n + 20 * n + 11 * nclin + 21 * nnlcon + n * nclin + 2 * n * nnlcon;
}

void FITCNT(Vec1<double> X, Vec1<int> IX, jobbase::Labtab& LABTAB, int NS) {
  auto& f = FITARR;
  int npar = 0, nstat = 0;
  jobbase::VLSUMM(X, IX, LABTAB, NS, npar, nstat);
  jobbase::FITSTA.NSTTOT = static_cast<long long>(nstat) + jobbase::FITOPT.DF;
  f.NPAR = npar;
  f.FREEP = npar > 0;
  f.N = npar > 0 ? npar : 1;
}

void FITLAY(Vec1<double> X, Vec1<int> IX) {
  auto& f = FITARR;
  auto& m = jobbase::MAINPR;
  const int NG = icell(X(1));
  const int N = f.N;
  const int NPAR = f.NPAR;
  const int PARLST = jobbase::FITSTA.PARLST;

  // Each parameter's place in the list, for the lookups below.
  set_parameter_places(X, PARLST, NPAR);

  // Start values: the last element visited that carries a parameter gives
  // its value.
  std::vector<double> start(static_cast<std::size_t>(NPAR), 0.0), given(start);
  for_each_parameter_matrix(X, NG, [&](const ParMatrix& m) {
    for (int k = 1; k <= m.n; ++k) {
      const double s = X(m.a + k - 1);
      if (s <= 0.0) continue;
      const int i = parameter_index(s);
      if (i == 0) {
        runtime::write_list(runtime::kStdout, {" Subroutine FIT confused"});
        jobbase::ERRMSG(136);
      }
      given[static_cast<std::size_t>(i - 1)] = X(m.a + m.n + k - 1);
      start[static_cast<std::size_t>(i - 1)] = start_value(X(m.a + m.n + k - 1));
    }
    return true;
  });

  // Ordinal variables whose top category is read as open above while their
  // unused thresholds rows carry parameters or shared values: a warning.
  top_category_warnings(open_top_categories(X, IX));

  // The order of the thresholds of ordinal variables with an empty category,
  // as linear rows (their start point: the start values within the
  // parameters' bounds, as the optimizer takes them).
  std::vector<OrderRow> order;
  if (f.FREEP) {
    std::vector<double> x0 = start;
    std::vector<double> lo(static_cast<std::size_t>(NPAR), -kParBound), hi(static_cast<std::size_t>(NPAR), kParBound);
    parameter_bounds(X, lo, hi);
    for (std::size_t k = 0; k < x0.size(); ++k) x0[k] = std::min(std::max(x0[k], lo[k]), std::max(lo[k], hi[k]));
    order = threshold_order_rows(X, IX, x0);
  }

  // Constraint count and the dimensions of the optimizer's arrays.
  f.NNLCON = 0;
  for (int g = 1; g <= NG; ++g) {
    const GroupView G{X, NG, g};
    if (G.icol(gcol::kKind) == jobbase::kKindConstraint) f.NNLCON += G.icol(gcol::kNstat);
  }
  f.NCLIN = static_cast<int>(order.size());
  f.LDA = std::max(1, f.NCLIN);
  f.LDJAC = f.NNLCON > 1 ? f.NNLCON : 1;
  f.LDRFAC = N;
  f.NCTOTL = N + f.NCLIN + f.NNLCON;
  f.NIW = 3 * N + f.NCLIN + 2 * f.NNLCON;
  // In 64 bits: for a large N the length passes the integers long before the
  // workspace check below refuses it.
  const long long nw = fit_nw(N, f.NCLIN, f.NNLCON);

  // The real arrays from WSTOP, each after the previous one.
  long long top = m.WSTOP;
  auto take = [&top](long long words) {
    const long long at = top;
    top += words;
    return at;
  };
  const long long alin = take(static_cast<long long>(f.LDA) * N);
  const long long blow = take(f.NCTOTL);
  const long long bupp = take(f.NCTOTL);
  const long long cnlval = take(f.LDJAC);
  const long long cnljac = take(static_cast<long long>(f.LDJAC) * N);
  const long long xmult = take(f.NCTOTL);
  const long long gobj = take(N);
  const long long rfac = take(static_cast<long long>(N) * N);
  take(1);
  const long long w = take(nw);
  const long long x = take(N);
  take(1);
  jobbase::check_room(top - 1);
  f.NW = static_cast<int>(nw);
  f.ALIN = static_cast<int>(alin);
  f.BLOW = static_cast<int>(blow);
  f.BUPP = static_cast<int>(bupp);
  f.CNLVAL = static_cast<int>(cnlval);
  f.CNLJAC = static_cast<int>(cnljac);
  f.XMULT = static_cast<int>(xmult);
  f.GOBJ = static_cast<int>(gobj);
  f.RFAC = static_cast<int>(rfac);
  f.W = static_cast<int>(w);
  f.X = static_cast<int>(x);
  // A job without free parameters gives the optimizer's arrays one
  // placeholder parameter: 0, not whatever an earlier evaluation left in
  // that word (the debug listing prints it).
  if (!f.FREEP) X(f.X) = 0.0;
  m.WSTOP = static_cast<int>(top);

  // The integer arrays from IWSTOP.
  const long long itop = static_cast<long long>(m.IWSTOP) + f.NCTOTL + f.NIW;
  check_iroom(itop - 1);
  f.ISTATE = m.IWSTOP;
  f.IW = m.IWSTOP + f.NCTOTL;
  m.IWSTOP = static_cast<int>(itop);

  OBJCEL.XBASE = f.X;
  FITCB.FCFIRST = true;

  for (int i = 1; i <= NPAR; ++i) X(f.X + i - 1) = start[static_cast<std::size_t>(i - 1)];

  // Default bounds.
  for (int i = 1; i <= f.NCTOTL; ++i) {
    const bool par = i <= N;
    X(f.BLOW + i - 1) = par ? -kParBound : 0.0;
    X(f.BUPP + i - 1) = par ? kParBound : 0.0;
  }

  // The order rows: ALIN (LDA x N, by columns) and their bounds after the
  // variables' (x(upper) - x(lower) >= bound, no upper bound).
  for (long long k = 0; k < static_cast<long long>(f.LDA) * N; ++k) X(f.ALIN + static_cast<int>(k)) = 0.0;
  for (int r = 1; r <= f.NCLIN; ++r) {
    const OrderRow& row = order[static_cast<std::size_t>(r - 1)];
    if (row.upper > 0) X(f.ALIN + (row.upper - 1) * f.LDA + r - 1) = 1.0;
    if (row.lower > 0) X(f.ALIN + (row.lower - 1) * f.LDA + r - 1) = -1.0;
    X(f.BLOW + N + r - 1) = row.bound;
    X(f.BUPP + N + r - 1) = kConBound;
  }

  // Constraint rows by the comparison in each constraint group's formula.
  // The rows follow the N variable rows and the order rows (N = NPAR
  // whenever there is anything to optimise; a job without free parameters
  // keeps its one dummy variable row apart from them).
  int o = f.NCLIN;
  for (int g = 1; g <= NG; ++g) {
    const GroupView G{X, NG, g};
    if (G.icol(gcol::kKind) != jobbase::kKindConstraint) continue;
    G.col(gcol::kConDirection) = 0;
    const int mv = G.icol(gcol::kNstat);
    const int fa = G.icol(gcol::kCovFormula);
    int op = 0;
    if (fa >= 1) {
      const int ncode = icell(X(fa));
      for (int k = 1; k <= ncode && op == 0; ++k) {
        const double code = X(fa + k);
        if (code == kOpGreater || code == kOpLess) op = icell(code);
      }
    }
    for (int r = N + o + 1; r <= N + o + mv; ++r) {
      if (op == kOpGreater) X(f.BUPP + r - 1) = kConBound;
      if (op == kOpLess) X(f.BLOW + r - 1) = -kConBound;
    }
    if (op == kOpGreater) G.col(gcol::kConDirection) = 1;
    if (op == kOpLess) G.col(gcol::kConDirection) = -1;
    o += mv;
  }

  // The user's bound records, later ones over earlier ones.
  FITBND.NAMED.assign(static_cast<std::size_t>(NPAR), 0);
  for_each_bound_record(X, [&](double t, double lo, double hi) {
    int row = 0;
    if (t < 0.0) {
      const int k = icell(-t);
      if (k >= 1 && k <= f.NNLCON) row = N + f.NCLIN + k;
    } else {
      row = parameter_index(t);
      if (row != 0) FITBND.NAMED[static_cast<std::size_t>(row - 1)] = 1;
    }
    if (row == 0) return;
    X(f.BLOW + row - 1) = lo;
    X(f.BUPP + row - 1) = hi;
  });

  // A start value outside the default bounds is moved onto the bound by the
  // optimizer: say so, where no bound record set the bounds.
  FITBND.START.assign(static_cast<std::size_t>(NPAR), 0.0);
  for (int i = 1; i <= NPAR; ++i) FITBND.START[static_cast<std::size_t>(i - 1)] = X(f.X + i - 1);
  if (!f.FREEP) return;
  replaced_start_note(X, given);
  for (int i = 1; i <= NPAR; ++i) {
    const double v = X(f.X + i - 1);
    const double lo = X(f.BLOW + i - 1), hi = X(f.BUPP + i - 1);
    if (v >= lo && v <= hi) continue;
    if (user_bound(i)) continue;
    const double s = X(PARLST + i - 1);
    const std::string ref = warn_head(s, par_element(X, s, true));
    const double b = v < lo ? lo : hi;
    // A three-digit exponent gets its letter too.
    runtime::write_fmt(runtime::kStdout, std::fabs(v) < 1.0e100 ? "(a,1pe11.4,a)" : "(a,1pe12.4e3,a)",
                       {" has the start value", v, ", outside its default bounds of -10000 and +10000;"});
    runtime::write_list(runtime::kStdout, {" the search starts from the bound of " + bound_text(b) + " instead."});
    widen_advice(ref, v, v, b);
  }
}

int BNDWRN(Vec1<double> X) {
  const auto& f = FITARR;
  if (!f.FREEP) return 0;
  int held = 0;
  const int PARLST = jobbase::FITSTA.PARLST;
  for (int i = 1; i <= f.NPAR; ++i) {
    const double v = X(f.X + i - 1);
    const double b = default_bound_met(X(f.BLOW + i - 1), X(f.BUPP + i - 1), v);
    if (b == 0.0) continue;
    if (user_bound(i)) continue;
    const double s = X(PARLST + i - 1);
    const std::string ref = warn_head(s, par_element(X, s, false));
    runtime::write_list(runtime::kStdout,
                        {" ended the search on its default bound of " + bound_text(b) + ".  If the bound holds it"});
    runtime::write_list(runtime::kStdout, {" there, the estimate and the fit are wrong."});
    const auto k = static_cast<std::size_t>(i - 1);
    widen_advice(ref, v, k < FITBND.START.size() ? FITBND.START[k] : v, b);
    held += 1;
  }
  return held;
}

bool on_default_bound(Vec1<double> X, int i, double v) {
  const auto& f = FITARR;
  if (i < 1 || i > f.NPAR) return false;
  if (default_bound_met(X(f.BLOW + i - 1), X(f.BUPP + i - 1), v) == 0.0) return false;
  return !user_bound(i);
}

}  // namespace qv::fit
