#include "fit/ordfit.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <compare>
#include <cstdint>
#include <cstring>
#include <vector>

#include "algebra/mvncond.hpp"
#include "algebra/mvnsetup.hpp"
#include "fit/novalue.hpp"
#include "fit/objcel.hpp"
#include "fit/pedids.hpp"
#include "fit/recwalk.hpp"
#include "jobbase/areas.hpp"
#include "jobbase/errmsg.hpp"
#include "jobbase/fitopt.hpp"
#include "jobbase/syminv.hpp"
#include "jobbase/tabnames.hpp"
#include "jobbase/workspace.hpp"
#include "runtime/packidx.hpp"
#include "runtime/sizes.hpp"
#include "runtime/units.hpp"

namespace qv::fit {

namespace gcol = jobbase::gcol;
using jobbase::GroupView;
using jobbase::icell;
using runtime::kMsgUnit;
using runtime::kStdout;
using runtime::to_size;
using runtime::write_list;

namespace {

// One model's words of a record's block for J members and T thresholds per
// variable: the record's correlations (the packed covariance first, s
// words), the integral's value and status, the lower and upper limits and
// the record's standardised thresholds (J x T).  The block is sized as
// 3s + J^2 + 2JT + 1, which holds them.
int block_words(int J, int T) {
  const int s = J * (J + 1) / 2;
  return 3 * s + J * J + 2 * J * T + 1;
}

// Offsets within a model's block.
struct Block {
  int rcov, value, status, lower, upper, thr;
  Block(int base, int J) {
    rcov = base;
    value = base + J * (J + 1) / 2;
    status = value + 1;
    lower = status + 1;
    upper = lower + J;
    thr = upper + J;
  }
};

// The first variable whose variance in the model's covariance (packed,
// order p) at cov is not positive (or not a number), or 0.  At the job's
// start values such a variance is error 232: the thresholds cannot be
// standardised there and the search has nowhere to start.  At any other
// point the model simply has no value there.
int nonpositive_variance(Vec1<double> X, int cov, int p) {
  for (int k = 1; k <= p; ++k) {
    const double v = X(cov + runtime::packed_index(k, k) - 1);
    if (!(v > 0.0)) {
      if (NOVCEL.START) {
        write_list(kStdout, {" Error - variance is LE 0 for variable", k});
        write_list(kStdout, {" Variance is ", v});
        jobbase::ERRMSG(232);
      }
      return k;
    }
  }
  return 0;
}

// Whether the model's covariance (packed, order p) at cov is positive
// definite; its Cholesky factor is formed in scratch at WSTOP (checked, not
// kept).
bool model_positive_definite(Vec1<double> X, int cov, int p) {
  const int at = jobbase::MAINPR.WSTOP;
  jobbase::check_room(static_cast<long long>(at) + runtime::packed_size(p) - 1);
  double logdet = 0.0;
  return jobbase::positive_definite(X.from(cov), p, X.from(at), logdet);
}

// The verdict word of a component's model covariance: -1 not decided yet,
// else whether it is positive definite (1) or not (0).  An undecided one is
// decided now, by factoring the matrix once, and kept.
bool model_verdict(Vec1<double> X, int word, int cov, int p) {
  if (X(word) < 0.0) X(word) = model_positive_definite(X, cov, p) ? 1.0 : 0.0;
  return X(word) > 0.0;
}

// Thresholds that meet (the limit of an empty category) may come out of a
// search step a few rounding errors apart in either order: the search keeps
// them in order as linear rows, but computes the two from its direction's
// components, which agree only to rounding.  Below this many units of
// rounding of the larger magnitude (and at least of 1) they count as equal.
constexpr double kOrderSlack = 16.0 * 2.220446049250313e-16;

// The first of the J members whose thresholds (J x T at thr, stride J) are
// out of order up to its variable's count K (counts): one below the one
// before it by more than rounding (equal ones, the limit of an empty
// category, are in order) or one that is not a number.  Returns its
// position from 0, or -1 when all are in order.
int unordered_member(Vec1<double> X, int thr, int J, std::span<const int> counts) {
  for (int j = 0; j < J; ++j) {
    const int K = counts[to_size(j)];
    for (int k = 1; k <= K; ++k) {
      const double t = X(thr + j + (k - 1) * J);
      if (std::isnan(t)) return j;
      if (k == 1) continue;
      const double before = X(thr + j + (k - 2) * J);
      const double slack = kOrderSlack * std::max({1.0, std::fabs(t), std::fabs(before)});
      if (t < before - slack) return j;
    }
  }
  return -1;
}

// The first member whose category lies between two of its thresholds that
// meet (equal, as the default start values are), a category the model gives
// no probability; -1 when there is none.
int empty_member(Vec1<double> X, int thr, int J, std::span<const int> counts, int cats) {
  for (int j = 0; j < J; ++j) {
    const int c = icell(X(cats + j));
    if (c >= 1 && c < counts[to_size(j)] && !(X(thr + j + (c - 1) * J) < X(thr + j + c * J))) return j;
  }
  return -1;
}

// The job's index of the group's distinct records (patterns), laid out once
// per job in the words the walk reserves for the fit function, so that each
// pattern is integrated once per evaluation whatever the order of the
// records.  Two records are one pattern when their member counts, codes and
// categories are equal, and their definition values too when the model or
// the weights may depend on them.  The patterns are numbered 1..NP in the
// order of that key (not of the records), and F sums their terms in that
// order, so that any order of the same records gives the same F to the last
// bit.  Words from the reserved address:
//   NP, then the pattern of each record (n words, record 0 first), then per
//   pattern: its record count, its term -2 ln T of this evaluation, a flag
//   set once the term is computed in this evaluation, and each model's
//   integral value and status; last, one verdict word per model (see
//   model_verdict).
struct PatternIndex {
  Vec1<double> X;
  int base = 0;
  int n = 0;
  int nmodel = 1;
  static constexpr int kCount = 0, kTerm = 1, kDone = 2, kModels = 3;
  int stride() const { return kModels + 2 * nmodel; }
  int patterns() const { return icell(X(base)); }
  // Pattern of record i (from 0), 1..NP.
  int of(int i) const { return icell(X(base + 1 + i)); }
  // First word of pattern k's cells.
  int cell(int k) const { return base + 1 + n + (k - 1) * stride(); }
  // Model e's verdict word (e from 0).
  int verdict(int e) const { return cell(patterns() + 1) + e; }
  static int words(int n, int np, int nmodel) { return 1 + n + np * (kModels + 2 * nmodel) + nmodel; }
};

// Orders two records (at ra and rb) by the pattern key; ties are equal.
std::strong_ordering compare_records(Vec1<double> X, int ra, int rb, int d, bool defs) {
  const int la = icell(X(ra)), lb = icell(X(rb));
  if (la != lb) return la <=> lb;
  const auto words = [&](int from, int to) {
    for (int k = from; k < to; ++k) {
      const auto c = std::strong_order(X(ra + k), X(rb + k));
      if (c != 0) return c;
    }
    return std::strong_ordering::equal;
  };
  // Codes (definition codes first), the members' values, the definition values.
  auto c = words(2, 2 + la);
  if (c == 0) c = words(2 + la + d, 2 + 2 * la);
  if (c == 0 && defs) c = words(2 + la, 2 + la + d);
  return c;
}

// Lays out group g's kept integrals (Ordmemo): empty slots per pattern and
// model, for the members of each pattern (members[k], k from 1).
void lay_out_memo(int g, int nmodel, const std::vector<int>& members) {
  auto& memo = ORDMEMO;
  if (g < 1) return;
  if (memo.GROUPS.size() <= to_size(g)) memo.GROUPS.resize(to_size(g + 1));
  Ordmemo::Group& m = memo.GROUPS[to_size(g)];
  const int np = static_cast<int>(members.size()) - 1;
  m.np = np;
  m.nmodel = nmodel;
  m.tick = 0;
  // Slots per pattern at most (halved until the group's fit the bound).
  const auto slots = [&](int k, int most) {
    const int J = std::max(members[to_size(k)], 0);
    return std::min(most, J >= 3 ? Ordmemo::kMemoSlots : Ordmemo::kMemoSlotsClosed);
  };
  const auto words = [&](int most) {
    std::size_t total = 0;
    for (int k = 1; k <= np; ++k)
      total += to_size(nmodel) * to_size(slots(k, most)) *
               (to_size(ordinal_memo_words(std::max(members[to_size(k)], 0))) + 2);
    return total;
  };
  int most = Ordmemo::kMemoSlots;
  while (most > 0 && words(most) > Ordmemo::kMemoWords) most /= 2;
  if (most == 0) m.np = 0;
  m.at.assign(to_size(m.np + 2), 0);
  m.tagat.assign(to_size(m.np + 2), 0);
  std::size_t total = 0, tags = 0;
  for (int k = 1; k <= m.np; ++k) {
    m.at[to_size(k)] = total;
    m.tagat[to_size(k)] = tags;
    const std::size_t n = to_size(nmodel) * to_size(slots(k, most));
    total += n * to_size(ordinal_memo_words(std::max(members[to_size(k)], 0)));
    tags += 2 * n;
  }
  m.at[to_size(m.np + 1)] = total;
  m.tagat[to_size(m.np + 1)] = tags;
  m.words.assign(total, 0.0);
  m.tags.assign(tags, 0);
}

// Records group g's patterns for the integrals with their subdivisions held
// fixed (Ordfix): their members and models; the words come later
// (ordinal_fixed_prepare).
void lay_out_fixed(int g, int nmodel, const std::vector<int>& members) {
  auto& fx = ORDFIX;
  if (g < 1) return;
  if (fx.GROUPS.size() <= to_size(g)) fx.GROUPS.resize(to_size(g + 1));
  Ordfix::Group& G = fx.GROUPS[to_size(g)];
  G.np = static_cast<int>(members.size()) - 1;
  G.nmodel = nmodel;
  G.members = members;
  G.at.assign(to_size(G.np) * to_size(nmodel), FixedIntegrals::kNone);
}

// The words a held integral of J members keeps before its subdivision: its
// value, the J kinds, the J lower and J upper limits and the J(J-1)/2
// correlations it was made with.
std::size_t fixed_head_words(int J) { return 1 + 3 * to_size(J) + to_size(J * (J - 1) / 2); }

// The integral of pattern k's box under model e (from 0) of group g in
// Ordfix's mode: made and its arguments, value and subdivision kept
// (record), or the rule over the subdivision kept for it (replay; the value
// kept where the arguments are those it was made with, as for a pattern
// whose box a step does not change).
OrdinalIntegral fixed_integral(int g, int k, int e, int J, std::span<const double> lower,
                               std::span<const double> upper, std::span<const int> kinds,
                               std::span<const double> rho, const Ordcel& settings) {
  auto& fx = ORDFIX;
  Ordfix::Group* G = g >= 1 && to_size(g) < fx.GROUPS.size() ? &fx.GROUPS[to_size(g)] : nullptr;
  const bool laid = G != nullptr && k >= 1 && k <= G->np && e >= 0 && e < G->nmodel &&
                    G->at.size() == to_size(G->np) * to_size(G->nmodel) && !fx.WORDS.empty();
  const std::size_t slot = laid ? to_size(k - 1) * to_size(G->nmodel) + to_size(e) : 0;
  const auto uJ = to_size(J);
  const std::size_t nr = to_size(J * (J - 1) / 2);
  const std::size_t head = fixed_head_words(J);
  if (fx.MODE == Ordfix::kFixedRecord) {
    const OrdinalIntegral made = ordinal_integral(J, lower, upper, kinds, rho, settings);
    const std::size_t room = fx.WORDS.size() - std::min(fx.USED, fx.WORDS.size());
    const int w = laid && room > head ? algebra::mvn_conditional_subdivision(
                                            std::span<double>(fx.WORDS).subspan(fx.USED + head))
                                      : 0;
    if (w == 0) {
      fx.FULL = true;
      return made;
    }
    double* at = fx.WORDS.data() + fx.USED;
    at[0] = made.value;
    for (std::size_t j = 0; j < uJ; ++j) at[1 + j] = kinds[j];
    std::copy_n(lower.data(), uJ, at + 1 + uJ);
    std::copy_n(upper.data(), uJ, at + 1 + 2 * uJ);
    std::copy_n(rho.data(), nr, at + 1 + 3 * uJ);
    G->at[slot] = fx.USED;
    fx.USED += head + to_size(w);
    return made;
  }
  OrdinalIntegral r;
  r.points = settings.PTSPER * J;
  if (laid && G->at[slot] != FixedIntegrals::kNone) {
    const double* at = fx.WORDS.data() + G->at[slot];
    bool same = true;
    for (std::size_t j = 0; j < uJ && same; ++j) same = at[1 + j] == kinds[j];
    if (same && std::equal(lower.begin(), lower.begin() + static_cast<std::ptrdiff_t>(uJ), at + 1 + uJ) &&
        std::equal(upper.begin(), upper.begin() + static_cast<std::ptrdiff_t>(uJ), at + 1 + 2 * uJ) &&
        std::equal(rho.begin(), rho.begin() + static_cast<std::ptrdiff_t>(nr), at + 1 + 3 * uJ)) {
      r.value = at[0];
      return r;
    }
    if (algebra::mvn_conditional_fixed(J, lower.first(uJ), upper.first(uJ), kinds.first(uJ), rho,
                                       std::span<const double>(fx.WORDS).subspan(G->at[slot] + head), r.value))
      return r;
  }
  ++fx.THAWED;
  return ordinal_integral(J, lower, upper, kinds, rho, settings);
}

// A fingerprint of a box integral's arguments (their bits), to find a kept
// one that may have the same; the arguments themselves are compared then.
std::uint64_t mix(std::uint64_t h, std::uint64_t v) {
  h = (h ^ v) * 0x9E3779B97F4A7C15ULL;
  return h ^ (h >> 29);
}
std::uint64_t fingerprint(int J, std::span<const double> lower, std::span<const double> upper,
                          std::span<const int> kinds, std::span<const double> rho, const Ordcel& settings) {
  std::uint64_t h = mix(static_cast<std::uint64_t>(J), static_cast<std::uint64_t>(settings.PTSPER));
  h = mix(h, std::bit_cast<std::uint64_t>(settings.ABSERR));
  h = mix(h, std::bit_cast<std::uint64_t>(settings.RELERR));
  for (int j = 0; j < J; ++j) {
    const auto u = to_size(j);
    h = mix(h, static_cast<std::uint64_t>(kinds[u]));
    h = mix(h, std::bit_cast<std::uint64_t>(lower[u]));
    h = mix(h, std::bit_cast<std::uint64_t>(upper[u]));
  }
  for (const double r : rho) h = mix(h, std::bit_cast<std::uint64_t>(r));
  return h;
}

// The integral of pattern k's box under model e (from 0) of group g, served
// from the group's kept integrals where one has the same arguments to the
// bit, else made and kept in the pattern's least recently used slot.
OrdinalIntegral kept_integral(int g, int k, int e, int J, std::span<const double> lower,
                              std::span<const double> upper, std::span<const int> kinds,
                              std::span<const double> rho, const Ordcel& settings) {
  if (ORDFIX.MODE != Ordfix::kOff) return fixed_integral(g, k, e, J, lower, upper, kinds, rho, settings);
  auto& memo = ORDMEMO;
  const std::size_t w = to_size(ordinal_memo_words(std::max(J, 0)));
  Ordmemo::Group* m = memo.ON && g >= 1 && to_size(g) < memo.GROUPS.size() ? &memo.GROUPS[to_size(g)] : nullptr;
  if (m == nullptr || J < 1 || k < 1 || k > m->np || e < 0 || e >= m->nmodel)
    return ordinal_integral(J, lower, upper, kinds, rho, settings);
  const std::size_t n = (m->tagat[to_size(k + 1)] - m->tagat[to_size(k)]) / 2;
  if (n == 0 || m->at[to_size(k + 1)] - m->at[to_size(k)] != n * w)
    return ordinal_integral(J, lower, upper, kinds, rho, settings);
  const int S = static_cast<int>(n) / m->nmodel;
  const auto uJ = to_size(J);
  const std::size_t nr = to_size(J * (J - 1) / 2);
  rho = rho.first(nr);
  const std::size_t bytes = uJ * sizeof(double);
  const std::uint64_t h = fingerprint(J, lower, upper, kinds, rho, settings);
  std::uint64_t* tags = m->tags.data() + m->tagat[to_size(k)] + 2 * to_size(e) * to_size(S);
  double* words = m->words.data() + m->at[to_size(k)] + to_size(e) * to_size(S) * w;
  ++m->tick;
  int victim = 0;
  for (int s = 0; s < S; ++s) {
    const std::uint64_t used = tags[2 * s + 1];
    if (used < tags[2 * victim + 1]) victim = s;
    if (used == 0 || tags[2 * s] != h) continue;
    const double* slot = words + to_size(s) * w;
    if (slot[0] != J || slot[1] != settings.PTSPER ||
        std::memcmp(slot + 2, &settings.ABSERR, sizeof(double)) != 0 ||
        std::memcmp(slot + 3, &settings.RELERR, sizeof(double)) != 0)
      continue;
    const double* at = slot + 4;
    bool same = true;
    for (std::size_t j = 0; j < uJ && same; ++j) same = at[j] == kinds[j];
    if (!same || std::memcmp(at + uJ, lower.data(), bytes) != 0 ||
        std::memcmp(at + 2 * uJ, upper.data(), bytes) != 0 ||
        (nr > 0 && std::memcmp(at + 3 * uJ, rho.data(), nr * sizeof(double)) != 0))
      continue;
    tags[2 * s + 1] = m->tick;
    ++memo.HITS;
    const double* r = at + 3 * uJ + nr;
    OrdinalIntegral kept;
    kept.value = r[0];
    kept.error = r[1];
    kept.status = icell(r[2]);
    kept.points = settings.PTSPER * J;
    return kept;
  }
  ++memo.MISSES;
  const OrdinalIntegral made = ordinal_integral(J, lower, upper, kinds, rho, settings);
  tags[2 * victim] = h;
  tags[2 * victim + 1] = m->tick;
  double* slot = words + to_size(victim) * w;
  slot[0] = J;
  slot[1] = settings.PTSPER;
  std::memcpy(slot + 2, &settings.ABSERR, sizeof(double));
  std::memcpy(slot + 3, &settings.RELERR, sizeof(double));
  double* at = slot + 4;
  for (std::size_t j = 0; j < uJ; ++j) at[j] = kinds[j];
  std::memcpy(at + uJ, lower.data(), bytes);
  std::memcpy(at + 2 * uJ, upper.data(), bytes);
  if (nr > 0) std::memcpy(at + 3 * uJ, rho.data(), nr * sizeof(double));
  double* r = at + 3 * uJ + nr;
  r[0] = made.value;
  r[1] = made.error;
  r[2] = made.status;
  return made;
}

// Lays out the index on the group's first call in a job: sorts the record
// numbers by the key in integer scratch at IWSTOP (not kept), reserves the
// index's words and fills them.
PatternIndex lay_out_patterns(RecordWalk& walk, const RecordGroup& grp) {
  auto X = grp.X;
  auto IX = grp.IX;
  const int n = grp.n;
  const bool defs = grp.defs && !(grp.same_cov && grp.same_means && (!grp.weights || grp.same_weights));
  auto& m = jobbase::MAINPR;
  jobbase::CHKIMEM(m.IWSTOP + 3 * n);
  int* order = IX.ptr(m.IWSTOP);
  int* addr = order + n;
  int* pat = addr + n;
  int r = grp.first;
  for (int i = 0; i < n; ++i) {
    order[i] = i;
    addr[i] = r;
    r += 2 + 2 * icell(X(r));
  }
  std::sort(order, order + n, [&](int a, int b) {
    const auto c = compare_records(X, addr[a], addr[b], grp.d, defs);
    return c < 0 || (c == 0 && a < b);
  });
  int np = 0;
  for (int t = 0; t < n; ++t) {
    if (t == 0 || compare_records(X, addr[order[t - 1]], addr[order[t]], grp.d, defs) != 0) ++np;
    pat[order[t]] = np;
  }
  // Each pattern's members, from its first record in the key's order.
  std::vector<int> members(to_size(np + 1), 0);
  for (int t = 0; t < n; ++t) {
    const int k = pat[order[t]];
    if (members[to_size(k)] == 0) members[to_size(k)] = icell(X(addr[order[t]])) - grp.d;
  }
  lay_out_memo(grp.g, grp.nmodel, members);
  lay_out_fixed(grp.g, grp.nmodel, members);
  walk.reserve(PatternIndex::words(n, np, grp.nmodel));
  PatternIndex idx{X, walk.reserved(), n, grp.nmodel};
  X(idx.base) = np;
  for (int k = 1; k <= np; ++k)
    for (int w = 0; w < idx.stride(); ++w) X(idx.cell(k) + w) = 0.0;
  for (int e = 0; e < grp.nmodel; ++e) X(idx.verdict(e)) = -1.0;
  for (int i = 0; i < n; ++i) {
    X(idx.base + 1 + i) = pat[i];
    X(idx.cell(pat[i]) + PatternIndex::kCount) += 1.0;
  }
  return idx;
}

}  // namespace

void ordinal_box(int J, std::span<const double> cats, std::span<const int> counts, std::span<const double> thr,
                 std::span<double> lower, std::span<double> upper, std::span<int> kinds) {
  for (int j = 0; j < J; ++j) {
    const auto u = to_size(j);
    const int c = icell(cats[u]);
    const int K = counts[u];
    lower[u] = 0.0;
    upper[u] = 0.0;
    if (c <= 0) {
      kinds[u] = 0;
      upper[u] = thr[u];
    } else if (c >= K) {
      kinds[u] = 1;
      lower[u] = thr[to_size(j + (K - 1) * J)];
    } else {
      kinds[u] = 2;
      lower[u] = thr[to_size(j + (c - 1) * J)];
      upper[u] = thr[to_size(j + c * J)];
    }
  }
}

ThresholdPair threshold_pair(const GroupView& G) {
  const int pair = G.icol(gcol::kRecordBlock);
  if (pair < 1) return {};
  return {icell(G.X(pair)), std::max(icell(G.X(pair + 1)), 1)};
}

namespace {

// Calls visit(grp, r, J) for each record at r of the job's ordinal groups
// (fit codes 12 to 14) with J >= 3 members, J not counting the record's
// definition values, until visit returns true; returns whether one did.
template <class Visit>
bool any_large_record(Vec1<double> X, Vec1<int> IX, Visit visit) {
  const int NG = icell(X(1));
  for (int g = 1; g <= NG; ++g) {
    if (!ordinal_code(GroupView{X, NG, g}.icol(gcol::kFitCode))) continue;
    const RecordGroup grp = record_group(X, IX, NG, g);
    int r = grp.first;
    for (int i = 0; i < grp.n; ++i) {
      const int len = icell(X(r));
      if (len - grp.d >= 3 && visit(grp, r, len - grp.d)) return true;
      r += 2 + 2 * len;
    }
  }
  return false;
}

}  // namespace

bool ordinal_boxes_may_be_integrated(Vec1<double> X, Vec1<int> IX) {
  return any_large_record(X, IX, [](const RecordGroup&, int, int) { return true; });
}

bool ordinal_boxes_integrated(Vec1<double> X, Vec1<int> IX) {
  auto& m = jobbase::MAINPR;
  const int NG = icell(X(1));
  std::vector<int> pos;
  return any_large_record(X, IX, [&](const RecordGroup& grp, int r, int J) {
    // A covariance that follows the record's definition values is not the
    // one at the group's result: taken as correlated.
    if (grp.defs && !grp.same_cov) return true;
    const GroupView G{X, NG, grp.g};
    const int cov0 = G.icol(gcol::kCovResult);
    const int rcov = m.WSTOP;
    jobbase::check_room(static_cast<long long>(rcov) + runtime::packed_size(J) - 1);
    pos.assign(to_size(J), 0);
    const int codes = r + 2 + grp.d;
    member_positions(X, grp.ids, grp.p, codes, J, 0, pos);
    for (int e = 0; e < grp.nmodel; ++e) {
      pedids_cov(X, grp.ids, cov0 + e * runtime::packed_size(grp.p), rcov, J, grp.p, codes, 0, pos);
      for (int a = 2; a <= J; ++a)
        for (int b = 1; b < a; ++b)
          if (X(rcov + runtime::packed_index(a, b) - 1) != 0.0) return true;
    }
    return false;
  });
}

OrdinalIntegral ordinal_integral(int J, std::span<const double> lower, std::span<const double> upper,
                                 std::span<const int> kinds, std::span<const double> rho, const Ordcel& settings) {
  OrdinalIntegral r;
  r.points = settings.PTSPER * J;
  algebra::mvn_conditional_box(J, lower.first(to_size(J)), upper.first(to_size(J)), kinds.first(to_size(J)), rho,
                               r.points, settings.ABSERR, settings.RELERR, r.error, r.value, r.status);
  // A probability so small that the absolute tolerance let the integration
  // stop (below ABSERR / RELERR, 3.3e-7 at the settings in use) is
  // integrated again to the relative tolerance alone, so that its logarithm
  // has the accuracy of any other record's.
  if (r.status == algebra::kMvnOk && r.value > 0.0 && settings.RELERR * r.value < settings.ABSERR)
    algebra::mvn_conditional_box(J, lower.first(to_size(J)), upper.first(to_size(J)), kinds.first(to_size(J)), rho,
                                 r.points, 0.0, settings.RELERR, r.error, r.value, r.status);
  return r;
}

std::size_t ordinal_fixed_prepare() {
  auto& fx = ORDFIX;
  std::size_t words = 0, terms = 0;
  for (Ordfix::Group& G : fx.GROUPS) {
    G.term0 = terms;
    terms += to_size(std::max(G.np, 0));
    for (int k = 1; k <= G.np; ++k)
      words += to_size(G.nmodel) * (fixed_head_words(std::max(G.members[to_size(k)], 0)) +
                                    to_size(algebra::mvn_subdivision_words(std::max(G.members[to_size(k)], 0))));
    std::fill(G.at.begin(), G.at.end(), FixedIntegrals::kNone);
  }
  fx.WORDS.assign(std::min(words, Ordfix::kFixedWords), 0.0);
  fx.TERMS.assign(2 * terms, 0.0);
  fx.USED = 0;
  fx.FULL = false;
  return terms;
}

int ordinal_memo_words(int J) { return 4 + 3 * J + J * (J - 1) / 2 + 3; }

double ordinal_pattern_relerr(const Ordcel& settings, double count) {
  return count > 1.0 ? std::min(settings.RELERR, settings.PATREL / count) : settings.RELERR;
}

int ordinal_shortfall_status(const OrdinalIntegral& r) {
  return r.status == 1 && r.error <= kOrdShortfall ? 0 : r.status;
}

void ordinal_status(int status, int points, bool note) {
  switch (status) {
    case 0:
      return;
    case 1:
      MVNCNT.ACCMVN += 1;
      if (note) write_list(kMsgUnit, {" Integral inaccurate with ", points, " points"});
      return;
    case 4:
      MVNCNT.NPDMVN += 1;
      OBJCEL.FMODE = -1;
      return;
    default:
      write_list(kStdout, {" Mulnor problem; error code: ", status});
      write_list(kStdout, {" I'm not sure what this means."});
      jobbase::ERRMSG(150);
  }
}

void ordinal_npd_note(int records) {
  if (records > 0)
    write_list(kStdout,
               {" Correlation matrix not positive definite for", records, records == 1 ? " record" : " records"});
}

void ordinal_fit(Vec1<double> X, Vec1<int> IX, int NG, int g, double& FOBJ) {
  const GroupView G{X, NG, g};
  const RecordGroup grp = record_group(X, IX, NG, g);
  const auto [counts, T] = threshold_pair(G);
  const int p = grp.p;
  const int covstride = runtime::packed_size(p);
  const int thrstride = p * T;
  const int debug = jobbase::FITOPT.DB;

  RecordWalk walk(grp, block_words, T);
  const PatternIndex idx = walk.first_call()
                               ? lay_out_patterns(walk, grp)
                               : PatternIndex{X, walk.reserved(), grp.n, grp.nmodel};
  const int np = idx.patterns();
  for (int k = 1; k <= np; ++k) X(idx.cell(k) + PatternIndex::kDone) = 0.0;
  const int cov0 = G.icol(gcol::kCovResult);
  const int thr0 = G.icol(gcol::kMeansResult);
  // Records whose integral met a correlation matrix that is not positive
  // definite: one line on the report for the evaluation, not one a record.
  int npd = 0;
  // The models' matrices are the same for every record until the walk
  // evaluates the covariance formula again (definition values): each is
  // factored at most once per such evaluation, at the first pattern that
  // needs it, and the patterns look its verdict up.
  int checked = -1;
  Record rec;
  while (walk.next(rec)) {
    walk.prepare(rec);
    const int J = rec.J;
    const int cell = idx.cell(idx.of(rec.i));
    // A pattern's integrals are computed at its first record of the
    // evaluation (at every record with reuse off: the same values again).
    const bool first = X(cell + PatternIndex::kDone) == 0.0;
    if (first || !RECCEL.REUSE) {
      if (walk.cov_evaluations() != checked) {
        checked = walk.cov_evaluations();
        for (int e = 0; e < grp.nmodel; ++e) X(idx.verdict(e)) = -1.0;
      }
      // Integer scratch: the members' kinds and the positions of their codes.
      auto& m = jobbase::MAINPR;
      jobbase::CHKIMEM(m.IWSTOP + 2 * J);
      const std::span<int> kinds(IX.ptr(m.IWSTOP), to_size(J));
      const std::span<int> pos(IX.ptr(m.IWSTOP + J), to_size(J));
      const int words = block_words(J, T);
      // The pattern's tolerance tightens with its record count.
      Ordcel settings = ORDCEL;
      settings.RELERR = ordinal_pattern_relerr(ORDCEL, X(cell + PatternIndex::kCount));
      double total = 0.0;
      bool ordered = true;
      int empty = 0;  // the code of a member in a category without probability
      for (int e = 0; e < grp.nmodel; ++e) {
        const Block b(rec.block + e * words, J);
        const int cov = cov0 + e * covstride;
        if (const int k = nonpositive_variance(X, cov, p); k != 0) {
          // No standardised thresholds and no probabilities: the pattern's
          // term has no value.
          note_no_value(g, NoValue::Variance, k);
          X(b.value) = 0.0;
          X(b.status) = 0.0;
          X(cell + PatternIndex::kModels + 2 * e) = 0.0;
          X(cell + PatternIndex::kModels + 2 * e + 1) = 0.0;
          ordered = false;
          continue;
        }
        PEDIDS(X, grp.ids, cov, b.rcov, thr0 + e * thrstride, b.thr, J, p, rec.codes, rec.i, T, 1, pos);
        // The threshold count of each member's variable, by its code.
        for (int j = 0; j < J; ++j) pos[to_size(j)] = counts >= 1 ? IX(counts + icell(X(rec.codes + j)) - 1) : T;
        ordinal_box(J, std::span<const double>(X.ptr(rec.values), to_size(J)), pos,
                    std::span<const double>(X.ptr(b.thr), to_size(J * T)),
                    std::span<double>(X.ptr(b.lower), to_size(J)), std::span<double>(X.ptr(b.upper), to_size(J)),
                    kinds);
        // The model has probabilities only under a positive-definite
        // covariance and thresholds in order.  A model matrix that is not
        // positive definite (on the edge, a singular one that the integral
        // would still accept, or past it) is refused as the integral refuses
        // one, value 0 with its status, so that the search approaches the
        // edge from inside.  Thresholds out of order give the category
        // between them a negative probability, which nothing charges for
        // when no record lies in it: the record then has no value.
        OrdinalIntegral r;
        if (ORDCEL.PDCHECK && !model_verdict(X, idx.verdict(e), cov, p)) {
          r.status = algebra::kMvnNotPosDef;
          note_no_value(g, NoValue::NotPosDef, 0);
        } else if (const int j = unordered_member(X, b.thr, J, pos); j >= 0) {
          ordered = false;
          note_no_value(g, NoValue::Unordered, icell(X(rec.codes + j)));
        } else {
          r = kept_integral(g, idx.of(rec.i), e, J, std::span<const double>(X.ptr(b.lower), to_size(J)),
                            std::span<const double>(X.ptr(b.upper), to_size(J)), kinds,
                            std::span<const double>(X.ptr(b.rcov), to_size(J * (J - 1) / 2)), settings);
          if (empty == 0 && !(r.value > 0.0))
            if (const int j = empty_member(X, b.thr, J, pos, rec.values); j >= 0) empty = icell(X(rec.codes + j));
        }
        X(b.value) = r.value;
        X(b.status) = ordinal_shortfall_status(r);
        X(cell + PatternIndex::kModels + 2 * e) = X(b.value);
        X(cell + PatternIndex::kModels + 2 * e + 1) = X(b.status);
        total += walk.weight(e) * r.value;
      }
      if (!ordered) {
        X(cell + PatternIndex::kTerm) = 0.0;
        OBJCEL.FMODE = -1;
      } else if (total > 0.0 && std::isfinite(total)) {
        // Any positive probability, down to the smallest double, has its
        // logarithm.
        X(cell + PatternIndex::kTerm) = -2.0 * std::log(total);
      } else {
        X(cell + PatternIndex::kTerm) = -2.0 * total;
        OBJCEL.FMODE = -1;
        if (empty != 0) note_no_value(g, NoValue::Empty, empty);
      }
      X(cell + PatternIndex::kDone) = 1.0;
    }
    // Every record acts on its integrals' status (count, FMODE); the note of
    // an inaccurate integral is written once for its pattern.
    bool troubled = false;
    for (int e = 0; e < grp.nmodel; ++e) {
      const int status = icell(X(cell + PatternIndex::kModels + 2 * e + 1));
      ordinal_status(status, ORDCEL.PTSPER * J, first);
      if (status == algebra::kMvnNotPosDef) troubled = true;
      if (debug == 2) write_list(kMsgUnit, {" Integral is ", X(cell + PatternIndex::kModels + 2 * e)});
    }
    if (troubled) ++npd;
  }
  // The line is the job's: written at its first evaluation that met a
  // correlation matrix that is not positive definite (an interval search
  // makes hundreds of evaluations); the counter still counts every record.
  if (npd > 0 && !MVNCNT.NPDNOTE) {
    ordinal_npd_note(npd);
    MVNCNT.NPDNOTE = true;
  }
  // The patterns' terms, each times its record count, in the key's order.
  double F = 0.0;
  for (int k = 1; k <= np; ++k) {
    const int cell = idx.cell(k);
    if (X(cell + PatternIndex::kDone) != 0.0) F += X(cell + PatternIndex::kCount) * X(cell + PatternIndex::kTerm);
  }
  // The patterns' shares for the integrals held fixed (Ordfix).
  if (ORDFIX.MODE != Ordfix::kOff && to_size(g) < ORDFIX.GROUPS.size()) {
    const Ordfix::Group& fg = ORDFIX.GROUPS[to_size(g)];
    if (fg.np == np && 2 * (fg.term0 + to_size(np)) <= ORDFIX.TERMS.size())
      for (int k = 1; k <= np; ++k) {
        const int cell = idx.cell(k);
        const std::size_t at = 2 * (fg.term0 + to_size(k - 1));
        ORDFIX.TERMS[at] = X(cell + PatternIndex::kCount);
        ORDFIX.TERMS[at + 1] = X(cell + PatternIndex::kDone) != 0.0 ? X(cell + PatternIndex::kTerm) : 0.0;
      }
  }
  walk.finish();
  G.col(gcol::kFitValue) = F;
  FOBJ += F;
}

}  // namespace qv::fit
