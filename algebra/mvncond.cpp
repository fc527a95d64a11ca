#include "algebra/mvncond.hpp"

#include <algorithm>
#include <cmath>

#include "algebra/mvnadp.hpp"
#include "algebra/mvnsetup.hpp"
#include "runtime/packidx.hpp"

namespace qv::algebra {

double mvn_conditional_integrand(int M, std::span<const double> W) {
  const Mvnsta& S = MVNSTA;
  const double* F = S.FACT.data();
  double* Y = MVNSTA.Y.data();
  // The first M - 1 steps as the full integrand takes them, then the deviate
  // of variable M; the pair after it is integrated exactly.
  double d = 0.0, e = 0.0;
  bool up = false;
  const double prod = mvn_conditional_steps(M - 1, W, d, e, up);
  Y[M - 1] = slab_deviate(d, e, up, W[static_cast<std::size_t>(M - 1)]);
  // The pair: variables M and M + 1 (from 0), rows at M(M+1)/2 and
  // (M+1)(M+2)/2 of the packed factor, each scaled to a unit diagonal.
  // Given the deviates, the first is z1 in (a1, b1) and the second
  // c z1 + z2 in (a2, b2), z1 and z2 independent standard normal: the
  // rectangle of (z1, (c z1 + z2) / sqrt(1 + c^2)) with correlation
  // c / sqrt(1 + c^2).
  const int rp = M * (M + 1) / 2, rq = (M + 1) * (M + 2) / 2;
  double sp = 0.0, sq = 0.0;
  for (int j = 0; j < M; ++j) {
    sp += F[rp + j] * Y[j];
    sq += F[rq + j] * Y[j];
  }
  const auto p = static_cast<std::size_t>(M);
  const double lower[2] = {S.A[p] - sp, (S.A[p + 1] - sq) / MVNCND.SCALE};
  const double upper[2] = {S.B[p] - sp, (S.B[p + 1] - sq) / MVNCND.SCALE};
  const int kinds[2] = {S.KINDS[p], S.KINDS[p + 1]};
  return prod * bvn_rect_prepared(MVNCND.RULE, lower, upper, kinds);
}

bool mvn_independent_box(int M, double& VALUE) {
  // Kept variables that are uncorrelated (every entry of the scaled factor
  // off its diagonal 0, as in a latent class model's identity matrix) make
  // the integrand a constant: the box's probability is the product of each
  // variable's slab, exact, with no rule to apply.
  const Mvnsta& S = MVNSTA;
  const double* F = S.FACT.data();
  int pos = 1;  // 0-based start of row i+1 of the packed triangle
  for (int i = 1; i < M; ++i) {
    for (int j = 0; j < i; ++j)
      if (F[pos + j] != 0.0) return false;
    if (!(F[pos + i] > 0.0)) return false;
    pos += i + 1;
  }
  double prod = S.E - S.D;
  for (int i = 1; i < M; ++i) {
    const auto k = static_cast<std::size_t>(i);
    double d = 0.0, e = 0.0;
    bool up = false;
    PHISLAB(S.A[k], S.B[k], S.KINDS[k], d, e, up);
    prod *= e - d;
  }
  VALUE = prod;
  return true;
}

namespace {

// After mvn_prepare has kept m variables: the way the box is integrated
// (preparing the pair's constants for kMvnPair), or kMvnSettled with VALUE
// the product of uncorrelated slabs.
int conditional_way(int m, double& VALUE) {
  const Mvnsta& S = MVNSTA;
  const auto at = [](int i, int j) { return static_cast<std::size_t>(runtime::packed_index(i, j) - 1); };
  // The set-up settles two kept variables exactly, so m >= 3 here.  The
  // pair needs positive conditional variances (scaled diagonals of 1).
  if (m < 3 || !(S.FACT[at(m - 1, m - 1)] > 0.0) || !(S.FACT[at(m, m)] > 0.0)) return kMvnFull;
  if (mvn_independent_box(m, VALUE)) return kMvnSettled;
  const double c = S.FACT[at(m, m - 1)];
  MVNCND.SCALE = std::sqrt(1.0 + c * c);
  MVNCND.R = c / MVNCND.SCALE;
  bvn_prepare(MVNCND.R, MVNCND.RULE);
  return kMvnPair;
}

// The dimension of the rule of a way over m kept variables.
int way_dimension(int way, int m) { return way == kMvnPair ? m - 2 : m - 1; }

}  // namespace

void mvn_conditional_box(int N, std::span<const double> LOWER, std::span<const double> UPPER,
                         std::span<const int> KIND, std::span<const double> RHO, int NPTS, double ABSTOL,
                         double RELTOL, double& ERROR, double& VALUE, int& INFORM) {
  MVNCND.PATH = kMvnSettled;
  MVNCND.KEPT = 0;
  const int m = mvn_prepare(N, kAdpMaxVar, LOWER, UPPER, KIND, RHO, ERROR, VALUE, INFORM);
  if (m == 0) return;
  MVNCND.KEPT = m;
  const int way = conditional_way(m, VALUE);
  MVNCND.PATH = way;
  if (way == kMvnSettled) {
    ERROR = 0.0;
    INFORM = kMvnOk;
    return;
  }
  adp_integrate(way_dimension(way, m), way == kMvnPair ? mvn_conditional_integrand : MVNINTG, NPTS, ABSTOL,
                RELTOL, ERROR, VALUE, INFORM);
}

int mvn_subdivision_words(int N) {
  const int full = N >= 2 ? 3 * (N - 1) * adp_max_regions(N - 1) : 0;
  const int pair = N >= 3 ? 3 * (N - 2) * adp_max_regions(N - 2) : 0;
  return 3 + N + std::max(full, pair);
}

int mvn_conditional_subdivision(std::span<double> OUT) {
  const int m = MVNCND.KEPT, way = MVNCND.PATH;
  const auto head = static_cast<std::size_t>(3 + m);
  if (OUT.size() < head) return 0;
  OUT[0] = way;
  OUT[1] = m;
  for (int i = 0; i < m; ++i) OUT[static_cast<std::size_t>(2 + i)] = MVNSTA.ORDER[static_cast<std::size_t>(i)];
  int count = 0;
  if (way != kMvnSettled) {
    count = adp_regions(way_dimension(way, m), OUT.subspan(head));
    if (count < 0) return 0;
  }
  OUT[head - 1] = count;
  return static_cast<int>(head) + 3 * way_dimension(way, m) * count;
}

bool mvn_conditional_fixed(int N, std::span<const double> LOWER, std::span<const double> UPPER,
                           std::span<const int> KIND, std::span<const double> RHO, std::span<const double> SUB,
                           double& VALUE) {
  double error = 0.0;
  int inform = 0;
  VALUE = 0.0;
  if (SUB.size() < 3) return false;
  const int kept = static_cast<int>(SUB[1]);
  if (kept < 0 || kept > kMvnMaxVar || SUB.size() < static_cast<std::size_t>(3 + kept)) return false;
  // The set-up sorts the kept variables in the order held.
  for (int i = 0; i < kept; ++i)
    MVNSTA.HELD[static_cast<std::size_t>(i)] = static_cast<int>(SUB[static_cast<std::size_t>(2 + i)]);
  MVNSTA.HOLD = kept > 0;
  const int m = mvn_prepare(N, kAdpMaxVar, LOWER, UPPER, KIND, RHO, error, VALUE, inform);
  MVNSTA.HOLD = false;
  const int way = m == 0 ? kMvnSettled : conditional_way(m, VALUE);
  if (static_cast<int>(SUB[0]) != way || static_cast<int>(SUB[1]) != m || inform != kMvnOk) {
    VALUE = 0.0;
    return false;
  }
  const auto head = static_cast<std::size_t>(3 + m);
  for (int i = 0; i < m; ++i)
    if (static_cast<int>(SUB[static_cast<std::size_t>(2 + i)]) != MVNSTA.ORDER[static_cast<std::size_t>(i)]) {
      VALUE = 0.0;
      return false;
    }
  if (way == kMvnSettled) return true;
  const int count = static_cast<int>(SUB[head - 1]);
  const int ndim = way_dimension(way, m);
  if (count < 1 || SUB.size() < head + static_cast<std::size_t>(3 * ndim * count)) {
    VALUE = 0.0;
    return false;
  }
  VALUE = adp_rule_sum(ndim, way == kMvnPair ? mvn_conditional_integrand : MVNINTG, count, SUB.subspan(head));
  return true;
}

}  // namespace qv::algebra
