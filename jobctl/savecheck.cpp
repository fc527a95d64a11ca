#include "jobctl/savecheck.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>
#include <utility>
#include <vector>

#include "fit/likcis.hpp"
#include "fit/outreq.hpp"
#include "jobbase/lexer.hpp"
#include "jobbase/syminv.hpp"
#include "jobbase/tabnames.hpp"
#include "jobbase/workspace.hpp"
#include "jobctl/bounds.hpp"
#include "runtime/packidx.hpp"

namespace qv::jobctl {

using namespace jobbase;
using runtime::Vec1;

namespace {

// A whole number (not NaN, not infinite).
bool whole(double v) { return std::isfinite(v) && v == std::floor(v); }

// An interval's critical value is the one its statement derived from the
// percentage: the 1 df chi-squared quantile of it (3.841... for the 95%
// of a statement without one); the percentage is one the statement takes,
// kIntvPctLow to kIntvPctHigh (up to the rounding of 100 - 100 alpha).
bool critical_value_sound(double crit, double pct) {
  if (!(pct >= kIntvPctLow - 1e-9 && pct <= kIntvPctHigh + 1e-9)) return false;
  const double alpha = (100.0 - pct) / 100.0;
  const double want = interval_criterion(alpha);
  // The statement stores the quantile to the rounding (files written before
  // hold the general quantile routine's value, good to about 1e-6).
  return std::isfinite(want) && std::abs(crit - want) <= 1e-5 * want;
}

// How far two roundings of ln det A may lie apart: the data reader takes the
// determinant of the packed symmetric A of order n by an LU factorisation
// and the check by the Cholesky factor L (packed by rows).  Each is the
// determinant of a matrix within a few n eps ||A|| of A, which moves ln det
// by up to about n^2 eps cond(A) (cond in the 1-norm, the inverse's columns
// solved from L); never less than 1e-8 of |ln det| (at least 1e-8).  A
// matrix of condition 1e11 of order 3 gives LU and Cholesky values 1.1e-6
// apart.
double logdet_tolerance(const std::vector<double>& A, const std::vector<double>& L, int n, double logdet) {
  const double floor = 1e-8 * std::max(1.0, std::abs(logdet));
  auto at = [](const std::vector<double>& P, int i, int j) {
    return P[static_cast<std::size_t>(runtime::packed_index(std::max(i, j), std::min(i, j)) - 1)];
  };
  double normA = 0.0, normInv = 0.0;
  std::vector<double> x(static_cast<std::size_t>(n) + 1);
  for (int j = 1; j <= n; ++j) {
    double sum = 0.0;
    for (int i = 1; i <= n; ++i) sum += std::abs(at(A, i, j));
    normA = std::max(normA, sum);
    // Column j of the inverse: L y = e_j, then L' x = y.
    for (int i = 1; i <= n; ++i) {
      double v = i == j ? 1.0 : 0.0;
      for (int k = 1; k < i; ++k) v -= at(L, i, k) * x[static_cast<std::size_t>(k)];
      x[static_cast<std::size_t>(i)] = v / at(L, i, i);
    }
    for (int i = n; i >= 1; --i) {
      double v = x[static_cast<std::size_t>(i)];
      for (int k = i + 1; k <= n; ++k) v -= at(L, k, i) * x[static_cast<std::size_t>(k)];
      x[static_cast<std::size_t>(i)] = v / at(L, i, i);
    }
    sum = 0.0;
    for (int i = 1; i <= n; ++i) sum += std::abs(x[static_cast<std::size_t>(i)]);
    normInv = std::max(normInv, sum);
  }
  const double cond = normA * normInv;
  if (!std::isfinite(cond)) return floor;
  return std::max(floor, 4.0 * n * n * std::numeric_limits<double>::epsilon() * cond);
}

// The restored model with the tests of its words.  Sizes are worked out in
// doubles, so that absurd words cannot overflow them.
class Model {
 public:
  Model(Vec1<double> X, int nx, Vec1<int> IX, int niw, int ns, int ng)
      : X_(X), nx_(nx), IX_(IX), niw_(niw), ns_(ns), ng_(ng), lo_(kGrpCols * static_cast<double>(ng) + 2.0) {}

  bool sound() const {
    // The integer group table, IX(2 + k*NG + g) for the columns 0..10,
    // lies inside the restored integers.
    if (niw_ < 2 + static_cast<long long>(kIgrpCols) * ng_) return false;
    for (int g = 1; g <= ng_; ++g)
      if (!group_sound(g)) return false;
    for (int g = 1; g <= ng_; ++g)
      if (!interval_labels_sound(g)) return false;
    return storage_disjoint() && storage_abuts();
  }

 private:
  // A whole count from 0 to top.
  static bool count(double v, double top) { return whole(v) && v >= 0.0 && v <= top; }
  // n words from X(a) lie inside the model, past the group table (no
  // address of a saved model points into X(1) or the group table; an empty
  // area is 0 or starts anywhere past the table up to nx).
  bool area(double a, double n) const {
    if (!whole(a) || !(n >= 0.0)) return false;
    if (n == 0.0) return a == 0.0 || (a >= lo_ && a <= nx_);
    return a >= lo_ && a + n - 1.0 <= nx_;
  }
  // n integers from IX(a) lie inside the restored integers, past the
  // integer group table (its last word is IX(2 + kIgrpCols NG); the job's
  // integer areas start after it).
  bool iarea(int a, double n) const {
    return a >= kIgrpCols * static_cast<double>(ng_) + 3.0 && n >= 0.0 && a + n - 1.0 <= niw_;
  }
  // A label slot: 0 (none) or a slot of the restored table, or the next free
  // one (a label block made for a matrix whose labels were never read).
  bool slot(double v) const { return count(v, ns_); }
  // A word of X as an address (after area() said it is one).
  int at(double a) const { return static_cast<int>(a); }
  double col(int k, int g) const { return GRPTAB(X_, ng_, k, g); }

  // A code list of n codes from X(first): letters, functions and operators
  // are whole codes from 1 to 200 (temporaries are never stored).
  bool codes_sound(int first, double n) const {
    for (int k = 0; k < static_cast<int>(n); ++k) {
      const double code = X_(first + k);
      if (!(code >= 1.0 && code <= 200.0) || !whole(code)) return false;
    }
    return true;
  }
  // The code count at X(a) and its codes.
  bool code_list(double a) const {
    if (!area(a, 1.0)) return false;
    const double n = X_(at(a));
    return count(n, nx_) && area(a, n + 1.0) && codes_sound(at(a) + 1, n);
  }
  // A formula's result: its values row by row at a, after a header of three
  // words (type, rows, columns).
  bool result(double a) const {
    if (!area(a - 3.0, 3.0)) return false;
    const double rows = X_(at(a) - 2), cols = X_(at(a) - 1);
    return count(rows, nx_) && count(cols, nx_) && area(a, rows * cols);
  }

