#include "fit/vlfit.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <span>

#include "fit/novalue.hpp"
#include "fit/objcel.hpp"
#include "fit/packedmat.hpp"
#include "fit/pedids.hpp"
#include "fit/recwalk.hpp"
#include "jobbase/areas.hpp"
#include "jobbase/errmsg.hpp"
#include "jobbase/htmlrep.hpp"
#include "jobbase/syminv.hpp"
#include "jobbase/tabnames.hpp"
#include "jobbase/workspace.hpp"
#include "numlib/eigen_sym.hpp"
#include "runtime/packidx.hpp"
#include "runtime/sizes.hpp"
#include "runtime/units.hpp"

namespace qv::fit {

namespace gcol = jobbase::gcol;
namespace igcol = jobbase::igcol;
using jobbase::GroupView;
using jobbase::icell;
using runtime::kMsgUnit;
using runtime::kOutFileUnit;
using runtime::kStdout;
using runtime::Out;
using runtime::packed_index_sym;
using runtime::packed_index;
using runtime::packed_size;
using runtime::size_or_zero;
using runtime::Vec1;
using runtime::write_fmt;
using runtime::write_list;

namespace {

// The power transform's argument must exceed this (error 146 below it).
constexpr double kTinyArgument = 1e-32;
constexpr int kLastFailure = 21;       // the failure that ends the group
constexpr int kOverflowAdds = 50;      // records whose density has no logarithm add 2 FSCALE for
constexpr int kFastMembers = 64;       // records of up to this many members take the short loop

// Words of one model's block of a record with J members.
int block_words(int J, int /*T*/) { return 3 * packed_size(J) + J * (J + 2) + 1; }
// Words of a pattern's cache entry for one model: the packed covariance
// (s), the packed inverse (s), the members' means (J, kept there when the
// means do not change with definition values), then the inversion's result
// (kResultWords) and the number of the evaluation that filled it.
constexpr int kResultWords = 5;
int entry_words(int J) { return 2 * packed_size(J) + J + kResultWords + 1; }
// Words of a pattern's header: its entries' address, J, its positions'
// address, the first of its records in the list of values' addresses, the
// number of its records, and 1 when a code repeats in it (its matrix is then left to the record loop, where a code
// without a further position stops the job at the record it belongs to).
constexpr int kPatternWords = 6;
// Records whose quadratic forms are taken side by side (lanes).
constexpr int kLanes = 2;  // two doubles: one SSE2 register

using Inversion = VlInversion;

void store(Vec1<double> X, int a, const Inversion& v) {
  X(a) = v.det;
  X(a + 1) = v.nullity;
  X(a + 2) = v.fault;
  X(a + 3) = v.K;
  X(a + 4) = v.lnc;
}
Inversion load(Vec1<double> X, int a) {
  return {X(a), icell(X(a + 1)), icell(X(a + 2)), X(a + 3), X(a + 4)};
}

// The first-call warning of a record whose matrix cannot be inverted: the
// model number (when model >= 0) and the record's covariance follow.
void first_call_warning(int g, int model, int cov, Vec1<double> X, int J) {
  write_list(kStdout, {});
  jobbase::WARNHD();
  write_list(kStdout, {" At your starting values the expected matrix is not positive-definite"});
  write_list(kStdout, {" for group number ", g});
  write_list(kStdout, {" Minimization will probably be impaired by the penalty function"});
  if (model >= 0) write_list(kStdout, {" Model #", model});
  write_list(kStdout, {" Expected matrix is"});
  write_lower_triangle(kStdout, X, cov, J);
}

// Summarises the records of each pattern of the group's cache at A (see
// VlSums): their mean m, the sum of their deviations from it and their
// scatter about it, from the values as stored.  m is the first record's
// values plus the mean deviation from them (a point inside the data, so
// that the deviations are small however large the values: a running sum of
// the values themselves would lose the digits of the spread to their
// size), and the second pass sums the deviations from m itself, whose total
// is the rounding m was left with: pattern_sum's cross term puts it back,
// so that the summed distances equal the records' own to rounding for any
// mean.  The records do not change within a job, and the cache is laid out
// afresh with them.
void take_sums(Vec1<double> X, const RecordGroup& grp, int A) {
  auto& vc = VLCEL;
  if (grp.g < 1) return;
  if (vc.GROUPSUMS.size() <= size_or_zero(grp.g)) vc.GROUPSUMS.resize(size_or_zero(grp.g + 1));
  VlSums& sm = vc.GROUPSUMS[size_or_zero(grp.g)];
  const int npat = icell(X(A));
  sm.A = A;
  sm.npat = npat;
  sm.AT.assign(size_or_zero(npat + 1), 0);
  std::size_t total = 0;
  for (int k = 0; k < npat; ++k) {
    sm.AT[size_or_zero(k)] = total;
    const int J = icell(X(A + 1 + grp.n + kPatternWords * k + 1));
    total += 2 * size_or_zero(J) + size_or_zero(packed_size(std::max(J, 0)));
  }
  sm.AT[size_or_zero(npat)] = total;
  sm.WORDS.assign(total, 0.0);
  sm.SUMMED.assign(size_or_zero(npat), 0);
  std::vector<double> d;
  for (int k = 0; k < npat; ++k) {
    const int hdr = A + 1 + grp.n + kPatternWords * k;
    const int J = icell(X(hdr + 1));
    const int count = icell(X(hdr + 4));
    if (J <= 0 || count <= 0) continue;
    const double* list = X.ptr(icell(X(hdr + 3)));
    double* mean = sm.WORDS.data() + sm.AT[size_or_zero(k)];
    double* dev = mean + J;
    double* scatter = dev + J;
    const double* y0 = X.ptr(icell(list[0]));
    for (int r = 0; r < count; ++r) {
      const double* y = X.ptr(icell(list[2 * r]));
      for (int j = 0; j < J; ++j) dev[j] += y[j] - y0[j];
    }
    for (int j = 0; j < J; ++j) {
      mean[j] = y0[j] + dev[j] / count;
      dev[j] = 0.0;
    }
    d.assign(size_or_zero(J), 0.0);
    for (int r = 0; r < count; ++r) {
      const double* y = X.ptr(icell(list[2 * r]));
      for (int j = 0; j < J; ++j) {
        d[size_or_zero(j)] = y[j] - mean[j];
        dev[j] += d[size_or_zero(j)];
      }
      double* w = scatter;
      for (int a = 0; a < J; ++a) {
        for (int b = 0; b <= a; ++b) w[b] += d[size_or_zero(a)] * d[size_or_zero(b)];
        w += a + 1;
      }
    }
  }
}

// The pattern cache, laid out at the first evaluation of a run from A on:
// X(A) the number of patterns, X(A + 1 + i) the pattern of record i, then
// per pattern k a header of kPatternWords at A + 1 + n + 5k (the address of
// its entries, its J, the address of its members' positions, the first of
// its records in the address list below and their number), then per
// pattern its entries (NMODEL) and its J positions; then the list of the
// records' values' addresses, pattern by pattern (in record order within
// one; two words each: the address and the record's number), n words for
// the records' scaled log-likelihoods of the short loop, then the number of
// the group's last evaluation with the cache, the number of the last one
// whose short loop built every pattern it builds, and the model covariance
// (packed, order p) that one built them from.  A pattern is a record's list of member codes; the positions are
// PEDIDS's, found once here.
void lay_out_cache(RecordWalk& walk, const RecordGroup& grp) {
  auto X = grp.X;
  std::map<std::vector<double>, int> patterns;
  std::vector<int> of_record(static_cast<std::size_t>(std::max(grp.n, 0)));
  std::vector<int> values(static_cast<std::size_t>(std::max(grp.n, 0)));
  std::vector<int> sizes;
  std::vector<int> firsts;
  std::vector<int> counts;
  long long words = 1 + 4 * static_cast<long long>(grp.n) + 2 + packed_size(grp.p);
  int r = grp.first;
  for (int i = 0; i < grp.n; ++i) {
    const int len = icell(X(r));
    const int J = len - grp.d;
    std::vector<double> key(static_cast<std::size_t>(std::max(J, 0)));
    for (int j = 0; j < J; ++j) key[static_cast<std::size_t>(j)] = X(r + 2 + grp.d + j);
    const auto [it, added] = patterns.emplace(std::move(key), static_cast<int>(sizes.size()));
    if (added) {
      sizes.push_back(J);
      firsts.push_back(i);
      counts.push_back(0);
      words += kPatternWords + static_cast<long long>(grp.nmodel) * entry_words(J) + J;
    }
    of_record[static_cast<std::size_t>(i)] = it->second;
    ++counts[static_cast<std::size_t>(it->second)];
    values[static_cast<std::size_t>(i)] = r + 2 + len + grp.d;
    r += 2 + 2 * len;
  }
  jobbase::check_room(static_cast<long long>(walk.reserved()) + words);
  walk.reserve(static_cast<int>(words));
  const int A = walk.reserved();
  const int npat = static_cast<int>(sizes.size());
  X(A) = npat;
  for (int i = 0; i < grp.n; ++i) X(A + 1 + i) = of_record[static_cast<std::size_t>(i)];
  int at = A + 1 + grp.n + kPatternWords * npat;
  // The positions of the pattern's first record's members.
  std::vector<int> pos;
  r = grp.first;
  int i = 0;
  for (int k = 0; k < npat; ++k) {
    const int J = sizes[static_cast<std::size_t>(k)];
    const int hdr = A + 1 + grp.n + kPatternWords * k;
    X(hdr) = at;
    X(hdr + 1) = J;
    for (int e = 0; e < grp.nmodel; ++e) X(at + (e + 1) * entry_words(J) - 1) = -1.0;
    at += grp.nmodel * entry_words(J);
    X(hdr + 2) = at;
    X(hdr + 5) = 0.0;
    for (; i < firsts[static_cast<std::size_t>(k)]; ++i) r += 2 + 2 * icell(X(r));
    for (int a = 0; a < J; ++a)
      for (int b = 0; b < a; ++b)
        if (X(r + 2 + grp.d + a) == X(r + 2 + grp.d + b)) X(hdr + 5) = 1.0;
    pos.assign(static_cast<std::size_t>(std::max(J, 1)), 0);
    member_positions(X, grp.ids, grp.p, r + 2 + grp.d, J, i, pos);
    for (int j = 0; j < J; ++j) X(at + j) = pos[static_cast<std::size_t>(j)];
    at += J;
  }
  // The records' values' addresses, pattern by pattern.
  std::vector<int> next(static_cast<std::size_t>(npat));
  int list = at;
  for (int k = 0; k < npat; ++k) {
    const int hdr = A + 1 + grp.n + kPatternWords * k;
    X(hdr + 3) = list;
    X(hdr + 4) = counts[static_cast<std::size_t>(k)];
    next[static_cast<std::size_t>(k)] = list;
    list += 2 * counts[static_cast<std::size_t>(k)];
  }
  for (int i = 0; i < grp.n; ++i) {
    int& at_k = next[static_cast<std::size_t>(of_record[static_cast<std::size_t>(i)])];
    X(at_k) = values[static_cast<std::size_t>(i)];
    X(at_k + 1) = i;
    at_k += 2;
  }
  X(list + grp.n) = -1.0;
  X(list + grp.n + 1) = -1.0;
  take_sums(X, grp, A);
}

// The address of the records' scaled log-likelihoods in the cache at A.
int loglik_list(Vec1<double> X, int A, int n) {
  const int npat = icell(X(A));
  const int hdr = A + 1 + n + kPatternWords * (npat - 1);
  return icell(X(hdr + 3)) + 2 * icell(X(hdr + 4));
}

// A positive number in the normal range of a double.
bool representable(double v) {
  return v >= std::numeric_limits<double>::min() && v <= std::numeric_limits<double>::max();
}

// Builds a record's covariance at cov from the model's (order p at mcov) and
// inverts it (packed into inv, with work at work: J^2 words), the full
// inverse expanded into full.  c2pi: (2 pi)^(J/2), ln_c2pi its logarithm.
// ln 1/K is ln(1/K) where det, K and 1/K are normal numbers; elsewhere (many
// members, or variables of very small or large variance) it is
// -ln det / 2 - ln (2 pi)^(J/2), ln det from the Cholesky factor's diagonal,
// so that the units of the variables alone never leave a record without a
// density.  A matrix whose factor has a pivot that is not positive and
// finite there counts as one that cannot be inverted (fault 2).
Inversion build(Vec1<double> X, const RecordGroup& grp, const Record& rec, int mcov, int cov, int inv, int work,
                int full, std::span<const int> pos, double c2pi, double ln_c2pi) {
  const int J = rec.J;
  pedids_cov(X, grp.ids, mcov, cov, J, grp.p, rec.codes, rec.i, pos);
  Inversion v;
  jobbase::SYMINV(X.from(cov), J, X.from(inv), X.from(work), v.det, 1, v.nullity, v.fault);
  if (v.fault != 0) return v;
  if (v.nullity == 0) {
    v.K = std::sqrt(v.det) * c2pi;
    if (representable(v.det) && representable(v.K) && representable(1.0 / v.K)) {
      v.lnc = std::log(1.0 / v.K);
    } else {
      double lndet = 0.0;
      if (jobbase::positive_definite(X.from(cov), J, X.from(work), lndet))
        v.lnc = -0.5 * lndet - ln_c2pi;
      else
        v.fault = 2;
    }
  }
  for (int a = 1; a <= J; ++a)
    for (int b = 1; b <= J; ++b) X(full + (a - 1) * J + b - 1) = X(inv + runtime::packed_index_sym(a, b) - 1);
  return v;
}

// The report of a record that lies too far from the expected values at the
// starting values, then error 97.
[[noreturn]] void strange(Vec1<double> X, const Record& rec, int cov, int mu, bool transform, double lambda,
                          double c) {
  write_list(kStdout, {});
  if (transform) write_list(kStdout, {" Following transformation, the"});
  write_list(kStdout, {" Statistics for STRANGE observation #", rec.i + 1});
  write_list(kStdout, {});
  write_list(kStdout, {"   Variable         Observed            Expected            (O-E)/sd(E)"});
  for (int j = 0; j < rec.J; ++j) {
    double y = X(rec.values + j);
    if (transform) y = lambda == 0.0 ? std::log(y + c) : (std::pow(y + c, lambda) - 1.0) / lambda;
    const double v = X(cov + packed_index(j + 1, j + 1) - 1);
    if (v <= 0.0) {
      write_list(kStdout, {" Variance is less than or equal to zero for variable ", j + 1});
      break;
    }
    const double e = X(mu + j);
    write_fmt(kStdout, "(1x,i5,8x,d12.4,8x,d12.4,8x,d12.4)", {j + 1, y, e, (y - e) / std::sqrt(v)});
  }
  write_list(kStdout, {" Expected Covariance Matrix"});
  write_lower_triangle(kStdout, X, cov, rec.J);
  write_list(kStdout, {});
  jobbase::ERRMSG(97);
}

// q = d' R^-1 d from the lower triangle of the symmetric inverse (packed
// at row): each row's diagonal term once and its off-diagonal terms twice.
inline double quadratic(const double* row, const double* d, int J) {
  double q = 0.0;
  for (int a = 0; a < J; ++a) {
    double t = 0.0;
    for (int b = 0; b < a; ++b) t += row[b] * d[b];
    q += d[a] * (row[a] * d[a] + 2.0 * t);
    row += a + 1;
  }
  return q;
}

// The same for kGroups kLanes records side by side in groups of lanes
// (d[kGroups b + g] holds the b-th residuals of group g's records, one per
// lane): each lane takes the operations of quadratic() in the same order,
// so each record's q is the same to the last bit as quadratic() gives it
// alone.  The groups' sums are independent, so the processor overlaps them.
using Lanes = double __attribute__((vector_size(kLanes * sizeof(double))));
constexpr int kGroups = 4;
// (The four groups are written out: held in registers at any optimisation
// level.)
static_assert(kGroups == 4);
inline void quadratic_lanes(const double* row, const Lanes* d, int J, Lanes* q) {
  Lanes s0 = {}, s1 = {}, s2 = {}, s3 = {};
  for (int a = 0; a < J; ++a) {
    Lanes t0 = {}, t1 = {}, t2 = {}, t3 = {};
    const Lanes* e = d;
    for (int b = 0; b < a; ++b, e += kGroups) {
      const double r = row[b];
      t0 += r * e[0];
      t1 += r * e[1];
      t2 += r * e[2];
      t3 += r * e[3];
    }
    const double r = row[a];
    s0 += e[0] * (r * e[0] + 2.0 * t0);
    s1 += e[1] * (r * e[1] + 2.0 * t1);
    s2 += e[2] * (r * e[2] + 2.0 * t2);
    s3 += e[3] * (r * e[3] + 2.0 * t3);
    row += a + 1;
  }
  q[0] = s0;
  q[1] = s1;
  q[2] = s2;
  q[3] = s3;
}

// What a record's log-density l (and distance q) must keep to be added by
// the short loop: l finite and, at the starting values, q not beyond the
// far point of J members.  Any other record goes to the record loop, which
// tests it and, where it has a value, adds the same -2 l.
struct LoglikBounds {
  double far;  // infinity after the start
  bool ok(double l, double q) const { return std::isfinite(l) && q <= far; }
};
constexpr double kNotReady = std::numeric_limits<double>::quiet_NaN();

// The weighted sum of a mixture's densities at a record, sum_e W_e exp(a_e)
// with a_e = l_e (the component's log-density) and the weight's size in
// logarithms, kept as exp(top) x sum with top the largest a_e so far, so
// that no component's density underflows however far the record lies from
// it.
struct LogSum {
  double top = -std::numeric_limits<double>::infinity();
  double sum = 0.0;
  // Adds sign x exp(a).  The first term needs no exponential (the empty
  // sum times e^-infinity is 0).
  void add(double a, double sign) {
    if (!(a <= top)) {
      sum = empty() ? sign : sum * std::exp(top - a) + sign;
      top = a;
    } else {
      sum += sign * std::exp(a - top);
    }
  }
  bool empty() const { return top == -std::numeric_limits<double>::infinity(); }
  // Whether the sum has a logarithm, and the logarithm.
  bool positive() const { return sum > 0.0; }
  double log() const { return top + std::log(sum); }
};

// Marks the records of the pattern with header hdr for the record loop.
void pattern_not_ready(Vec1<double> X, int hdr, int ll) {
  const double* list = X.ptr(icell(X(hdr + 3)));
  const int count = icell(X(hdr + 4));
  for (int k = 0; k < count; ++k) X(ll + icell(list[2 * k + 1])) = kNotReady;
}

// The short loop's first pass over a pattern whose matrix is usable
// (entry at ent, J members): l = ln 1/K - q/2 of each of its records, into
// the records' words from ll, or kNotReady for a record that fails the
// bounds (the record loop takes it).  The records go kGroups kLanes at a time;
// the last group fills its spare lanes with its last record and drops
// them.
void pattern_logliks(Vec1<double> X, int hdr, int ent, int J, int ll, const LoglikBounds& bounds) {
  const int s = packed_size(J);
  const double* inv = X.ptr(ent + s);
  const double* mean = X.ptr(ent + 2 * s);
  const double lnc = X(ent + 2 * s + J + 4);
  const double* list = X.ptr(icell(X(hdr + 3)));
  const int count = icell(X(hdr + 4));
  const double* base = X.ptr(1);
  constexpr int kGroup = kGroups * kLanes;
  Lanes d[kGroups * kFastMembers];
  int rec[kGroup];
  for (int first = 0; first < count; first += kGroup) {
    // The values of the records two groups on, fetched ahead: a pattern's
    // records lie scattered over the data.
    for (int k = 2 * kGroup; k < 3 * kGroup && first + k < count; ++k) {
      const double* y = base + static_cast<std::ptrdiff_t>(list[2 * (first + k)]) - 1;
      __builtin_prefetch(y);
      __builtin_prefetch(y + J - 1);
    }
    for (int k = 0; k < kGroup; ++k) {
      const int at = std::min(first + k, count - 1);
      const double* y = X.ptr(icell(list[2 * at]));
      rec[k] = icell(list[2 * at + 1]);
      Lanes* dk = d + k / kLanes;
      for (int j = 0; j < J; ++j) dk[kGroups * j][k % kLanes] = y[j] - mean[j];
    }
    Lanes q[kGroups];
    quadratic_lanes(inv, d, J, q);
    for (int k = 0; k < kGroup && first + k < count; ++k) {
      const double qk = q[k / kLanes][k % kLanes];
      const double l = lnc - qk / 2.0;
      X(ll + rec[k]) = bounds.ok(l, qk) ? l : kNotReady;
    }
  }
}

// Beyond this a pattern's summed distance is left to its records one by
// one, whose own tests then act.
constexpr double kSumLimit = 1e300;

// The sum of l = ln 1/K - q/2 over the count records of a pattern whose
// matrix is usable (packed inverse at inv, members' expected values at
// mean, J members) from its sums (VlSums: the records' mean m, the sum s of
// their deviations from m, their scatter W about m): with d = m - mu the
// records' distances add up to tr(R^-1 W) + 2 d' R^-1 s + count d' R^-1 d,
// the records' own sum of (y - mu)' R^-1 (y - mu) term by term, so the
// pattern costs what one record does.  s is only m's rounding, and the
// cross term keeps the identity exact for any mean.  False (nothing taken)
// where that sum is not finite or lies beyond kSumLimit.
bool pattern_sum(const double* inv, const double* mean, const double* sums, int J, int count, double lnc,
                 double& l) {
  const double* m = sums;
  const double* s = sums + J;
  const double* w = sums + 2 * J;
  double d[kFastMembers];
  for (int j = 0; j < J; ++j) d[j] = m[j] - mean[j];
  double tr = 0.0, cross = 0.0;
  const double* row = inv;
  for (int a = 0; a < J; ++a) {
    double t = 0.0, ds = 0.0, sd = 0.0;
    for (int b = 0; b < a; ++b) {
      t += row[b] * w[b];
      ds += row[b] * s[b];
      sd += row[b] * d[b];
    }
    tr += row[a] * w[a] + 2.0 * t;
    // Row a of R^-1 (its lower part and, by symmetry, the column above the
    // diagonal) with s, times d_a, and the upper part's share through d.
    cross += d[a] * (ds + row[a] * s[a]) + s[a] * sd;
    row += a + 1;
    w += a + 1;
  }
  const double q = tr + 2.0 * cross + count * quadratic(inv, d, J);
  if (!(std::fabs(q) <= kSumLimit)) return false;
  l = count * lnc - q / 2.0;
  return std::isfinite(l);
}

}  // namespace

void Vlcel::size(int J, int nmodel, double pi) {
  const auto n = static_cast<std::size_t>(std::max(J, 1));
  if (POS.size() < n) POS.resize(n);
  const auto nm = static_cast<std::size_t>(std::max(nmodel, 1));
  if (INV.size() < nm) INV.resize(nm);
  if (LNW.size() < nm) {
    LNW.resize(nm);
    WSIGN.resize(nm);
  }
  const std::size_t have = C2PI.size();
  if (have > n) return;
  C2PI.resize(n + 1);
  LNC2PI.resize(n + 1);
  FAR.resize(n + 1);
  for (std::size_t k = have; k <= n; ++k) {
    const int j = static_cast<int>(k);
    C2PI[k] = std::pow(2.0 * pi, j / 2.0);
    LNC2PI[k] = j / 2.0 * std::log(2.0 * pi);
    FAR[k] = far_record_point(j);
  }
}

int vl_block_words(int J, int T) { return block_words(J, T); }

namespace {

// One evaluation of a group: what the phases of vl_fit share.
struct VlEval {
  Vec1<double> X;
  RecordGroup grp;
  GroupView G;
  int nm = 1;
  int A = 0;                   // the pattern cache's address
  bool cache = false;          // the pattern cache serves the group
  bool means_cached = false;   // the patterns' entries keep their means
  double stamp = 0.0;          // this evaluation's number
  bool single = false;         // one model without weights
  bool transform = false;      // a power transform (lambda, c)
  double lambda = 1.0, c = 0.0;
  int mcov0 = 0, mmeans0 = 0;  // the models' covariances and means
  int sp = 0;                  // words of one model's packed covariance
  double fscale = 1.0;
  bool first_call = false;     // the first evaluation of a run
  bool started = false;        // a value computed before (column 15)
  bool fast = false;           // the short loop serves the group
  int ll = 0;                  // the records' scaled log-likelihoods
  // The evaluation's sums: F, the penalty P of the records whose matrix
  // could not be inverted, the count of those, of the records without a
  // log-density that added 2 FSCALE, and whether the 21st failure ended it.
  double F = 0.0, P = 0.0;
  int failures = 0, overflows = 0;
  bool ended = false;
};

// Phase 1, at the first evaluation of a run (or of the group in a job): the
// tables of the constants per number of members, made afresh for each run
// from the longest record, and the pattern cache, laid out at the group's
// first call.
void prepare_run(Vec1<double> X, const RecordGroup& grp, RecordWalk& walk, bool cacheable) {
  auto& vc = VLCEL;
  if (!walk.first_call() && OBJCEL.FFIRST) return;
  int longest = 0;
  int r = grp.first;
  for (int i = 0; i < grp.n; ++i) {
    longest = std::max(longest, icell(X(r)) - grp.d);
    r += 2 + 2 * icell(X(r));
  }
  vc.C2PI.clear();
  vc.size(longest, grp.nmodel, jobbase::MAINPR.PI);
  if (walk.first_call() && RECCEL.CACHE && cacheable && grp.n > 0) lay_out_cache(walk, grp);
}

// Phase 2: the evaluation's settings; a run starts with every pattern to be
// built again (the evaluation numbers start afresh with the cells).
VlEval begin_evaluation(Vec1<double> X, Vec1<int> IX, int NG, int g, const RecordGroup& grp, RecordWalk& walk,
                        bool cacheable) {
  auto& oc = OBJCEL;
  VlEval ev{X, grp, GroupView{X, NG, g}};
  ev.nm = grp.nmodel;
  ev.A = walk.reserved();
  ev.cache = RECCEL.CACHE && cacheable && walk.reserved_words() > 0;
  ev.means_cached = !grp.defs || grp.same_means;
  ev.stamp = ++VLCEL.CALLNO;
  if (ev.cache && !oc.FFIRST && !walk.first_call()) {
    const int npat = icell(X(ev.A));
    for (int k = 0; k < npat; ++k) {
      const int hdr = ev.A + 1 + grp.n + kPatternWords * k;
      const int J = icell(X(hdr + 1));
      for (int e = 0; e < ev.nm; ++e) X(icell(X(hdr)) + (e + 1) * entry_words(J) - 1) = -1.0;
    }
    X(loglik_list(X, ev.A, grp.n) + grp.n + 1) = -1.0;
  }
  ev.single = ev.nm == 1 && !grp.weights;
  const int pword = jobbase::IGRPTB(IX, NG, igcol::kPower, g);
  ev.transform = pword != 0;
  if (ev.transform) {
    const int a = icell(X(pword));
    ev.lambda = X(a);
    ev.c = X(a + 1);
  }
  ev.mcov0 = ev.G.icol(gcol::kCovResult);
  ev.mmeans0 = ev.G.icol(gcol::kMeansResult);
  ev.sp = packed_size(grp.p);
  ev.fscale = oc.FSCALE;
  ev.first_call = !oc.FFIRST;
  ev.started = ev.G.col(gcol::kFitValue) != 0.0;
  // The common case in a short loop: one model, no weights, no transform,
  // no definition values, no statistics lines, the pattern cache on.  A
  // record whose pattern has not been built in this evaluation, or whose
  // value needs any of the checks' actions, goes the general way (the record
  // loop), which gives the same bits.
  ev.fast = ev.cache && ev.single && !ev.transform && !grp.defs && !oc.PEDOUT;
  ev.ll = ev.cache ? loglik_list(X, ev.A, grp.n) : 0;
  return ev;
}

// Phase 3, the short loop's first pass: each pattern's matrix is built (the
// same routine as the record loop's, whose records then find it built), and
// for each usable one the scaled log-likelihoods of its records are taken
// pattern by pattern, several records side by side, into the records' words
// (the record loop then adds them in record order), or, after the starting
// values, the pattern's records by their sums in one term.  Returns whether
// every pattern was taken by its sums (the record loop then has nothing to
// add).
bool short_loop_pass(VlEval& ev, RecordWalk& walk) {
  auto& vc = VLCEL;
  const Vec1<double> X = ev.X;
  const RecordGroup& grp = ev.grp;
  const int A = ev.A, ll = ev.ll;
  // When the group's last evaluation built the patterns here and the model
  // covariance is the same to the last bit (only means changed), each
  // pattern's matrix, inverse and determinant are those the build would
  // give again: they are kept, and only the means are taken anew.
  const int last = ll + grp.n;
  const int kept_cov = last + 2;
  const auto cov_bytes = static_cast<std::size_t>(packed_size(grp.p)) * sizeof(double);
  const bool same_cov = ev.fast && X(last + 1) > 0.0 && X(last + 1) == X(last) &&
                        std::memcmp(X.ptr(kept_cov), X.ptr(ev.mcov0), cov_bytes) == 0;
  if (ev.cache) X(last) = ev.stamp;
  if (!ev.fast) return false;
  // After the starting values (where each record's distance is tested
  // against the far point) a usable pattern's records are taken by their
  // sums, in one term per pattern, where the group's sums were taken for
  // this cache.  The job's first evaluation (NOVCEL.START) goes record by
  // record even where column 15 holds the value of the job before (a
  // continued job), so that a job continued after another starts from the
  // same value, to the bit, as the job alone.
  VlSums* sums = nullptr;
  if (ev.started && !NOVCEL.START && vc.SUMS && size_or_zero(grp.g) < vc.GROUPSUMS.size()) {
    VlSums& sm = vc.GROUPSUMS[size_or_zero(grp.g)];
    if (sm.A == A && sm.npat == icell(X(A)) && sm.AT.size() == size_or_zero(sm.npat + 1) && sm.SUMMED.size() == size_or_zero(sm.npat))
      sums = &sm;
  }
  const int npat = icell(X(A));
  int summed = 0;
  if (sums != nullptr) std::fill(sums->SUMMED.begin(), sums->SUMMED.end(), 0);
  for (int k = 0; k < npat; ++k) {
    const int hdr = A + 1 + grp.n + kPatternWords * k;
    const int J = icell(X(hdr + 1));
    if (J <= 0 || J > kFastMembers || X(hdr + 5) != 0.0 || vc.C2PI.size() <= static_cast<std::size_t>(J)) {
      pattern_not_ready(X, hdr, ll);
      continue;
    }
    const int ent = icell(X(hdr));
    const int s = packed_size(J);
    const int tail = ent + 2 * s + J;
    Record first;
    first.J = J;
    first.i = icell(X(icell(X(hdr + 3)) + 1));
    first.codes = icell(X(icell(X(hdr + 3)))) - J - grp.d;
    const int pa = icell(X(hdr + 2));
    std::span<int> pos(vc.POS.data(), static_cast<std::size_t>(J));
    for (int j = 0; j < J; ++j) pos[static_cast<std::size_t>(j)] = icell(X(pa + j));
    const int work = walk.block() + 2 * s;
    const auto uJ = static_cast<std::size_t>(J);
    if (!same_cov)
      store(X, tail, build(X, grp, first, ev.mcov0, ent, ent + s, work, work, pos, vc.C2PI[uJ], vc.LNC2PI[uJ]));
    for (int j = 0; j < J; ++j) X(ent + 2 * s + j) = X(ev.mmeans0 + pos[static_cast<std::size_t>(j)] - 1);
    X(tail + kResultWords) = ev.stamp;
    const Inversion v = load(X, tail);
    if (v.fault == 0 && v.nullity == 0 && std::isfinite(v.lnc)) {
      double lsum = 0.0;
      if (sums != nullptr && pattern_sum(X.ptr(ent + s), X.ptr(ent + 2 * s), sums->WORDS.data() + sums->AT[size_or_zero(k)], J,
                                         icell(X(hdr + 4)), v.lnc, lsum)) {
        ev.F -= 2.0 * lsum;
        ++summed;
        sums->SUMMED[size_or_zero(k)] = 1;
        continue;
      }
      const LoglikBounds bounds{ev.started ? std::numeric_limits<double>::infinity() : vc.FAR[uJ]};
      pattern_logliks(X, hdr, ent, J, ll, bounds);
    } else {
      pattern_not_ready(X, hdr, ll);
    }
  }
  const bool all_summed = summed == npat;
  // Where some pattern was not summed, the summed ones' records add 0 in
  // the record loop.
  for (int k = 0; k < npat && summed > 0 && !all_summed; ++k) {
    if (sums->SUMMED[size_or_zero(k)] == 0) continue;
    const int hdr = A + 1 + grp.n + kPatternWords * k;
    const double* list = X.ptr(icell(X(hdr + 3)));
    const int count = icell(X(hdr + 4));
    for (int r = 0; r < count; ++r) X(ll + icell(list[2 * r + 1])) = 0.0;
  }
  X(last + 1) = ev.stamp;
  if (!same_cov) std::memcpy(X.ptr(kept_cov), X.ptr(ev.mcov0), cov_bytes);
  return all_summed;
}

// The members' positions of a record (the pattern's, or found for the
// record) into pos; returns the address of the record's pattern header (0
// without the cache).
int record_positions(const VlEval& ev, const Record& rec, std::span<int> pos) {
  const Vec1<double> X = ev.X;
  const int J = rec.J;
  if (ev.cache) {
    // The pattern's positions, wanted for the means of a record and for a
    // pattern's first record of the evaluation.
    const int pattern = ev.A + 1 + ev.grp.n + kPatternWords * icell(X(ev.A + 1 + rec.i));
    if ((rec.means_changed && !ev.means_cached) || X(icell(X(pattern)) + entry_words(J) - 1) != ev.stamp) {
      const int pa = icell(X(pattern + 2));
      for (int j = 0; j < J; ++j) pos[static_cast<std::size_t>(j)] = icell(X(pa + j));
    }
    return pattern;
  }
  if (rec.rebuild) member_positions(X, ev.grp.ids, ev.grp.p, rec.codes, J, rec.i, pos);
  return 0;
}

// Model e's matrix of a record and how its inversion went: the pattern's
// entry (built once per evaluation) or the record's own block.
struct ModelMatrix {
  int cov = 0;    // the record's covariance (packed)
  int pinv = 0;   // its packed inverse
  int means = 0;  // the members' expected values
  Inversion v;
};
ModelMatrix model_matrix(const VlEval& ev, const Record& rec, int e, int pattern, std::span<const int> pos) {
  auto& vc = VLCEL;
  const Vec1<double> X = ev.X;
  const int J = rec.J;
  const auto uJ = static_cast<std::size_t>(J);
  const int s = packed_size(J);
  const int blk = rec.block + e * block_words(J, 0);
  const int work = blk + 2 * s;
  const int mu = work + J * J + J;
  const int mcov = ev.mcov0 + e * ev.sp;
  const int mmeans = ev.mmeans0 + e * ev.grp.p;
  ModelMatrix mm{blk, blk + s, mu, {}};
  if (rec.means_changed && !(ev.cache && ev.means_cached))
    for (int j = 0; j < J; ++j) X(mu + j) = X(mmeans + pos[static_cast<std::size_t>(j)] - 1);
  if (ev.cache) {
    const int ent = icell(X(pattern)) + e * entry_words(J);
    mm.cov = ent;
    mm.pinv = ent + s;
    const int tail = ent + 2 * s + J;
    if (X(tail + kResultWords) != ev.stamp) {
      store(X, tail, build(X, ev.grp, rec, mcov, mm.cov, mm.pinv, work, work, pos, vc.C2PI[uJ], vc.LNC2PI[uJ]));
      if (ev.means_cached)
        for (int j = 0; j < J; ++j) X(ent + 2 * s + j) = X(mmeans + pos[static_cast<std::size_t>(j)] - 1);
      X(tail + kResultWords) = ev.stamp;
    }
    if (ev.means_cached) mm.means = ent + 2 * s;
    mm.v = load(X, tail);
  } else {
    const auto ue = static_cast<std::size_t>(e);
    if (rec.cov_changed)
      vc.INV[ue] = build(X, ev.grp, rec, mcov, mm.cov, mm.pinv, work, work, pos, vc.C2PI[uJ], vc.LNC2PI[uJ]);
    mm.v = vc.INV[ue];
  }
  return mm;
}

// A record's model whose matrix could not be inverted: the penalty, the
// message, the first call's warning; the 21st failure of the evaluation
// ends it with F := P.
void model_failure(VlEval& ev, const Record& rec, int e, const ModelMatrix& mm, double& trouble) {
  auto& oc = OBJCEL;
  trouble += 1.0;
  oc.FMODE = -1;
  const double lmin = smallest_eigenvalue(ev.X, mm.cov, rec.J, jobbase::MAINPR.WSTOP);
  ev.P += ev.fscale / ev.grp.n * (lmin * lmin * rec.J + 1.0 + mm.v.nullity);
  write_list(kMsgUnit, {" ExpCov Non-positive definite: Penalty is", ev.P, " vector ", rec.i + 1});
  ++ev.failures;
  if (ev.first_call && !oc.NPDWRN) {
    oc.NPDWRN = true;
    first_call_warning(ev.G.g, ev.nm >= 2 ? e : -1, mm.cov, ev.X, rec.J);
  }
  if (ev.failures >= kLastFailure) {
    ev.F = ev.P;
    ev.ended = true;
  }
}

// The residuals of a record's members from the expected values at means
// into d (after the power transform, whose Jacobian is returned).
double residuals(const VlEval& ev, const Record& rec, int means, double* d) {
  const double* y = ev.X.ptr(rec.values);
  const double* mean = ev.X.ptr(means);
  double jac = 0.0;
  for (int j = 0; j < rec.J; ++j) {
    double t = y[j];
    if (ev.transform) {
      const double arg = y[j] + ev.c;
      if (arg < kTinyArgument) {
        write_list(kStdout, {});
        write_list(kStdout, {" Additive constant of power transform is", ev.c});
        write_list(kStdout, {" Observation in vector", rec.i + 1, " element ", j + 1, " is", y[j]});
        jobbase::ERRMSG(146);
      }
      const double ln = std::log(arg);
      t = ev.lambda == 0.0 ? ln : (std::pow(arg, ev.lambda) - 1.0) / ev.lambda;
      jac += (ev.lambda - 1.0) * ln;
    }
    d[j] = t - mean[j];
  }
  return jac;
}

// A record without a log-density: its trouble count, MODE -1, and 2 FSCALE
// for at most kOverflowAdds records of the evaluation.
void no_log_density(VlEval& ev, double& trouble) {
  trouble += 1.0;
  OBJCEL.FMODE = -1;
  if (ev.overflows < kOverflowAdds) {
    ev.F += 2.0 * ev.fscale;
    ++ev.overflows;
  }
}

// Phase 4's work for one record: each model's log-density, and the
// record's -2 ln L added to F (a single model's term, or the mixture's).
void record_term(VlEval& ev, const Record& rec, RecordWalk& walk, int& weights_seen) {
  auto& vc = VLCEL;
  const Vec1<double> X = ev.X;
  const int J = rec.J;
  if (vc.C2PI.size() <= static_cast<std::size_t>(J)) vc.size(J, ev.nm, jobbase::MAINPR.PI);
  const auto uJ = static_cast<std::size_t>(J);
  std::span<int> pos(vc.POS.data(), uJ);
  const int pattern = record_positions(ev, rec, pos);
  const int s = packed_size(J);
  double& trouble = X(ev.grp.trouble + rec.i);
  // The weights' logarithms, once each time the walk evaluates them.
  if (!ev.single && walk.weight_evaluations() != weights_seen) {
    weights_seen = walk.weight_evaluations();
    for (int e = 0; e < ev.nm; ++e) {
      const double We = walk.weight(e);
      const auto ue = static_cast<std::size_t>(e);
      vc.LNW[ue] = We != 0.0 ? std::log(std::fabs(We)) : 0.0;
      vc.WSIGN[ue] = We > 0.0 ? 1.0 : We < 0.0 ? -1.0 : 0.0;
    }
  }
  // The mixture's sum, the components that gave a density, the Jacobian,
  // and the matrix and means of the component nearest to the record (the
  // least distance q, for its STRANGE table).
  LogSum mix;
  int computed = 0;
  double record_jac = 0.0;
  double nearest = std::numeric_limits<double>::infinity();
  int near_cov = 0, near_means = 0;
  for (int e = 0; e < ev.nm; ++e) {
    const int blk = rec.block + e * block_words(J, 0);
    const int res = blk + 2 * s + J * J;
    const int cst = blk + 3 * s + J * (J + 1);
    const ModelMatrix mm = model_matrix(ev, rec, e, pattern, pos);
    if (mm.v.fault != 0 || mm.v.nullity > 0) {
      model_failure(ev, rec, e, mm, trouble);
      if (ev.ended) return;
      continue;
    }
    X(cst) = mm.v.K > 0.0 ? 1.0 / mm.v.K : std::numeric_limits<double>::infinity();
    double* d = X.ptr(res);
    const double jac = residuals(ev, rec, mm.means, d);
    const double q = quadratic(X.ptr(mm.pinv), d, J);
    const double l = mm.v.lnc - q / 2.0;
    // At the starting values a record too far from the expected values
    // (a single model's here, every component's of a mixture below)
    // stops the job with its STRANGE table.  A log-density that is not a
    // number (or minus infinity: a quadratic form that overflowed) gives
    // the record no value.
    if (ev.single && !ev.started && !(q <= vc.FAR[uJ]))
      strange(X, rec, mm.cov, mm.means, ev.transform, ev.lambda, ev.c);
    if (!std::isfinite(l)) {
      no_log_density(ev, trouble);
      continue;
    }
    if (OBJCEL.PEDOUT) {
      const double z = std::cbrt(q / J) - 1.0 + (2.0 / (9.0 * J)) * std::sqrt(9.0 * J / 2.0);
      write_list(kOutFileUnit, {-2.0 * l, q, z, rec.i + 1, J, icell(trouble), " 000", e + 1});
    }
    if (ev.single) {
      ev.F -= 2.0 * (l + jac);
      continue;
    }
    const auto ue = static_cast<std::size_t>(e);
    if (vc.WSIGN[ue] != 0.0) mix.add(vc.LNW[ue] + l, vc.WSIGN[ue]);
    if (q < nearest || near_cov == 0) {
      nearest = q;
      near_cov = mm.cov;
      near_means = mm.means;
    }
    ++computed;
    record_jac = jac;
  }
  if (ev.single || computed == 0) return;
  if (!ev.started && !(nearest <= vc.FAR[uJ]))
    strange(X, rec, near_cov, near_means, ev.transform, ev.lambda, ev.c);
  // The record's -2 ln L: -2 (ln sum_e W_e f_e + Jacobian).  A sum that
  // is not positive (weights of 0, or of both signs) has no logarithm.
  const double lnT = mix.log();
  if (mix.positive() && std::isfinite(lnT)) {
    ev.F -= 2.0 * (lnT + record_jac);
  } else {
    no_log_density(ev, trouble);
  }
}

// Phase 4, the record loop: the short loop's run of records whose terms are
// ready, added in record order, and each record that is not ready taken
// the general way (record_term).
void record_loop(VlEval& ev, RecordWalk& walk) {
  int weights_seen = -1;
  Record rec;
  while (!ev.ended) {
    if (ev.fast) {
      const double* term = ev.X.ptr(ev.ll);
      int i = walk.next_index();
      for (; i < ev.grp.n && term[i] == term[i]; ++i) ev.F -= 2.0 * (term[i] + 0.0);
      if (i >= ev.grp.n) break;
      walk.skip_to(i);
    }
    if (!walk.next(rec)) break;
    walk.prepare(rec);
    if (rec.J <= 0) continue;
    record_term(ev, rec, walk, weights_seen);
  }
}

}  // namespace

void vl_fit(Vec1<double> X, Vec1<int> IX, int NG, int g, double& FOBJ) {
  const RecordGroup grp = record_group(X, IX, NG, g);
  RecordWalk walk(grp, vl_block_words);
  // Without definition values that change the covariance, each pattern's
  // matrix is the same for all its records in one evaluation.
  const bool cacheable = !grp.defs || grp.same_cov;
  prepare_run(X, grp, walk, cacheable);
  VlEval ev = begin_evaluation(X, IX, NG, g, grp, walk, cacheable);
  if (!short_loop_pass(ev, walk)) record_loop(ev, walk);
  walk.finish();
  // The penalty of the records whose matrix could not be inverted, once.
  if (!ev.ended) ev.F += ev.P;
  OBJCEL.NNONPD += ev.failures;
  ev.G.col(gcol::kFitValue) = ev.F;
  FOBJ += ev.F;
}

}  // namespace qv::fit
