// Adaptive subregion integrator: driver MVNADP, engine ADPDRV/ADPMAIN, the
// degree-7 rule (RULINIT, NULNORM, RGNRULE, SYMSUM), the split-axis choice
// FOURDIF and the subregion heap HEAPUP.
#include "algebra/mvnadp.hpp"

#include <algorithm>
#include <cmath>

#include "algebra/mvnsetup.hpp"

namespace qv::algebra {

using runtime::Vec1;

namespace {

constexpr int kMaxGen = 6;

// The split of the work array for one dimension (all views 1-based).
struct Layout {
  // maxrg is the most subregions the work array holds. Each subregion takes 3 + 3*ndim words: its
  // error, value and heap slot, plus its lower corner, upper corner and mesh. For example, worklen
  // 1000 and ndim 2 give ngen 6 and a fixed part of 6*(2+4) + 7*2 = 50 words, so (1000 - 50) / 9 =
  // 105 regions.
  int ndim = 0, ngen = 0, maxrg = 0, nrule = 0;
  Vec1<double> err, val, heap;  // per subregion
  double* lo = nullptr;         // lower corners, NDIM per subregion
  double* up = nullptr;         // upper corners
  double* ms = nullptr;         // meshes
  // Column j = 1 of wt holds the basic rule's weights. After RULINIT, columns 2..4 hold the null
  // rules used for the error estimate.
  double* wt = nullptr;         // weights W(k, j) at wt[(k-1) + (j-1)*ngen]
  double* gen = nullptr;        // generators, NDIM per generator
  // cwd is the half-width of one mesh cell of the current region, not of the whole region. Its
  // cells are centred at clo + cwd, clo + 3*cwd, and so on.
  double* clo = nullptr;        // current region: lower, upper, width, mesh
  double* cup = nullptr;
  double* cwd = nullptr;
  double* cms = nullptr;
  double* ctr = nullptr;        // scratch: cell centre, point, axis totals
  double* x = nullptr;
  double* dif = nullptr;
  // Points in a slot's fully symmetric orbit: C(ndim, nz) position choices times 2^nz sign
  // patterns.
  int pts[kMaxGen] = {};        // points per generator slot
  int nz[kMaxGen] = {};         // nonzero entries per generator slot