  // A matrix declared as a view of stored figures ("%" forms): its values
  // are the words behind the n that its address leaves for specification
  // numbers, which a view has none of.
  bool view_sound(int g, double type, double rows, double cols, double addr) const {
    int t = static_cast<int>(type);  // NELEM reads a view's type as FU or SY
    const double n = NELEM(t, static_cast<int>(rows), static_cast<int>(cols));
    if (!whole(addr)) return false;
    if (n == 0.0) return std::abs(addr) <= nx_;
    // The fit-function value of a group (%F): one word of the group table.
    const double fv = addr + 1.0 - (1.0 + gcol::kFitValue * static_cast<double>(ng_));
    if (type == kTypeViewFull && n == 1.0 && fv >= 1.0 && fv <= ng_) return true;
    // Observed data, a table's counts, the raw data or a formula's result,
    // inside the model past the group table; the figures start where the
    // view's form puts them: a group's observed matrix or table (%O, %C),
    // its covariance result (%E) or the proportions behind its header (%P),
    // this group's raw data (%R).
    const double first = addr + n;
    bool known = first == col(gcol::kRawData, g);
    for (int h = 1; h <= ng_ && !known; ++h)
      known = first == col(gcol::kObsData, h) || first == col(gcol::kCovResult, h) ||
              first == col(gcol::kCovResult, h) + 3.0;
    return known && area(first, n);
  }
  bool group_sound(int g) const;
  bool matrices_sound(int g) const;
  bool records_sound(int g) const;
  bool categories_sound(int g, int A, int J, const std::vector<int>& top) const;
  bool pattern_flag_sound(int r, int q) const;
  bool lists_sound(int g) const;
  bool derived_sound(int g) const;
  bool interval_labels_sound(int g) const;
  bool storage_disjoint() const;
  bool storage_abuts() const;
  std::vector<double> starts() const;
  bool gap_sound(double from, double to, const std::vector<double>& starts) const;
  bool first_job_lists_end(int last, int lo, int* first = nullptr) const;
  bool lists_fill(int a, int to) const;
  bool later_letters_past(int g, int first, int c, int last) const;
  bool shared_storage(int g, int L) const;
  bool declared_storage_at(double a) const;
  bool letter_at_or_past(double a) const;
  bool listed_letter_past(int first, double a) const;
  double stored_words(int g, int L) const;
  bool inside_storage(double a) const;
  bool redeclared_storage(double from, double to, bool zeros) const;
  double element_word(int B, int L, int i, int j) const;