  double* rlo(int r) const { return lo + static_cast<std::ptrdiff_t>(r - 1) * ndim; }
  double* rup(int r) const { return up + static_cast<std::ptrdiff_t>(r - 1) * ndim; }
  double* rms(int r) const { return ms + static_cast<std::ptrdiff_t>(r - 1) * ndim; }
  double& W(int k, int j) const { return wt[(k - 1) + (j - 1) * ngen]; }
};

// With one dimension, the two-entry generator has no points, so one fewer slot is used.
int ngen_of(int ndim) { return ndim == 1 ? 5 : 6; }

Layout make_layout(int ndim, int worklen, double* work) {
  Layout L;
  L.ndim = ndim;
  L.ngen = ngen_of(ndim);
  L.nrule = adp_rule_points(ndim);
  // The fixed words are ngen*(ndim+4) for weights and generators, plus 7*ndim for the seven
  // current-region vectors. This is the same formula as adp_max_regions.
  L.maxrg = (worklen - L.ngen * (ndim + 4) - 7 * ndim) / (3 * ndim + 3);
  const int m = L.maxrg;
  double* p = work;
  L.err = Vec1<double>(p, m);
  p += m;
  L.val = Vec1<double>(p, m);
  p += m;
  L.heap = Vec1<double>(p, m);
  p += m;
  L.lo = p;
  p += ndim * m;
  L.up = p;
  p += ndim * m;
  L.ms = p;
  p += ndim * m;
  // The fixed part follows the per-subregion arrays: 4 weight columns per slot, the generators,
  // then seven ndim-long vectors laid out back to back.
  L.wt = p;
  p += L.ngen * 4;
  L.gen = p;
  p += ndim * L.ngen;
  L.clo = p;
  L.cup = p + ndim;
  L.cwd = p + 2 * ndim;
  L.cms = p + 3 * ndim;
  L.ctr = p + 4 * ndim;
  L.x = p + 5 * ndim;
  L.dif = p + 6 * ndim;
  return L;
}

// The degree-7 rule with its comparison rules: generators, weights and
// point counts.  For NDIM = 1 the two-entry generator has no points and its
// slot is taken by the all-entries generator.
void RULINIT(Layout& L) {
  const int n = L.ndim;
  // Both constants are rounded to float precision before use.
  const double lp = static_cast<double>(0.85f);
  const double l3 = static_cast<double>(0.4707f);
  const double l2 = 4.0 / (15.0 - 5.0 / l3);
  double w[kMaxGen + 1][5] = {};
  // Point counts: the centre is 1 point, one nonzero entry gives 2n, and two nonzero entries give
  // 4*C(n,2) = 2n(n-1).
  int pts[kMaxGen + 1] = {0, 1, 2 * n, 2 * n, 2 * n, 2 * n * (n - 1), 0};
  // Below 12 dimensions, generator 6 has all entries nonzero (2^n points). From 12 up it has two
  // entries, which keeps the count polynomial.
  pts[6] = n < 12 ? (1 << n) : 2 * n * (n - 1);
  w[5][1] = (3.0 - 5.0 * l3) / (180.0 * (l2 - l3) * l2 * l2);
  double l1;
  if (n < 12) {
    l1 = 8.0 * l3 * (31.0 * l3 - 15.0) / ((3.0 * l3 - 1.0) * (5.0 * l3 - 3.0) * 35.0);
    w[6][1] = 1.0 / std::pow(3.0 * l3, 3) / std::pow(2.0, n);
  } else {
    w[6][1] = 1.0 / (4.0 * std::pow(3.0 * l3, 3));
    l1 = (l3 * (15.0 - 21.0 * l2) + 35.0 * (n - 1) * (l2 - l3) / 9.0) /
         (l3 * (21.0 - 35.0 * l2) + 35.0 * (n - 1) * (l2 / l3 - 1.0) / 9.0);
  }
  w[3][1] = (15.0 - 21.0 * (l3 + l1) + 35.0 * l3 * l1) / (210.0 * l2 * (l2 - l3) * (l2 - l1)) -
            2.0 * (n - 1) * w[5][1];
  w[2][1] = (15.0 - 21.0 * (l3 + l2) + 35.0 * l3 * l2) / (210.0 * l1 * (l1 - l3) * (l1 - l2));
  if (n > 1) {
    w[5][2] = 1.0 / ((6.0 * l2) * (6.0 * l2));
    w[5][3] = w[5][2];
  }
  w[3][2] = (3.0 - 5.0 * l1) / (30.0 * l2 * (l2 - l1)) - 2.0 * (n - 1) * w[5][2];
  w[2][2] = (3.0 - 5.0 * l2) / (30.0 * l1 * (l1 - l2));
  w[4][3] = (3.0 - 5.0 * l2) / (30.0 * lp * (lp - l2));
  w[3][3] = (3.0 - 5.0 * lp) / (30.0 * l2 * (l2 - lp)) - 2.0 * (n - 1) * w[5][3];
  w[2][4] = 1.0 / (6.0 * l1);
  // The centre weight makes each rule's point-weighted weights sum to 1, so every rule integrates
  // a constant exactly over a cell.
  for (int j = 1; j <= 4; ++j) {
    double s = 0.0;
    for (int k = 2; k <= kMaxGen; ++k) s += pts[k] * w[k][j];
    w[1][j] = 1.0 - s;
  }
  // Generator values: the nonzero entries lead and are equal.
  const double gval[kMaxGen + 1] = {0.0, 0.0, std::sqrt(l1), std::sqrt(l2), std::sqrt(lp),
                                    std::sqrt(l2), std::sqrt(l3)};
  const int gnz[kMaxGen + 1] = {0, 0, 1, 1, 1, 2, n < 12 ? n : 2};

  // Slots: generators 1..6, or 1..4 and 6 for NDIM = 1.
  int map[kMaxGen] = {1, 2, 3, 4, 5, 6};
  // For NDIM = 1, slot 5 takes generator 6 (both entries of a one-vector). This gives 1+2+2+2+2 =
  // 9 points, matching adp_rule_points(1).
  if (L.ngen == 5) map[4] = 6;
  for (int s = 1; s <= L.ngen; ++s) {
    const int g = map[s - 1];
    for (int j = 1; j <= 4; ++j) L.W(s, j) = w[g][j];
    L.pts[s - 1] = pts[g];
    L.nz[s - 1] = gnz[g];
    double* gv = L.gen + (s - 1) * n;
    for (int i = 0; i < n; ++i) gv[i] = i < gnz[g] ? gval[g] : 0.0;
  }

  // NULNORM: the comparison rules become null rules (differences from the
  // basic rule), orthogonal to each other in the point-weighted inner
  // product and of the basic rule's norm; then halved.
  double nrm = 0.0;
  // nrm is the basic rule's point-weighted squared norm; each null rule is scaled to it.
  for (int k = 1; k <= L.ngen; ++k) nrm += L.pts[k - 1] * L.W(k, 1) * L.W(k, 1);
  for (int j = 2; j <= 4; ++j) {
    for (int k = 1; k <= L.ngen; ++k) L.W(k, j) -= L.W(k, 1);
    for (int i = 2; i < j; ++i) {
      double dot = 0.0;
      for (int k = 1; k <= L.ngen; ++k) dot += L.pts[k - 1] * L.W(k, i) * L.W(k, j);
      // Dividing by nrm projects correctly because each earlier null rule i was already scaled to
      // norm nrm.
      for (int k = 1; k <= L.ngen; ++k) L.W(k, j) -= dot / nrm * L.W(k, i);
    }
    double sq = 0.0;
    for (int k = 1; k <= L.ngen; ++k) sq += L.pts[k - 1] * L.W(k, j) * L.W(k, j);
    const double sc = std::sqrt(nrm / sq);
    for (int k = 1; k <= L.ngen; ++k) L.W(k, j) *= sc;
  }
  for (int j = 2; j <= 4; ++j)
    for (int k = 1; k <= L.ngen; ++k) L.W(k, j) /= 2.0;
}

// Sum of f over the fully symmetric orbit of generator slot s about the
// centre: every choice of positions for its nz equal nonzero entries and
// every sign pattern of them.
double SYMSUM(const Layout& L, int s, MvnIntegrand F) {
  const int n = L.ndim;
  const int nz = L.nz[s - 1];
  // All nonzero entries of a generator are equal and come first, so the first entry gives the
  // value for every position.
  const double g = L.gen[(s - 1) * n];
  double* x = L.x;
  const std::span<const double> xs(x, static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) x[i] = L.ctr[i];
  // The centre generator has a single point.
  if (nz == 0) return F(n, xs);
  int pos[kMvnMaxVar];
  for (int i = 0; i < nz; ++i) pos[i] = i;
  double sum = 0.0;
  for (;;) {
    // All sign patterns for these positions.
    for (unsigned long sg = 0; sg < (1ul << nz); ++sg) {
      for (int t = 0; t < nz; ++t) {
        const int i = pos[t];
        const double d = L.cwd[i] * g;
        x[i] = ((sg >> t) & 1ul) ? L.ctr[i] - d : L.ctr[i] + d;
      }
      sum += F(n, xs);
    }
    for (int t = 0; t < nz; ++t) x[pos[t]] = L.ctr[pos[t]];
    // Next combination of positions.
    int t = nz - 1;
    while (t >= 0 && pos[t] == n - nz + t) --t;
    if (t < 0) break;
    ++pos[t];
    for (int u = t + 1; u < nz; ++u) pos[u] = pos[u - 1] + 1;
  }
  return sum;
}

// Steps the cell centre to the next mesh cell of the current region; false
// after the last cell.
bool next_cell(const Layout& L) {
  for (int i = 0; i < L.ndim; ++i) {
    L.ctr[i] += 2.0 * L.cwd[i];
    // An odometer over the mesh cells: axis i steps one cell width. On passing cup it resets to
    // the first centre and carries into axis i+1. False means every axis wrapped.
    if (L.ctr[i] < L.cup[i]) return true;
    L.ctr[i] = L.clo[i] + L.cwd[i];
  }
  return false;
}

void first_cell(const Layout& L) {
  for (int i = 0; i < L.ndim; ++i) L.ctr[i] = L.clo[i] + L.cwd[i];
}

// Basic rule and error estimate over the current region (all its cells).
void RGNRULE(const Layout& L, MvnIntegrand F, double& value, double& error) {
  double vol = 1.0;
  // vol is one cell's volume. The rules' weights sum to 1, so vol*R[1] estimates the integral over
  // that cell.
  for (int i = 0; i < L.ndim; ++i) vol *= 2.0 * L.cwd[i];
  value = 0.0;
  error = 0.0;
  first_cell(L);
  do {
    double R[5] = {};
    for (int s = 1; s <= L.ngen; ++s) {
      const double f = SYMSUM(L, s, F);
      for (int j = 1; j <= 4; ++j) R[j] += L.W(s, j) * f;
    }
    // Error from the null rules. If c is more than 4e, e is halved. Otherwise, if c is below 2e, e
    // becomes max(e, c). For example, e = 1 and c = 1.5 give 1.5; e = 1 and c = 5 give 0.5.
    double e = std::sqrt(R[3] * R[3] + R[2] * R[2]);
    const double c = std::sqrt(R[4] * R[4] + R[3] * R[3]);
    if (c > 4.0 * e) e = e / 2.0;
    if (c < 2.0 * e) e = std::max(e, c);
    error += vol * e;
    value += vol * R[1];
  } while (next_cell(L));
}

// Chooses the split axis of the current region from fourth differences;
// adds its evaluations to used.
void FOURDIF(const Layout& L, MvnIntegrand F, int& axis, long& used) {
  const int n = L.ndim;
  // The default choice rotates through the axes; from 0 it starts at axis 1. A single axis needs
  // no differences.
  axis = axis % n + 1;
  if (n == 1) return;
  for (int i = 0; i < n; ++i) L.dif[i] = 0.0;
  double* x = L.x;
  const std::span<const double> xs(x, static_cast<std::size_t>(n));
  first_cell(L);
  do {
    for (int i = 0; i < n; ++i) x[i] = L.ctr[i];
    const double f0 = F(n, xs);
    for (int i = 0; i < n; ++i) {
      // d is the fourth difference f(-4w) - 4f(-2w) + 6f(0) - 4f(2w) + f(4w), taken with step w =
      // cwd/5 about the cell centre.
      const double w = L.cwd[i] / 5.0;
      const double c = L.ctr[i];
      x[i] = c - 4.0 * w;
      double d = F(n, xs);
      x[i] = c - 2.0 * w;
      d -= 4.0 * F(n, xs);
      x[i] = c + 2.0 * w;
      const double fp2 = F(n, xs);
      x[i] = c + 4.0 * w;
      const double fp4 = F(n, xs);
      x[i] = c;
      d = d + 6.0 * f0 - 4.0 * fp2 + fp4;
      // A difference lost in f0's rounding adds nothing. Each axis total is weighted by that
      // axis's cell half-width.
      if (f0 + d / 8.0 != f0) L.dif[i] += std::fabs(d) * L.cwd[i];
    }
    // Per cell: the centre plus four points on each axis.
    used += 4 * n + 1;
  } while (next_cell(L));
  // Only a strictly larger total replaces the rotated default, so all-zero totals keep it.
  int best = axis;
  for (int i = 1; i <= n; ++i)
    if (L.dif[i - 1] > L.dif[best - 1]) best = i;
  axis = best;
}

// Loads subregion r into the current region (width = cell half-widths).
void load_region(const Layout& L, int r) {
  const double *lo = L.rlo(r), *up = L.rup(r), *ms = L.rms(r);
  for (int i = 0; i < L.ndim; ++i) {
    L.clo[i] = lo[i];
    L.cup[i] = up[i];
    L.cms[i] = ms[i];
    // For example, lo 0, up 1 and ms 2 give cwd 0.25, with cell centres at 0.25 and 0.75.
    L.cwd[i] = (up[i] - lo[i]) / (2.0 * ms[i]);
  }
}

void store_region(const Layout& L, int r) {
  double *lo = L.rlo(r), *up = L.rup(r), *ms = L.rms(r);
  for (int i = 0; i < L.ndim; ++i) {
    lo[i] = L.clo[i];
    up[i] = L.cup[i];
    ms[i] = L.cms[i];
  }
}

void ADPMAIN(Layout& L, int& MINEVAL, int MAXEVAL, MvnIntegrand F, double ABSTOL, double RELTOL,
             double& ERROR, double& VALUE, int& INFORM, int& count) {
  const int n = L.ndim;
  // Stays 2 only if the loop below never ends; both exits set 0 or 1.
  INFORM = 2;
  long used = 0;
  RULINIT(L);
  int& axis = ADPSTA.AXIS;
  // A non-negative MINEVAL starts fresh on the unit cube. A negative one continues from the
  // subregions already in the work array, using count.
  if (MINEVAL >= 0) {
    for (int i = 0; i < n; ++i) {
      L.clo[i] = 0.0;
      L.cup[i] = 1.0;
      L.cms[i] = 1.0;
      L.cwd[i] = 0.5;
    }
    long factor = L.nrule, newreg = 1;
    axis = 0;
    for (;;) {
      FOURDIF(L, F, axis, used);
      const double m = L.cms[axis - 1];
      // The mesh on the chosen axis grows by one while the evaluations so far plus the rule over
      // all cells after growth stay within MINEVAL. With MINEVAL 0 it never grows.
      if (static_cast<double>(used) + static_cast<double>(factor) * (m + 1.0) / m <=
          static_cast<double>(MINEVAL)) {
        const long mi = static_cast<long>(m);
        // factor is nrule times the product of the meshes, so it divides exactly by the current
        // mesh mi.
        factor = factor * (mi + 1) / mi;
        newreg = newreg * (mi + 1) / mi;
        L.cms[axis - 1] = m + 1.0;
        L.cwd[axis - 1] = 1.0 / (2.0 * L.cms[axis - 1]);
      } else {
        break;
      }
    }
    count = 0;
    // newreg is the number of mesh cells. If they fit, each cell becomes its own subregion with
    // mesh 1.
    if (newreg <= L.maxrg) {
      // Every mesh cell becomes a subregion of mesh 1.
      double cell[kMvnMaxVar];
      for (int i = 0; i < n; ++i) cell[i] = 0.0;  // cell index per axis
      for (;;) {
        ++count;
        double *lo = L.rlo(count), *up = L.rup(count), *ms = L.rms(count);
        for (int i = 0; i < n; ++i) {
          lo[i] = 2.0 * L.cwd[i] * cell[i];
          up[i] = lo[i] + 2.0 * L.cwd[i];
          ms[i] = 1.0;
        }
        int i = 0;
        while (i < n) {
          cell[i] += 1.0;
          if (cell[i] < L.cms[i]) break;
          cell[i] = 0.0;
          ++i;
        }
        // The cell-index odometer has wrapped on every axis, so every cell is stored.
        if (i == n) break;
      }
    } else {
      // Too many cells: the whole cube is kept as one region with the grown mesh.
      count = 1;
      store_region(L, 1);
    }
    for (int r = 1; r <= count; ++r) {
      load_region(L, r);
      RGNRULE(L, F, L.val(r), L.err(r));
      // COUNT = r places region r at heap position r and sifts it up.
      HEAPUP(r, r, L.heap, Vec1<const double>(L.err.ptr(), L.maxrg));
    }
    used += static_cast<long>(count) * L.nrule;
  }
  for (;;) {
    double value = 0.0, error = 0.0;
    for (int r = 1; r <= count; ++r) {
      value += L.val(r);
      error += L.err(r);
    }
    VALUE = value;
    ERROR = error;
    // A continuation's negative MINEVAL always meets the count condition, so only the tolerance
    // decides.
    if (error <= std::max(ABSTOL, RELTOL * std::fabs(value)) && used >= MINEVAL) {
      INFORM = 0;
      break;
    }
    // The heap root is the region with the largest error.
    const int top = static_cast<int>(L.heap(1));
    load_region(L, top);
    double cost = L.nrule;
    for (int i = 0; i < n; ++i) cost *= L.cms[i];
    // The difference evaluations are counted before the budget check, even when the budget then
    // stops the loop.
    FOURDIF(L, F, axis, used);
    const int a = axis - 1;
    // cost is the evaluations charged for the refinement: the rule over the region's cells, scaled
    // by (m+1)/m on the split axis.
    cost = cost * (L.cms[a] + 1.0) / L.cms[a];
    if (static_cast<double>(used) + cost > static_cast<double>(MAXEVAL)) {
      INFORM = 1;
      break;
    }
    int newr = 0;
    if (count + 1 <= L.maxrg) {
      // Halving along a. For lo 0, up 1 and mesh 1, cwd goes 0.5 → 0.25 and cut = 0.5. The top
      // region keeps [0, 0.5] and the copy gets [0.5, 1].
      L.cwd[a] /= 2.0;
      newr = count + 1;
      store_region(L, newr);
      const double cut = L.clo[a] + 2.0 * L.cwd[a];
      L.rup(top)[a] = cut;
      L.rlo(newr)[a] = cut;
    } else {
      // No room for another subregion: the top region's mesh on axis a grows instead.
      L.cwd[a] = L.cwd[a] * L.cms[a] / (L.cms[a] + 1.0);
      L.rms(top)[a] = L.cms[a] + 1.0;
    }
    used += static_cast<long>(cost);
    load_region(L, top);
    RGNRULE(L, F, L.val(top), L.err(top));
    // The top region is still at the root, so it is sifted down among the count existing entries
    // before the new region is added.
    HEAPUP(top, count, L.heap, Vec1<const double>(L.err.ptr(), L.maxrg));
    if (newr != 0) {
      load_region(L, newr);
      RGNRULE(L, F, L.val(newr), L.err(newr));
      count = newr;
      // The new region is appended at position count and sifted up.
      HEAPUP(newr, count, L.heap, Vec1<const double>(L.err.ptr(), L.maxrg));
    }
  }
  // The evaluations of this call, clipped to int range.
  MINEVAL = static_cast<int>(std::min<long>(used, 2147483647L));
}

}  // namespace

// Zeroing WORK makes the stored region count 0, which ADPDRV and adp_regions refuse.
void Adpsta::reset() {
  WORK.fill(0.0);
  AXIS = 0;
  NRULE = 0;
  BUDGET = 0;
  TOTAL = 0;
  PREV = 0.0;
}

int adp_rule_points(int NDIM) {
  if (NDIM == 1) return 9;
  // 1 + 3*(2n) + 2n(n-1) + 2^n points; from 12 dimensions up, 2^n is replaced by another 2n(n-1).
  if (NDIM <= 11) return (1 << NDIM) + 2 * NDIM * (NDIM + 2) + 1;
  return 1 + 2 * NDIM * (1 + 2 * NDIM);
}

int adp_max_regions(int NDIM) {
  if (NDIM < 1 || NDIM > kMvnMaxVar) return 0;
  return (kAdpWorkLen - ngen_of(NDIM) * (NDIM + 4) - 7 * NDIM) / (3 * NDIM + 3);
}

int adp_regions(int NDIM, std::span<double> REGIONS) {
  if (NDIM < 1 || NDIM > kMvnMaxVar) return -1;
  const Layout L = make_layout(NDIM, kAdpWorkLen, ADPSTA.WORK.data());
  // ADPDRV leaves the region count in the last work word.
  const double c = ADPSTA.WORK[static_cast<std::size_t>(kAdpWorkLen - 1)];
  if (!(c >= 1.0 && c <= L.maxrg)) return -1;
  const int count = static_cast<int>(c);
  const auto per = static_cast<std::size_t>(3 * NDIM);
  // Each region is exported as NDIM lower bounds, NDIM upper bounds, then NDIM meshes.
  if (REGIONS.size() < per * static_cast<std::size_t>(count)) return -1;
  double* out = REGIONS.data();
  for (int r = 1; r <= count; ++r) {
    out = std::copy(L.rlo(r), L.rlo(r) + NDIM, out);
    out = std::copy(L.rup(r), L.rup(r) + NDIM, out);
    out = std::copy(L.rms(r), L.rms(r) + NDIM, out);
  }
  return count;
}

double adp_rule_sum(int NDIM, MvnIntegrand F, int COUNT, std::span<const double> REGIONS) {
  if (NDIM < 1 || NDIM > kMvnMaxVar) return 0.0;
  // The rule and the current region's scratch lie behind the subregions'
  // words; the regions themselves come from REGIONS.
  Layout L = make_layout(NDIM, kAdpWorkLen, ADPSTA.WORK.data());
  // The weights are rebuilt, so this works without an earlier integration.
  RULINIT(L);
  const double* in = REGIONS.data();
  double value = 0.0;
  for (int r = 1; r <= COUNT; ++r) {
    for (int i = 0; i < NDIM; ++i) {
      L.clo[i] = in[i];
      L.cup[i] = in[NDIM + i];
      L.cms[i] = in[2 * NDIM + i];
      L.cwd[i] = (L.cup[i] - L.clo[i]) / (2.0 * L.cms[i]);
    }
    in += 3 * NDIM;
    double v = 0.0, e = 0.0;
    // Only the basic-rule values are summed; each region's error estimate is dropped.
    RGNRULE(L, F, v, e);
    value += v;
  }
  return value;
}

void HEAPUP(int REGION, int COUNT, Vec1<double> HEAP, Vec1<const double> ERRORS) {
  const double e = ERRORS(REGION);
  int p;
  // A region at the root may have lost error, so it sifts down. Any other region is treated as
  // just appended at COUNT and sifts up.
  if (COUNT >= 1 && static_cast<int>(HEAP(1)) == REGION) {
    p = 1;
    for (;;) {
      int c = 2 * p;
      if (c > COUNT) break;
      if (c < COUNT && ERRORS(static_cast<int>(HEAP(c + 1))) > ERRORS(static_cast<int>(HEAP(c))))
        ++c;
      if (ERRORS(static_cast<int>(HEAP(c))) > e) {
        HEAP(p) = HEAP(c);
        p = c;
      } else {
        break;
      }
    }
  } else {
    p = COUNT;
    while (p > 1) {
      const int q = p / 2;
      if (e > ERRORS(static_cast<int>(HEAP(q)))) {
        HEAP(p) = HEAP(q);
        p = q;
      } else {
        break;
      }
    }
  }
  HEAP(p) = REGION;
}

void ADPDRV(int NDIM, int& MINEVAL, int MAXEVAL, MvnIntegrand F, double ABSTOL, double RELTOL,
            int WORKLEN, std::span<double> WORK, double& ERROR, double& VALUE, int& INFORM) {
  INFORM = 2;
  // Bad arguments: INFORM 2 and MINEVAL 0.
  if (NDIM < 1 || NDIM > kMvnMaxVar || WORKLEN < 1 || WORK.size() < static_cast<std::size_t>(WORKLEN)) {
    MINEVAL = 0;
    return;
  }
  const int ngen = ngen_of(NDIM);
  const int nrule = adp_rule_points(NDIM);
  // Too small a budget, or too little work for one subregion: nothing is integrated and MINEVAL
  // returns nrule, which makes a cheap query for the rule size.
  if (MINEVAL > MAXEVAL || nrule > MAXEVAL || WORKLEN < ngen * (NDIM + 4) + 10 * NDIM + 3) {
    MINEVAL = nrule;
    return;
  }
  Layout L = make_layout(NDIM, WORKLEN, WORK.data());
  // The region count is kept here between calls for continuation.
  double& last = WORK[static_cast<std::size_t>(WORKLEN - 1)];
  int count = 0;
  if (MINEVAL < 0) {
    // A continuation needs the subregions of an earlier integration of this
    // dimension: a count outside 1..MAXRG is refused, never used.
    const double c = last;
    if (!(c >= 1.0 && c <= L.maxrg)) {
      MINEVAL = 0;
      return;
    }
    count = static_cast<int>(c);
  }
  ADPMAIN(L, MINEVAL, MAXEVAL, F, ABSTOL, RELTOL, ERROR, VALUE, INFORM, count);
  last = count;
}

void adp_integrate(int NDIM, MvnIntegrand F, int NPTS, double ABSTOL, double RELTOL, double& ERROR,
                   double& VALUE, int& INFORM) {
  Adpsta& S = ADPSTA;
  std::span<double> work(S.WORK);
  int mineval = 1;
  // MINEVAL 1 with MAXEVAL 0 only asks for the rule's point count.
  ADPDRV(NDIM, mineval, 0, F, ABSTOL, RELTOL, kAdpWorkLen, work, ERROR, VALUE, INFORM);
  S.NRULE = mineval;
  S.BUDGET = std::min(10 * S.NRULE, NPTS);
  S.TOTAL = 0;
  // TOTAL = 0 starts a fresh integration and receives the evaluations it used.
  ADPDRV(NDIM, S.TOTAL, S.BUDGET, F, ABSTOL, RELTOL, kAdpWorkLen, work, ERROR, VALUE, INFORM);
  // INFORM 2 here means ADPDRV returned early because the budget is below the rule's point count.
  if (INFORM == 2) {
    // The budget is below the rule's point count: nothing was computed.
    INFORM = 1;
    VALUE = 0.0;
    ERROR = 1.0;
    return;
  }
  if (ERROR <= std::max(ABSTOL, RELTOL * std::fabs(VALUE))) return;
  for (;;) {
    S.PREV = VALUE;
    // The budget grows by half, limited by what NPTS leaves but never below 2*NRULE. For example,
    // budget 100, NRULE 9 and 40 points left give max(18, min(150, 40)) = 40.
    S.BUDGET = std::max(2 * S.NRULE, std::min(3 * S.BUDGET / 2, NPTS - S.TOTAL));
    // A negative MINEVAL continues from the stored subregions; it returns this call's evaluations.
    int used = -1;
    ADPDRV(NDIM, used, S.BUDGET, F, ABSTOL, RELTOL, kAdpWorkLen, work, ERROR, VALUE, INFORM);
    S.TOTAL += used;
    // The combined error is the change from the last value plus the last estimate scaled by
    // sqrt(NRULE/TOTAL).
    ERROR = std::fabs(VALUE - S.PREV) + std::sqrt(S.NRULE * ERROR * ERROR / static_cast<double>(S.TOTAL));
    if (ERROR <= std::max(ABSTOL, RELTOL * std::fabs(VALUE))) {
      INFORM = 0;
      return;
    }
    // With 2*NRULE or fewer points left, the loop stops with INFORM from the last ADPDRV call.
    if (!(NPTS - S.TOTAL > 2 * S.NRULE)) return;
  }
}

void MVNADP(int N, std::span<const double> LOWER, std::span<const double> UPPER,
            std::span<const int> KIND, std::span<const double> RHO, int NPTS, double ABSTOL,
            double RELTOL, double& ERROR, double& VALUE, int& INFORM) {
  const int m = mvn_prepare(N, kAdpMaxVar, LOWER, UPPER, KIND, RHO, ERROR, VALUE, INFORM);
  // A zero leaves ERROR, VALUE and INFORM as mvn_prepare set them. Otherwise m-1 variables are
  // integrated.
  if (m == 0) return;
  adp_integrate(m - 1, MVNINTG, NPTS, ABSTOL, RELTOL, ERROR, VALUE, INFORM);
}

}  // namespace qv::algebra