  Vec1<double> X_;
  int nx_;
  Vec1<int> IX_;
  int niw_;
  int ns_;
  int ng_;
  double lo_;  // the first word past the group table
};

bool Model::group_sound(int g) const {
  using namespace gcol;
  // Counts that size loops and areas, and the codes that choose the readers.
  for (int k : {kNi, kNvar, kNstat, kBoundCount})
    if (!count(col(k, g), kWsWords)) return false;
  const double kind = col(kKind, g);
  if (kind != kKindData && kind != kKindConstraint && kind != kKindCalc && kind != kKindSim) return false;
  const double code = col(kFitCode, g);
  if (!whole(code) || !((code >= 0.0 && code <= kFitOrdMix) || code == kFitTrailCalc)) return false;
  if (!count(col(kRawLetter, g), 26)) return false;
  if (!slot(col(kTitle, g)) || !slot(col(kVarLabels, g))) return false;

  // Every address column points inside the model.
  for (int k : {kObsData, kMattab, kCovFormula, kCovResult, kBounds, kWeights, kObsMeans, kObsSkew, kObsKurt,
                kRawData, kMeansFormula, kMeansResult, kIdCodes, kRecords, kParList, kWeightFormula,
                kWeightResult, kRecordBlock, kOutRequests})
    if (!area(col(k, g), 0.0)) return false;
  // The formulas' code lists and results.
  for (int k : {kCovFormula, kMeansFormula, kWeightFormula})
    if (col(k, g) >= 1.0 && !code_list(col(k, g))) return false;
  for (int k : {kCovResult, kMeansResult, kWeightResult})
    if (col(k, g) >= 1.0 && !result(col(k, g))) return false;
  // A formula with codes keeps its result right behind its code list and
  // the three header words; the formula machine writes there at every
  // evaluation, so no other address (0 included) may stand in that column.
  for (const auto& [fk, rk] : {std::pair{kCovFormula, kCovResult}, std::pair{kMeansFormula, kMeansResult},
                               std::pair{kWeightFormula, kWeightResult}}) {
    const double a = col(fk, g);
    if (a >= 1.0 && X_(at(a)) >= 1.0 && col(rk, g) != a + X_(at(a)) + 4.0) return false;
  }

  // A formula's text slot heads its code list, two words before it; a
  // slot without a formula, or a formula without its slot, is damage.
  for (const auto& [fk, sk] : {std::pair{kCovFormula, fslot::kCov}, std::pair{kMeansFormula, fslot::kMeans},
                               std::pair{kWeightFormula, fslot::kWeight}}) {
    const double a = col(fk, g), h = col(kMattab, g) >= 1.0 && area(col(kMattab, g), kMattabWords)
                                          ? MTFSLT(X_, at(col(kMattab, g)), sk)
                                          : 0.0;
    if (((a >= 1.0 && X_(at(a)) >= 1.0) || h != 0.0) && h != a - 2.0) return false;
  }
  // Per-case evaluation of raw data: a formula that names the raw-data
  // letter is evaluated case by case (1 the means, 2 the covariances).
  const double dep = col(kCaseDepend, g);
  if (!whole(dep) || dep < 0.0) return false;
  if (const double R = col(kRawLetter, g); R != 0.0) {
    auto names = [&](int fk) {
      const double a = col(fk, g);
      if (!(a >= 1.0)) return false;
      for (int k = 1; k <= icell(X_(at(a))); ++k)
        if (X_(at(a) + k) == R) return true;
      return false;
    };
    if ((names(kCovFormula) && (dep == 0.0 || dep == 1.0)) || (names(kMeansFormula) && (dep == 0.0 || dep == 2.0)))
      return false;
  }

  // Observed data that the fit reads by the number of variables: the
  // observed matrix of the matrix fit functions (at least its lower
  // triangle) and the observed means.
  const double p = col(kNvar, g);
  if (col(kObsData, g) >= 1.0 && code >= kFitLS && code <= kFitGLS && !area(col(kObsData, g), p * (p + 1.0) / 2.0))
    return false;
  if (col(kObsMeans, g) >= 1.0 && !area(col(kObsMeans, g), p)) return false;
  // Raw records: NO cases of NI values each (NI the number of variables
  // after a selection), which the raw and the user-defined fit functions
  // read case by case.
  if (col(kRawData, g) >= 1.0 &&
      !area(col(kRawData, g), std::max(col(kNi, g), col(kNvar, g)) * col(kNobs, g)))
    return false;
  // The bound records: target, lower and upper bound, numbers all (a
  // script's 1e999 is an infinite bound; nothing stores a NaN).
  if (col(kBoundCount, g) > 0.0) {
    if (!area(col(kBounds, g), 3.0 * col(kBoundCount, g))) return false;
    for (int k = 0; k < 3 * static_cast<int>(col(kBoundCount, g)); ++k)
      if (std::isnan(X_(at(col(kBounds, g)) + k))) return false;
  }
  return matrices_sound(g) && records_sound(g) && lists_sound(g) && derived_sound(g);
}

// The words that the readers derive from other stored words, checked
// against them: the sample size, the statistics count and the determinant
// of the observed matrix, and a contingency table's total count.
bool Model::derived_sound(int g) const {
  using namespace gcol;
  const double code = col(kFitCode, g);
  const bool data = col(kKind, g) == kKindData;
  const double N = col(kNobs, g);
  const double p = col(kNvar, g);
  // A constraint or calculation group reads no data: its kind says how the
  // fit takes the group (a data group taken as a constraint adds its
  // expected matrix to the constraints and none of its statistics).
  // A simulation group reads none either (only a data group's line is
  // followed by data).
  const double kind = col(kKind, g);
  if (kind == kKindConstraint || kind == kKindCalc || kind == kKindSim)
    for (int k : {kObsData, kRawData, kRecords, kObsMeans, kWeights})
      if (col(k, g) != 0.0) return false;
  // A calculation or simulation group keeps the counts its group line gave:
  // NI variables and their NI(NI+1)/2 statistics.
  const double ni = col(kNi, g);
  if ((kind == kKindCalc || kind == kKindSim) && (col(kNvar, g) != ni || col(kNstat, g) != ni * (ni + 1.0) / 2.0))
    return false;
  // A data group's statistics are those of its variables, except a
  // table's (its columns stand in that word).
  if (data && code != kFitTable && col(kNstat, g) != p * (p + 1.0) / 2.0) return false;
  // A constraint group's count is the elements of its formula's result.
  if (kind == kKindConstraint && col(kCovFormula, g) >= 1.0 && X_(at(col(kCovFormula, g))) >= 1.0) {
    const double r = col(kCovResult, g);
    int type = icell(X_(at(r) - 3));
    if (col(kNstat, g) != NELEM(type, icell(X_(at(r) - 2)), icell(X_(at(r) - 1)))) return false;
  }
  const bool records = code == kFitVL || (code >= kFitOrd12 && code <= kFitOrdMix);
  // The fit code is the one the group's data give: the readers of records,
  // raw data and tables set it, the options line sets AWLS only where there
  // are weights, and a group of records is fitted as records whatever the
  // options line said.
  if (data) {
    // Raw data keep NI values per case; a selection reads no more
    // variables than that (a table's variables are counted otherwise).
    if (code != kFitTable && col(kNvar, g) > col(kNi, g)) return false;
    if ((code == kFitAWLS && col(kWeights, g) == 0.0) || (code == kFitRaw && col(kRawData, g) == 0.0) ||
        (code == kFitTable && col(kObsData, g) == 0.0) || (records != (col(kRecords, g) != 0.0)))
      return false;
  }
  if (data && records) {
    // The statistics count of records is that of their variables, as the
    // group line and a selection set it.
    if (col(kNstat, g) != p * (p + 1.0) / 2.0) return false;
    // The ordinal fit's summary block is made by the data summary of every
    // fit, and its category counts are the ones an HI statement gave: a
    // saved group of ordinal records points at it.
    if (code == kFitOrdMix && col(kRecords, g) >= 4.0 && X_(at(col(kRecords, g)) - 1) >= 1.0 &&
        col(kRecordBlock, g) == 0.0)
      return false;
  }
  // The models count: each model's expected matrix is stored in the
  // workspace, so no count beyond its words can be the data line's.
  if (IGRPTB(IX_, ng_, igcol::kModels, g) > kWsWords) return false;
  if (code == kFitTable) {
    // Rows and columns from 2 (the table's reader), the counts inside, the
    // total the sum of the counts that are not missing (negative).
    const double r = col(kTableRows, g), c = col(kTableCols, g);
    if (!count(r, kIntCap) || !count(c, kIntCap) || r < 2.0 || c < 2.0) return false;
    if (!area(col(kObsData, g), r * c)) return false;
    double sum = 0.0;
    const int a = at(col(kObsData, g));
    for (int k = 0; k < static_cast<int>(r * c); ++k) {
      const double v = X_(a + k);
      if (!std::isfinite(v)) return false;
      if (v > 0.0) sum += v;
    }
    return N == sum;
  }
  // The sample size is a whole number in the script's integer range; a
  // group of matrix data fitted by maximum likelihood has one of at least 1
  // (the data line's reader refuses 0 there).
  if (!count(N, kIntCap)) return false;
  const bool matrix_fit = data && code >= 0.0 && code <= kFitNone;
  if (matrix_fit && code == kFitML && N < 1.0) return false;
  // The statistics of matrix data: the elements of the observed matrix's
  // lower triangle.
  if (matrix_fit && col(kNstat, g) != p * (p + 1.0) / 2.0) return false;
  // The determinant of a positive definite observed matrix is the one its
  // reader stored (the double nearest exp(ln det) beyond the range of the
  // LU factorisation); a matrix held inverted by the fit has the inverse's.
  // Asymptotically weighted least squares keeps the diagonal penalty of its
  // last evaluation in that word instead (the fit writes it at every
  // evaluation).
  const double S = col(kObsData, g);
  if (matrix_fit && code != kFitAWLS && S >= 1.0 && p >= 1.0 && area(S, p * (p + 1.0) / 2.0)) {
    const auto n = static_cast<int>(p);
    std::vector<double> A(X_.ptr(at(S)), X_.ptr(at(S)) + n * (n + 1) / 2);
    std::vector<double> L(A.size());
    double logdet = 0.0;
    if (positive_definite(Vec1<double>(std::span<double>(A)), n, Vec1<double>(std::span<double>(L)), logdet)) {
      // Only generalised least squares holds the matrix inverted.
      const double inverted = col(kObsInverted, g);
      if (inverted != 0.0 && inverted != 1.0) return false;
      if (inverted == 1.0 && code != kFitGLS) return false;
      const double det = col(kObsDet, g);
      const double want = inverted == 1.0 ? -logdet : logdet;
      if (!(det > 0.0)) return false;
      // The logarithms of the largest double (709.78) and of the least
      // subnormal one (-744.44), rounded towards 0.
      constexpr double kLnLargest = 709.0, kLnLeast = -744.0;
      if (std::isinf(det)) {
        if (!(want > kLnLargest)) return false;
      } else if (det == std::numeric_limits<double>::denorm_min()) {
        if (!(want < kLnLeast)) return false;
      } else if (!(std::abs(std::log(det) - want) <= logdet_tolerance(A, L, n, want))) {
        return false;
      }
    }
  }
  return true;
}

bool Model::matrices_sound(int g) const {
  // A group ends only after its matrix section (before it, the group's
  // end is error 4): every saved group has a matrix table, which the
  // formula machine reads from its base.
  const double base = col(gcol::kMattab, g);
  if (!(base >= 1.0) || !area(base, kMattabWords)) return false;
  const int B = at(base);
  for (int L = 1; L <= 26; ++L) {
    const double type = MTTYPE(X_, B, L);
    if (type == kTypeUndeclared) continue;
    const bool known = whole(type) && ((type >= kTypeViewFull && type <= kTypeCo) || type == kTypeComputed ||
                                       type == kTypeCompRef);
    const double rows = MTROWS(X_, B, L), cols = MTCOLS(X_, B, L), addr = MTADDR(X_, B, L);
    if (!known || !count(rows, nx_) || !count(cols, nx_)) return false;
    // The label block: row flag, column flag, first slot of the labels.
    const double lab = MTLABL(X_, B, L);
    if (lab != 0.0 && (!area(lab, 3.0) || !slot(X_(at(lab) + 2)))) return false;
    // The raw-data vector (%R) keeps its declared type; its letter is
    // recorded in the group table.
    if (type == kTypeViewSym || type == kTypeViewFull || (col(gcol::kRawLetter, g) == L && type == kTypeFull)) {
      if (!view_sound(g, type, rows, cols, addr)) return false;
      continue;
    }
    if (!area(addr, 0.0)) return false;
    const int a = at(addr);
    if (type == kTypeComputed || type == kTypeCompRef) {
      // Order number, code count, codes, result header, values.
      if (!area(addr, 2.0)) return false;
      const double n = X_(a + 1);
      if (!count(n, nx_) || !area(addr, n + 5.0 + rows * cols) || !codes_sound(a + 2, n)) return false;
      // A computed matrix of this group lies behind its formula text's two
      // head words; its result's header gives its order.
      if (type == kTypeComputed &&
          (addr != MTFSLT(X_, B, L) + 2.0 || X_(a + 3 + icell(n)) != rows || X_(a + 4 + icell(n)) != cols))
        return false;
    } else {
      // Specification numbers, then values (a matrix without stored
      // elements reads no storage).
      int t = static_cast<int>(type);
      const int n = NELEM(t, static_cast<int>(rows), static_cast<int>(cols));
      if (n > 0 && !area(addr, 2.0 * n)) return false;
      // Specification numbers are used as integers: they lie in the
      // script's integer range, as the statements that set them require.
      const int code = static_cast<int>(type);
      if (parameter_type(code) || code == kTypeUnit)
        for (int k = 0; k < n; ++k)
          if (!in_int_range(X_(a + k))) return false;
      // The value of a free parameter is the next fit's start value: no
      // script and no fit stores a NaN there (a script's 1e999 is an
      // infinity, which the fit starts from the bound; it is kept).
      if (parameter_type(code))
        for (int k = 0; k < n; ++k)
          if (X_(a + k) != 0.0 && std::isnan(X_(a + n + k))) return false;
    }
  }
  // The letter equated to the raw data (%R) is a full view whose values are
  // the group's raw data.
  if (const double R = col(gcol::kRawLetter, g); R != 0.0) {
    const int L = static_cast<int>(R);
    int t = kTypeFull;
    if (MTTYPE(X_, B, L) != kTypeFull || col(gcol::kRawData, g) < 1.0 ||
        MTADDR(X_, B, L) + NELEM(t, icell(MTROWS(X_, B, L)), icell(MTCOLS(X_, B, L))) != col(gcol::kRawData, g))
      return false;
  }
  // The numbers of an IC or CS statement of record data, one per variable.
  const double ic = MTICCS(X_, B);
  if (col(gcol::kRecords, g) != 0.0 && ic != 0.0 && !area(ic, col(gcol::kNvar, g))) return false;
  // The formula texts: slot count and first slot, for a computed matrix its
  // evaluation order, then the code list.
  for (int k = 1; k <= fslot::kCount; ++k) {
    const double h = MTFSLT(X_, B, k);
    if (h == 0.0) continue;
    const double head = k <= 26 ? 3.0 : 2.0;
    if (!area(h, head + 1.0) || !slot(X_(at(h))) || !slot(X_(at(h) + 1)) || !code_list(h + head)) return false;
  }
  return true;
}

// Case records: three words (the per-case area, a reserved word, the number
// of records) before the first record, each record [m, pattern flag, m
// codes, m values]; the summary area; the definition-variable count; the
// identification codes.
bool Model::records_sound(int g) const {
  using namespace gcol;
  const double code = col(kFitCode, g);
  const bool cases = code == kFitVL || (code >= kFitOrd12 && code <= kFitOrdMix);
  const double p = col(kNvar, g);
  // The definition variables: their count, then their codes.
  std::vector<double> defs;
  if (cases && col(kDefVars, g) != 0.0) {
    const double dv = col(kDefVars, g);
    if (!area(dv, 1.0) || !count(X_(at(dv)), p) || !area(dv, 1.0 + X_(at(dv)))) return false;
    defs.assign(X_.ptr(at(dv) + 1), X_.ptr(at(dv) + 1) + static_cast<int>(X_(at(dv))));
  }
  const bool categories = code >= kFitOrd12 && code <= kFitOrdMix;
  const double first = col(kRecords, g);
  if (first == 0.0) return true;
  if (!(first >= 4.0)) return false;
  const int P = at(first);
  const double n = X_(P - 1);
  if (!count(n, nx_)) return false;
  // The readers of records (and a selection, a definition or a select-if
  // that drops some) set the sample size to the number of records kept.
  if (cases && col(kNobs, g) != n) return false;
  if (n > 0.0 && !area(X_(P - 3), n)) return false;
  // The highest category that the records give each variable 1..p (by its
  // code), for the ordinal fit's category counts below.
  const double A = col(kRecordBlock, g);
  const bool ordinal = code >= kFitOrd12 && code <= kFitOrdMix && A != 0.0 && area(A, 2.0 * p + 3.0);
  std::vector<int> top(ordinal ? static_cast<std::size_t>(p) : 0, 0);
  double pos = first;
  double prev = 0.0;
  for (int v = 1; v <= static_cast<int>(n); ++v) {
    if (!area(pos, 2.0)) return false;
    const double m = X_(at(pos));
    if (!count(m, nx_) || !area(pos, 2.0 * m + 2.0)) return false;
    if (!pattern_flag_sound(at(pos), prev == 0.0 ? 0 : at(prev))) return false;
    prev = pos;
    for (int e = 1; e <= static_cast<int>(m); ++e) {
      const double c = X_(at(pos) + 1 + e);
      if (!std::isfinite(c)) return false;
      // The values are numbers (the readers store no missing value); those
      // of ordinal records that are not definition values (codes below 1)
      // are categories, whole numbers in the script's integer range.
      const double v = X_(at(pos) + 1 + static_cast<int>(m) + e);
      if (!std::isfinite(v)) return false;
      if (categories && c >= 1.0 && std::find(defs.begin(), defs.end(), c) == defs.end() &&
          !(whole(v) && in_int_range(v)))
        return false;
      if (ordinal && whole(c) && c >= 1.0 && c <= p)
        top[static_cast<std::size_t>(c) - 1] = std::max(top[static_cast<std::size_t>(c) - 1],
                                                        icell(X_(at(pos) + 1 + static_cast<int>(m) + e)));
    }
    pos += 2.0 * m + 2.0;
  }
  // Every group of records has its identification codes (the end of its
  // group gives it 1..p when no IC statement does): the fit reads them.
  if (col(kIdCodes, g) == 0.0 || !area(col(kIdCodes, g), p)) return false;
  if (A != 0.0) {
    // The index J of the category counts in IWORKS, then 2p + 2 words.
    if (!area(A, 2.0 * p + 3.0)) return false;
    const double J = X_(at(A));
    if (!whole(J) || J < 0.0 || (J > 0.0 && !(J <= niw_ && iarea(static_cast<int>(J), p)))) return false;
    if (ordinal && !categories_sound(g, at(A), static_cast<int>(J), top)) return false;
  }
  return true;
}

// The pattern flag of the record at X(r) (the record before it at X(q), 0
// for the first), as the readers, a selection and a definition derive it:
// 1 where its codes are not those of the record before (the first record
// too), 2 added where its definition values (codes below 0) are not those
// of the record before.  The ordinal fit adds 1 where the categories
// differ, so a flag may hold more than the codes and values give, never
// less: the fit reuses the last record's matrices where a flag is missing.
bool Model::pattern_flag_sound(int r, int q) const {
  const double flag = X_(r + 1);
  if (!count(flag, 3.0)) return false;
  const int m = icell(X_(r));
  const int pm = q == 0 ? 0 : icell(X_(q));
  bool codes = q == 0 || pm != m;
  for (int e = 0; e < m && !codes; ++e)
    if (X_(r + 2 + e) != X_(q + 2 + e)) codes = true;
  bool defs = false;
  for (int e = 0; e < m && !defs; ++e) {
    const double code = X_(r + 2 + e);
    if (code >= 0.0) continue;
    int at_prev = 0;
    for (int f = 0; f < pm && at_prev == 0; ++f)
      if (X_(q + 2 + f) == code) at_prev = f + 1;
    if (q == 0 || at_prev == 0 || X_(q + 1 + pm + at_prev) != X_(r + 2 + m + e)) defs = true;
  }
  const int have = icell(flag);
  return (!codes || (have & 1) != 0) && (!defs || (have & 2) != 0);
}

// The ordinal fit reads the thresholds of variable k by its category count
// K: a record's category c from 1 to K-1 takes the thresholds c-1 and c, one
// of K or above the threshold K-1, of the T per variable (T the largest
// category, at least 1).  Counts the data summary rebuilds (all of them,
// when the first is 0) are not read from the file; the others must lie in
// 1..T, or be at most 0 for a variable whose records hold no category of 1
// or above.  The threshold formula's element count (fit code 14) is that of
// its result, which the summary compares with the count the data imply.
bool Model::categories_sound(int g, int A, int J, const std::vector<int>& top) const {
  const double T = X_(A + 1);
  if (!whole(T) || !in_int_range(T)) return false;
  const int most = std::max(static_cast<int>(T), 1);
  if (J >= 1 && IX_(J) != 0) {
    // T is the largest of the counts: the data summary makes each count the
    // records' highest category of its variable and T the largest of them
    // (at least 1); an HI statement makes T the largest count it gives.
    int largest = 1;
    for (std::size_t k = 0; k < top.size(); ++k) {
      const int K = IX_(J + static_cast<int>(k));
      if (K > most || (K < 1 && top[k] >= 1)) return false;
      largest = std::max(largest, K);
    }
    if (!top.empty() && largest != most) return false;
  }
  const double f = col(gcol::kMeansFormula, g);
  if (col(gcol::kFitCode, g) == kFitOrdMix && f >= 1.0 && X_(at(f)) >= 1.0) {
    const double r = col(gcol::kMeansResult, g);
    int type = icell(X_(at(r) - 3));
    if (X_(A + 2) != NELEM(type, icell(X_(at(r) - 2)), icell(X_(at(r) - 1)))) return false;
  }
  return true;
}

// The lists kept per group: output requests, confidence intervals, the power
// transform, equality links and the letters of the start statements.
bool Model::lists_sound(int g) const {
  const double list = col(gcol::kOutRequests, g);
  if (list != 0.0) {
    if (!area(list, 1.0)) return false;
    const double n = X_(at(list));
    if (!count(n, fit::kMaxReq) || !area(list, 1.0 + fit::kReqEntryWords * n)) return false;
    // The reader makes the list's whole area (fit::kReqWords) at once,
    // zeros past the requests it holds.
    if (!area(list, fit::kReqWords)) return false;
    for (int k = 1; k <= fit::kMaxReq; ++k) {
      const int w = fit::RequestList::word(at(list), k);
      if (k > static_cast<int>(n)) {
        if (X_(w) != 0.0 || X_(w + 1) != 0.0 || X_(w + 2) != 0.0) return false;
      } else if (!count(X_(w), fit::kReqPed) || X_(w) < 1.0 || !slot(X_(w + 1)) || !count(X_(w + 2), ns_)) {
        return false;
      }
    }
  }
  for (int k : {igcol::kModels, igcol::kObsSd, igcol::kObsMean})
    if (IGRPTB(IX_, ng_, k, g) < 0) return false;
  // The models count, as the data line reads it (a count near 2^31
  // overflowed the products of the mixture's sizes).
  if (IGRPTB(IX_, ng_, igcol::kModels, g) > kIntCap) return false;
  if (IGRPTB(IX_, ng_, igcol::kObsSd, g) > 26 || IGRPTB(IX_, ng_, igcol::kObsMean, g) > 26) return false;
  const int ci = IGRPTB(IX_, ng_, igcol::kIntervals, g);
  if (ci != 0) {
    // A count, then per request the element's value word, the critical
    // value, the percentage and the label slot.
    if (!area(ci, 1.0)) return false;
    const double n = X_(ci);
    if (!count(n, kMaxIntv) || !area(ci, 1.0 + 4.0 * n)) return false;
    for (int k = 0; k < static_cast<int>(n); ++k) {
      const int r = ci + 1 + 4 * k;
      if (!area(X_(r), 1.0) || std::isnan(X_(r + 1)) || std::isnan(X_(r + 2)) || !slot(X_(r + 3))) return false;
      if (!critical_value_sound(X_(r + 1), X_(r + 2))) return false;
    }
  }
  const int power = IGRPTB(IX_, ng_, igcol::kPower, g);
  if (power != 0 && (!area(power, 1.0) || !area(X_(power), 2.0))) return false;
  const int links = IGRPTB(IX_, ng_, igcol::kLinks, g);
  if (links != 0) {
    if (!iarea(links, 1.0)) return false;
    const int n = IX_(links);
    if (n < 0 || n > kMaxLinks || !iarea(links, 1.0 + 3.0 * n)) return false;
    for (int e = 1; e <= n; ++e) {
      const int here = IX_(links + 3 * e - 2), other = IX_(links + 3 * e - 1);
      if (here < 1 || here > 26 || other < 1 || other > ng_) return false;
    }
    // A letter equated to a letter of an earlier group shares its storage
    // and takes its type (a computed matrix as a reference to it) and
    // order.
    const int B = at(col(gcol::kMattab, g));
    for (int e = 1; e <= n; ++e) {
      const int L = IX_(links + 3 * e - 2), m = IX_(links + 3 * e - 1), Lr = IX_(links + 3 * e);
      if (m >= g || Lr < 1 || Lr > 26) continue;  // a letter's own link
      const int Bm = at(col(gcol::kMattab, m));
      if (MTADDR(X_, B, L) != MTADDR(X_, Bm, Lr)) continue;  // redeclared since
      const double rt = MTTYPE(X_, Bm, Lr), t = MTTYPE(X_, B, L);
      if ((t != rt && !(rt == kTypeComputed && t == kTypeCompRef)) || MTROWS(X_, B, L) != MTROWS(X_, Bm, Lr) ||
          MTCOLS(X_, B, L) != MTCOLS(X_, Bm, Lr))
        return false;
    }
  }
  return true;
}

// The matrices' storage: each matrix declared with its own storage holds
// its specification numbers and values (2n words), a computed matrix its
// order, code list, result header and values.  A letter equated to another
// group's matrix shares that matrix's storage word for word; no two other
// matrices share a word.  A type, an order or an address changed by hand
// moves a matrix over its neighbour's words (the values then read as
// specification numbers, or the code list as values), or over a formula's
// code list and the header of its result, a label block, the bound records
// or the interval block.  Views of stored
// figures and the raw-data vector lie over data, not storage.  Left as a
// limit: a matrix made smaller leaves a gap, which a continued job's new
// matrices leave too (they are stored past the model).
bool Model::storage_disjoint() const {
  std::vector<std::pair<double, double>> spans, views;
  for (int g = 1; g <= ng_; ++g) {
    const int B = at(col(gcol::kMattab, g));
    for (int L = 1; L <= 26; ++L) {
      const double type = MTTYPE(X_, B, L);
      if (type == kTypeUndeclared || type == kTypeCo || type == kTypeUnit) continue;
      const double rows = MTROWS(X_, B, L), cols = MTCOLS(X_, B, L), addr = MTADDR(X_, B, L);
      int t = static_cast<int>(type);
      const double nel = NELEM(t, static_cast<int>(rows), static_cast<int>(cols));
      if (type == kTypeViewSym || type == kTypeViewFull || (col(gcol::kRawLetter, g) == L && type == kTypeFull)) {
        if (nel > 0.0) views.emplace_back(addr + nel, nel);
        continue;
      }
      double n = 0.0;
      if (type == kTypeComputed || type == kTypeCompRef) {
        n = X_(at(addr) + 1) + 5.0 + rows * cols;
      } else {
        n = 2.0 * nel;
      }
      if (n > 0.0) spans.emplace_back(addr, n);
    }

    // The matrix table itself, then the formulas' code lists with their
    // results' headers right behind, the label blocks, the bound records
    // and the interval block.
    spans.emplace_back(B, kMattabWords);
    for (int k : {gcol::kCovFormula, gcol::kMeansFormula, gcol::kWeightFormula}) {
      const double f = col(k, g);
      if (f >= 1.0 && X_(at(f)) >= 1.0) spans.emplace_back(f, X_(at(f)) + 4.0);
    }
    for (int L = 1; L <= 26; ++L)
      if (MTTYPE(X_, B, L) != kTypeUndeclared && MTLABL(X_, B, L) != 0.0) spans.emplace_back(MTLABL(X_, B, L), 3.0);
    if (col(gcol::kBoundCount, g) > 0.0) spans.emplace_back(col(gcol::kBounds, g), 3.0 * col(gcol::kBoundCount, g));
    if (const int ci = IGRPTB(IX_, ng_, igcol::kIntervals, g); ci != 0) spans.emplace_back(ci, 1.0 + 4.0 * X_(ci));
  }
  std::sort(spans.begin(), spans.end());
  spans.erase(std::unique(spans.begin(), spans.end()), spans.end());
  for (std::size_t k = 1; k < spans.size(); ++k)
    if (spans[k].first < spans[k - 1].first + spans[k - 1].second) return false;
  // A view's figures are data or a result, never a matrix's storage.
  for (const auto& [va, vn] : views)
    for (const auto& [a, n] : spans)
      if (va < a + n && a < va + vn) return false;
  return true;
}

// Where the stored items start: every address the tables hold (the
// group's data, formulas and their results' headers, records, their three
// leading words and the per-case area behind them, lists, the matrix tables, label blocks, formula
// texts) and the storage of every matrix that holds words; nx + 1 ends
// the model.  Sorted.
std::vector<double> Model::starts() const {
  using namespace gcol;
  std::vector<double> s{nx_ + 1.0};
  for (int g = 1; g <= ng_; ++g) {
    const int B = at(col(kMattab, g));
    s.push_back(B);
    for (int k : {kObsData, kCovFormula, kBounds, kWeights, kObsMeans, kObsSkew, kObsKurt, kRawData, kOutRequests,
                  kMeansFormula, kIdCodes, kParList, kWeightFormula, kRecordBlock})
      if (col(k, g) >= 1.0) s.push_back(col(k, g));
    for (int k : {kCovResult, kMeansResult, kWeightResult, kRecords})
      if (col(k, g) >= 4.0) s.push_back(col(k, g) - 3.0);
    if (col(kRecords, g) != 0.0 && col(kDefVars, g) >= 1.0) s.push_back(col(kDefVars, g));
    // The per-case area behind the records, named by the first of the
    // three words before them.
    if (col(kRecords, g) >= 4.0 && X_(at(col(kRecords, g)) - 1) >= 1.0) s.push_back(X_(at(col(kRecords, g)) - 3));
    for (int k : {igcol::kIntervals, igcol::kPower})
      if (IGRPTB(IX_, ng_, k, g) != 0) s.push_back(IGRPTB(IX_, ng_, k, g));
    if (MTICCS(X_, B) != 0.0) s.push_back(MTICCS(X_, B));
    for (int k = 1; k <= fslot::kCount; ++k)
      if (MTFSLT(X_, B, k) != 0.0) s.push_back(MTFSLT(X_, B, k));
    for (int L = 1; L <= 26; ++L) {
      const double type = MTTYPE(X_, B, L);
      if (type == kTypeUndeclared) continue;
      if (MTLABL(X_, B, L) != 0.0) s.push_back(MTLABL(X_, B, L));
      if (stored_words(g, L) > 0.0) s.push_back(MTADDR(X_, B, L));
    }
  }
  std::sort(s.begin(), s.end());
  return s;
}

// Words from..to-1 that no table names, after a matrix's storage: Qv leaves
// one spare word at the end of each group and after each computed matrix; a
// matrix declared again leaves its first storage behind (n specification
// numbers, then n values); and a continued job stores its new matrices and
// formulas past the first job's model, whose end holds the first job's
// parameter lists (per group a count, then that many declared letters in
// order), perhaps followed by one spare word; a formula given anew in a
// continued job leaves the first one's text head and code list.  Anything
// else is a matrix made smaller than its storage.
bool Model::gap_sound(double from, double to, const std::vector<double>& starts) const {
  const double n = to - from;
  if (n <= 1.0) return true;
  const int a = at(from);
  // A matrix declared again in the same declarations keeps values 0; one
  // declared again by a continued job keeps the first job's values, and a
  // continued job's model follows.
  if (redeclared_storage(from, to, true)) return true;
  // The letter the continued job declared again is one of the first job's
  // (its lists name it) and has its new storage past those lists.
  if (redeclared_storage(from, to, false))
    for (auto it = std::lower_bound(starts.begin(), starts.end(), to); it != starts.end(); ++it)
      for (int last : {at(*it) - 1, at(*it) - 2}) {
        int first = 0;
        if (first_job_lists_end(last, a, &first) && listed_letter_past(first, *it)) return true;
      }
  // A formula that a continued job gave anew leaves the first job's text
  // head (two label slots) and code list behind, and what followed them.
  if (n >= 4.0 && slot(X_(a)) && X_(a) >= 1.0 && slot(X_(a + 1)) && count(X_(a + 2), n - 3.0) &&
      X_(a + 2) >= 1.0 && codes_sound(a + 3, X_(a + 2)))
    return true;
  // The first job's parameter lists, perhaps one spare word after them.
  return lists_fill(a, at(to));
}

// Whether the words X(a..to-1) are the first job's parameter lists, with
// perhaps one spare word before them (after the first job's last item) and
// one after.
bool Model::lists_fill(int a, int to) const {
  for (int last : {to - 1, to - 2}) {
    int first = 0;
    if (first_job_lists_end(last, a, &first) && (first == a || first == a + 1)) return true;
  }
  return false;
}

// Whether X(last) ends the parameter lists of a first job that a continued
// job kept (group NG's list last; each a count, then that many declared
// letters in order; at least one letter in all), read backwards to no word
// before X(lo).  The lists the last fit made (at the parameter-list column)
// are not the first job's.  A list names every letter of its group that
// could hold parameters then, so a letter of such a type that the list
// leaves out was declared by the continued job, whose storage lies past
// the lists (unless it shares an earlier group's storage).
bool Model::first_job_lists_end(int last, int lo, int* first) const {
  int end = last;  // the last word of group g's list
  int letters = 0;
  for (int g = ng_; g >= 1; --g) {
    // The list of group g: its count c at end - c, the c letters after it.
    const int B = at(col(gcol::kMattab, g));
    int c = -1;
    for (int k = 0; k <= 26 && end - k >= lo && c < 0; ++k) {
      if (X_(end - k) != k) continue;
      bool ordered = true;
      for (int i = 1; i <= k && ordered; ++i) {
        const double L = X_(end - k + i);
        ordered = whole(L) && L >= 1.0 && L <= 26.0 && (i == 1 || L > X_(end - k + i - 1)) &&
                  MTTYPE(X_, B, static_cast<int>(L)) != kTypeUndeclared;
      }
      if (ordered && later_letters_past(g, end - k + 1, k, last)) c = k;
    }
    if (c < 0) return false;
    letters += c;
    end -= c + 1;
  }
  if (first != nullptr) *first = end + 1;
  return letters >= 1 && end + 1 != col(gcol::kParList, 1);
}

// Whether every letter of group g that may hold parameters (the raw-data
// letter aside) and that the first job's list at X(first..first+c-1) leaves
// out has its storage past X(last), or shares another group's storage.
bool Model::later_letters_past(int g, int first, int c, int last) const {
  const int B = at(col(gcol::kMattab, g));
  for (int L = 1; L <= 26; ++L) {
    if (!parameter_type(icell(MTTYPE(X_, B, L))) || col(gcol::kRawLetter, g) == L) continue;
    bool listed = false;
    for (int i = 0; i < c && !listed; ++i) listed = X_(first + i) == L;
    if (listed || MTADDR(X_, B, L) > last) continue;
    if (!shared_storage(g, L)) return false;
  }
  return true;
}

// Whether letter L of group g has the storage of a letter of another group.
bool Model::shared_storage(int g, int L) const {
  const double a = MTADDR(X_, at(col(gcol::kMattab, g)), L);
  for (int h = 1; h <= ng_; ++h) {
    if (h == g) continue;
    const int B = at(col(gcol::kMattab, h));
    for (int K = 1; K <= 26; ++K)
      if (MTTYPE(X_, B, K) != kTypeUndeclared && MTADDR(X_, B, K) == a) return true;
  }
  return false;
}

// Whether words from..to-1 (or all but a spare last word) can be the first
// storage of a matrix declared again: n whole specification numbers, then n
// values; with zeros true, values 0, as a declaration leaves them before
// any statement gives values (a matrix without elements declared just
// before such a matrix stands at its storage).  The letter declared again
// in the same declarations stands past its first storage: some letter's
// address lies at or past its end, unless the words end the model.
bool Model::redeclared_storage(double from, double to, bool zeros) const {
  for (double end : {to, to - 1.0}) {
    const double n = end - from;
    if (!(n >= 2.0) || std::fmod(n, 2.0) != 0.0) continue;
    const int a = at(from), h = static_cast<int>(n / 2.0);
    bool sound = !zeros || letter_at_or_past(end) || to == nx_ + 1.0;
    for (int k = 0; k < h && sound; ++k)
      sound = whole(X_(a + k)) && in_int_range(X_(a + k)) && (!zeros || X_(a + h + k) == 0.0);
    if (sound) return true;
  }
  return false;
}

// Whether the first job's lists, from X(first) (each group's count, then
// its letters), name a letter whose storage now starts at X(a) or past it.
bool Model::listed_letter_past(int first, double a) const {
  int p = first;
  for (int g = 1; g <= ng_; ++g) {
    const int B = at(col(gcol::kMattab, g));
    const int c = icell(X_(p));
    for (int i = 1; i <= c; ++i)
      if (MTADDR(X_, B, icell(X_(p + i))) >= a) return true;
    p += c + 1;
  }
  return false;
}

// Whether some declared letter of some group has its address at X(a) or
// past it.
bool Model::letter_at_or_past(double a) const {
  for (int g = 1; g <= ng_; ++g) {
    const int B = at(col(gcol::kMattab, g));
    for (int L = 1; L <= 26; ++L)
      if (MTTYPE(X_, B, L) != kTypeUndeclared && MTADDR(X_, B, L) >= a) return true;
  }
  return false;
}

// The words a matrix keeps in its own storage: 2n for a declared matrix of
// n stored elements, the order number, code list, result header and values
// of a computed one; 0 for views, references, matrices without elements
// and the raw-data letter.
double Model::stored_words(int g, int L) const {
  const int B = at(col(gcol::kMattab, g));
  const double type = MTTYPE(X_, B, L);
  if (type == kTypeUndeclared || type == kTypeViewSym || type == kTypeViewFull || type == kTypeCo ||
      type == kTypeCompRef || (col(gcol::kRawLetter, g) == L && type == kTypeFull))
    return 0.0;
  const double rows = MTROWS(X_, B, L), cols = MTCOLS(X_, B, L);
  if (type == kTypeComputed) return X_(at(MTADDR(X_, B, L)) + 1) + 5.0 + rows * cols;
  int t = static_cast<int>(type);
  return 2.0 * NELEM(t, static_cast<int>(rows), static_cast<int>(cols));
}

// The storage of the matrices is laid out as their declarations give it:
// each matrix's words end where the next stored item starts (up to the
// gaps gap_sound() admits), and a matrix without elements stands at the
// storage pointer of its declaration, where a stored item starts (or one
// spare word before one).  A rows, columns or type word made smaller
// leaves the rest of the storage unnamed; an address moved by a word
// leaves a word unnamed before or after it.
bool Model::storage_abuts() const {
  const std::vector<double> s = starts();
  auto next_start = [&](double e) { return *std::lower_bound(s.begin(), s.end(), e); };
  auto is_start = [&](double a) { return std::binary_search(s.begin(), s.end(), a); };
  for (int g = 1; g <= ng_; ++g) {
    const int B = at(col(gcol::kMattab, g));
    for (int L = 1; L <= 26; ++L) {
      const double type = MTTYPE(X_, B, L);
      if (type == kTypeUndeclared || type == kTypeViewSym || type == kTypeViewFull || type == kTypeCo ||
          type == kTypeCompRef || (col(gcol::kRawLetter, g) == L && type == kTypeFull))
        continue;
      // A computed matrix's result is followed by what its formula's
      // compilation left; its header gives its order (matrices_sound()).
      if (type == kTypeComputed) continue;
      const double a = MTADDR(X_, B, L), n = stored_words(g, L);
      if (n == 0.0) {
        if (!is_start(a) && !is_start(a + 1.0) && !redeclared_storage(a, next_start(a), true)) return false;
        continue;
      }
      // Nothing starts inside the storage, and what follows it starts at
      // its end.
      const double e = a + n;
      if (e > nx_ + 1.0 || next_start(a + 1.0) < e || !gap_sound(e, next_start(e), s)) return false;
      // The spare word Qv leaves after a matrix ends its declarations; one
      // word between two matrices' storage is a matrix moved by a word.
      if (next_start(e) == e + 1.0 && declared_storage_at(e + 1.0)) return false;
    }
    // The raw data (NI values of each of NO cases) and the observed matrix
    // of the matrix fit functions and the user's rows (the lower triangle
    // of its variables) lie outside every matrix table and matrix storage,
    // and nothing starts inside them.  A selection keeps the words of the
    // variables it dropped behind them.
    const double raw = col(gcol::kRawData, g);
    if (raw >= 1.0 && (inside_storage(raw) ||
                       next_start(raw + 1.0) < raw + std::max(col(gcol::kNi, g), col(gcol::kNvar, g)) * col(gcol::kNobs, g)))
      return false;
    // The numbers of an IC or CS statement of record data, one per
    // variable: nothing starts inside them.
    const double ic = MTICCS(X_, B);
    if (col(gcol::kRecords, g) != 0.0 && ic >= 1.0 && next_start(ic + 1.0) < ic + col(gcol::kNvar, g)) return false;
    const double obs = col(gcol::kObsData, g), code = col(gcol::kFitCode, g), p = col(gcol::kNvar, g);
    if (obs >= 1.0 && col(gcol::kKind, g) == kKindData && ((code >= kFitLS && code <= kFitGLS) || code == kFitUserRows) &&
        (inside_storage(obs) || next_start(obs + 1.0) < obs + p * (p + 1.0) / 2.0))
      return false;
  }
  return true;
}

// Whether a matrix declared with its own storage (not a computed one)
// starts at X(a).
bool Model::declared_storage_at(double a) const {
  for (int g = 1; g <= ng_; ++g) {
    const int B = at(col(gcol::kMattab, g));
    for (int L = 1; L <= 26; ++L)
      if (MTTYPE(X_, B, L) != kTypeComputed && MTADDR(X_, B, L) == a && stored_words(g, L) > 0.0) return true;
  }
  return false;
}

// Whether X(a) lies in a matrix table or in a matrix's own storage.
bool Model::inside_storage(double a) const {
  for (int g = 1; g <= ng_; ++g) {
    const int B = at(col(gcol::kMattab, g));
    if (a >= B && a < B + static_cast<double>(kMattabWords)) return true;
    for (int L = 1; L <= 26; ++L) {
      const double n = stored_words(g, L);
      if (n > 0.0 && a >= MTADDR(X_, B, L) && a < MTADDR(X_, B, L) + n) return true;
    }
  }
  return false;
}

// An interval's label names the element the report and the search take
// it for (the letter in column 2, the group, row and column in the fields
// at columns 4, 8 and 12): a matrix of a group of the model, and a row and
// column inside that matrix.  The groups' matrix tables are sound by now.
bool Model::interval_labels_sound(int g) const {
  const int ci = IGRPTB(IX_, ng_, igcol::kIntervals, g);
  if (ci == 0) return true;
  for (int k = 0; k < static_cast<int>(X_(ci)); ++k) {
    const double slot = X_(ci + 1 + 4 * k + 3);
    if (!(slot >= 1.0 && slot <= ns_ - 1.0)) return false;
    const fit::Cilabel c = fit::cilabel(LABTAB.get(static_cast<int>(slot)));
    if (c.L < 1 || c.L > 26 || c.g < 1 || c.g > ng_) return false;
    const int B = at(col(gcol::kMattab, c.g));
    if (c.i < 1 || c.i > MTROWS(X_, B, c.L) || c.j < 1 || c.j > MTCOLS(X_, B, c.L)) return false;
    // The element's word is the one the label names: the interval
    // statement stores both from the same element.
    if (X_(ci + 1 + 4 * k) != element_word(B, c.L, c.i, c.j)) return false;
  }
  return true;
}

// The word of the value of element (i, j) of letter L in the matrix table at
// B, as the element reader gives it (a row and column as the label stores
// them: a symmetric or standardised matrix's with i >= j); 0 where the
// matrix has no such element.
double Model::element_word(int B, int L, int i, int j) const {
  const double type = MTTYPE(X_, B, L);
  const double rows = MTROWS(X_, B, L), cols = MTCOLS(X_, B, L), a = MTADDR(X_, B, L);
  if (type == kTypeComputed || type == kTypeCompRef) return a + X_(at(a) + 1) + 4.0 + cols * (i - 1) + j;
  if (i < j && (type == kTypeSym || type == kTypeStand)) std::swap(i, j);
  double k = 0.0;
  if (type == kTypeDiag && i == j) {
    k = i;
  } else if (type == kTypeSubdiag && j < i) {
    k = runtime::strict_index(i, j);
  } else if (type == kTypeStand && j < i) {
    k = runtime::strict_index(i, j);
  } else if ((type == kTypeSym || type == kTypeLower) && j <= i) {
    k = runtime::packed_index(i, j);
  } else if (type == kTypeFull) {
    k = cols * (i - 1) + j;
  } else {
    return 0.0;
  }
  int t = static_cast<int>(type);
  return a + k - 1.0 + NELEM(t, static_cast<int>(rows), static_cast<int>(cols));
}

}  // namespace

bool options_fit_sound(Vec1<double> X, int ng, int optfit) {
  // The groups' fit codes and the options fit code each implies: a data
  // statement or an options word that sets a group's fit code sets the
  // options code too (the last one read stands); maximum likelihood, the
  // weighted and generalised fits and the tables leave it at its start, 1;
  // the two-stage fit sets least squares groups back to maximum likelihood
  // and the code to 1.
  unsigned can = 0;
  for (int g = 1; g <= ng; ++g) {
    if (GRPTAB(X, ng, gcol::kKind, g) != kKindData) continue;
    switch (icell(GRPTAB(X, ng, gcol::kFitCode, g))) {
      case kFitLS: can |= 1U << 0; break;
      case kFitDWLS: can |= 1U << 1 | 1U << 2; break;  // AV data or the DW word
      case kFitUser:
      case kFitUserRows: can |= 1U << 3; break;
      case kFitRaw: can |= 1U << 3 | 1U << 4; break;
      case kFitVL:
      case kFitOrd12:
      case kFitOrd13:
      case kFitOrdMix: can |= 1U << 4; break;
      default: can |= 1U << 1; break;
    }
  }
  // A job of no data group keeps any code an earlier job left.
  if (can == 0) can = 0x1F;
  // Only the two-stage fit sets the code back to 1 after a least squares
  // word set it to 0, and it sets every group to maximum likelihood: a
  // code of 1 leaves no group fitted by least squares.
  for (int g = 1; g <= ng && optfit == 1; ++g)
    if (GRPTAB(X, ng, gcol::kKind, g) == kKindData && GRPTAB(X, ng, gcol::kFitCode, g) == kFitLS) return false;
  return optfit >= 0 && optfit <= 4 && (can & (1U << optfit)) != 0;
}

int observed_not_positive_definite(Vec1<double> X, int ng) {
  for (int g = 1; g <= ng; ++g) {
    const GroupView G{X, ng, g};
    const int code = G.icol(gcol::kFitCode);
    if (G.col(gcol::kKind) != kKindData || (code != kFitLS && code != kFitML && code != kFitGLS)) continue;
    const int a = G.icol(gcol::kObsData);
    const int n = G.icol(gcol::kNvar);
    if (a < 1 || n < 1) continue;
    std::vector<double> A(X.ptr(a), X.ptr(a) + n * (n + 1) / 2);
    std::vector<double> L(A.size());
    double logdet = 0.0;
    if (!positive_definite(Vec1<double>(std::span<double>(A)), n, Vec1<double>(std::span<double>(L)), logdet))
      return g;
  }
  return 0;
}

bool restored_model_sound(Vec1<double> X, int nx, Vec1<int> IX, int niw, int ns, int ng) {
  return Model(X, nx, IX, niw, ns, ng).sound();
}

}  // namespace qv::jobctl
