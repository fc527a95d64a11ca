// Working set of the active-set iterations: crash, TQ factorization updates
// and refinement.
#include "optim/workset.hpp"

#include <algorithm>
#include <cmath>

#include "optim/facutil.hpp"
#include "optkern/kernels.hpp"
#include "optkern/machine.hpp"
#include "optkern/rotations.hpp"
#include "optim/wsutil.hpp"
#include "runtime/units.hpp"
#include "runtime/view1.hpp"

namespace qv::optim {

using namespace optkern;
using runtime::Mat1;
using runtime::Vec1;

namespace {

// Trace output needs both the trace flag and a positive print unit.
bool tracing() { return LSPRNT.trace && LSPRNT.iprint > 0; }

// from1 is a 1-based index: tail(v, 1) is all of v, and tail(v, 3) starts at v[2].
std::span<double> tail(std::span<double> v, std::ptrdiff_t from1) {
  return v.subspan(static_cast<std::size_t>(from1 - 1));
}

// Column j of a matrix with leading dimension ld, as the start of a span.
std::span<double> column(std::span<double> a, int ld, int j) {
  // Column j starts (j-1)*ld elements in. The span runs to the end of the array, so callers rely
  // on ld to step to later columns.
  return a.subspan(static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(ld));
}
std::span<const double> column(std::span<const double> a, int ld, int j) {
  return a.subspan(static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(ld));
}

// Largest and smallest |diagonal of T|: T(i, nfree - i + 1), i = 1..nactiv.
void diag_extremes(const Mat1<double>& T, int nactiv, int nfree, double& dmax, double& dmin) {
  // T is stored reverse-triangular: row i has its diagonal in column nfree-i+1. With nfree = 5 and
  // nactiv = 2, the diagonals are T(1,5) and T(2,4). With nactiv 0 both extremes stay 0.
  dmax = 0.0;
  dmin = 0.0;
  for (int i = 1; i <= nactiv; ++i) {
    const double d = std::abs(T(i, nfree - i + 1));
    if (i == 1) {
      dmax = dmin = d;
    } else {
      dmax = std::max(dmax, d);
      dmin = std::min(dmin, d);
    }
  }
}

void print_vector(int unit, std::string_view title, std::span<const double> v, int n) {
  runtime::write_fmt(unit, "(/a)", {title});
  runtime::write_fmt(unit, "(1p,5e15.5)", {v.first(static_cast<std::size_t>(n))});
}

}  // namespace

// Chooses an initial working set. It moves x inside its finite bounds, turns the states into fixed
// bounds and a list of active general rows, and on a cold start adds bounds and rows that x nearly
// satisfies. With vertex it also fixes free variables artificially (state 4). The total never
// exceeds n, and nfree excludes the artificial ones.
void lscrsh(bool cold, bool vertex, int nclin, int nctotl, int& nactiv, int& nartif, int& nfree, int n, int ldA,
            std::span<int> istate, std::span<int> wslist, double bigbnd, double acttol, std::span<const double> a,
            std::span<double> ax, std::span<const double> bl, std::span<const double> bu, std::span<double> x,
            std::span<double> wx, std::span<double> work) {
  const Vec1<int> IS(istate), WS(wslist);
  const Vec1<const double> BL(bl), BU(bu);
  const Vec1<double> X(x), WX(wx), AX(ax), WK(work);
  const Mat1<const double> A(a, ldA);
  const bool trace = tracing();
  if (trace) {
    runtime::write_fmt(LSPRNT.iprint, "(/a,l4,2i6)", {" //lscrsh// cold nclin nctotl", cold, nclin, nctotl});
    print_vector(LSPRNT.iprint, " //lscrsh// Variables before crash... ", x, n);
  }

  // Only finite bounds clip x. WX is the working copy on which fixed variables are then placed
  // exactly on their bounds.
  for (int j = 1; j <= n; ++j) {
    if (BL(j) > -bigbnd && X(j) < BL(j)) X(j) = BL(j);
    if (BU(j) < bigbnd && X(j) > BU(j)) X(j) = BU(j);
    WX(j) = X(j);
  }

  int nfixed = 0;
  nactiv = 0;
  nartif = 0;
  for (int j = 1; j <= nctotl; ++j) {
    // A cold start marks equal bounds as state 3 and everything else 0. A warm start keeps states
    // 0..3, and anything else (negative or artificial 4) is reset to 0.
    if (cold) {
      IS(j) = BL(j) == BU(j) ? 3 : 0;
    } else if (IS(j) > 3 || IS(j) < 0) {
      IS(j) = 0;
    }
  }

  for (int j = 1; j <= nctotl; ++j) {
    // Once n constraints are in the working set, every later one is cleared, so a warm start with
    // too many active states keeps only the first n.
    if (nfixed + nactiv == n) {
      IS(j) = 0;
      continue;
    }
    if (IS(j) <= 0) continue;
    // General rows go into wslist by row number j-n. Bounds only count as fixed, and state 1
    // places the variable at BL while states 2 and 3 place it at BU.
    if (j > n) {
      ++nactiv;
      WS(nactiv) = j - n;
    } else {
      ++nfixed;
      WX(j) = IS(j) == 1 ? BL(j) : BU(j);
    }
  }

  if (cold) {
    // Bounds within the crash tolerance, last variable first.  A bound at
    // or beyond the infinite bound size is absent: never near (an infinite
    // one would pass the relative test, inf <= inf, and fix the variable at
    // infinity).
    for (int j = n; j >= 1 && nfixed + nactiv < n; --j) {
      if (IS(j) != 0) continue;
      const double b1 = BL(j), b2 = BU(j);
      int state = 0;
      // The relative test scales acttol by 1+|bound|: with b1 = 100 and acttol = 0.01, any WX
      // within 1.01 of the bound counts. When both bounds pass, the upper one wins because it is
      // tested second.
      if (b1 > -bigbnd && WX(j) - b1 <= (1.0 + std::abs(b1)) * acttol) state = 1;
      if (b2 < bigbnd && b2 - WX(j) <= (1.0 + std::abs(b2)) * acttol) state = 2;
      if (state == 0) continue;
      IS(j) = state;
      WX(j) = state == 1 ? b1 : b2;
      ++nfixed;
    }
    // General constraints with the smallest relative residuals.
    if (nclin > 0 && nfixed + nactiv < n) {
      // AX is computed from WX only for rows not yet in the working set, and those are the only
      // rows the selection below reads.
      for (int i = 1; i <= nclin; ++i) {
        if (IS(n + i) != 0) continue;
        double sum = 0.0;
        for (int k = 1; k <= n; ++k) sum += A(i, k) * WX(k);
        AX(i) = sum;
      }
      // Greedy selection: each pass adds the unchosen row with the smallest relative residual. An
      // absent bound scores 2*acttol, which can never pass the acttol test. Ties keep the lower
      // row number because the comparison is strict.
      while (nfixed + nactiv < n) {
        int imin = 0;
        double resmin = 0.0;
        bool toupper = false;
        for (int i = 1; i <= nclin; ++i) {
          const int j = n + i;
          if (IS(j) != 0) continue;
          const double b1 = BL(j), b2 = BU(j);
          const double resl = b1 > -bigbnd ? std::abs(AX(i) - b1) / (1.0 + std::abs(b1)) : 2.0 * acttol;
          const double resu = b2 < bigbnd ? std::abs(AX(i) - b2) / (1.0 + std::abs(b2)) : 2.0 * acttol;
          const double r = std::min(resl, resu);
          if (imin == 0 || r < resmin) {
            imin = i;
            resmin = r;
            toupper = resu < resl;
          }
        }
        // The loop stops when every row is chosen or the best residual is not below acttol.
        if (imin == 0 || resmin >= acttol) break;
        IS(n + imin) = toupper ? 2 : 1;
        ++nactiv;
        WS(nactiv) = imin;
      }
    }
  }

  // The weight of a free variable is the sum of |A| over the active rows in its column. It is
  // computed once, and each pass then fixes the lightest remaining free variable as artificial
  // (state 4) until the set reaches n.
  if (vertex && nfixed + nactiv + nartif < n) {
    for (int j = 1; j <= n; ++j) {
      if (IS(j) != 0) continue;
      double sum = 0.0;
      for (int k = 1; k <= nactiv; ++k) sum += std::abs(A(WS(k), j));
      WK(j) = sum;
    }
    while (nfixed + nactiv + nartif < n) {
      int jmin = 0;
      for (int j = 1; j <= n; ++j) {
        if (IS(j) != 0) continue;
        if (jmin == 0 || WK(j) < WK(jmin)) jmin = j;
      }
      if (jmin == 0) break;
      IS(jmin) = 4;
      ++nartif;
    }
  }

  // Artificial fixes are not subtracted here; nfree counts only the variables fixed on bounds.
  nfree = n - nfixed;
  if (trace) {
    runtime::write_fmt(LSPRNT.iprint, "(/a,3i6)",
                       {" //lscrsh// Working set selected ...             ", nfixed, nactiv, nartif});
    print_vector(LSPRNT.iprint, " //lscrsh// Variables after  crash... ", wx, n);
  }
}

// Adds a bound (jadd <= n, at position ifix in kx) or general row iadd to the working set. It
// updates T, Q (zy) or kx, R, the residual vectors res and the projected gradients gq with the
// same plane rotations. inform 1 rejects the constraint when the estimated condition of T reaches
// condlim, and the factors are then left unchanged.
void lsadd(bool& unitQ, int& inform, int ifix, int iadd, int jadd, int nactiv, int nZ, int nfree, int nrank,
           int nresv, int ngvec, int n, int ldA, int ldZY, int ldR, int ldT, std::span<int> kx, double condlim,
           std::span<const double> a, std::span<double> r, std::span<double> t, std::span<double> res,
           std::span<double> gq, std::span<double> zy, std::span<double> w, std::span<double> c,
           std::span<double> s) {
  const Vec1<int> KX(kx);
  const Vec1<double> W(w), S(s), C(c);
  const Mat1<double> T(t, ldT);
  const Mat1<double> ZY(zy, ldZY);
  const Mat1<double> R(r, ldR);
  const Mat1<double> GQ(gq, n);
  const Mat1<const double> A(a, ldA);
  const bool bound = jadd <= n;
  const bool trace = tracing();
  const double eps = wmach(3);
  inform = 0;

  // Bound with Q the identity: a permutation of kx, gq and R.
  if (bound && unitQ) {
    // With Q the identity, adding a bound only reorders: kx(ifix..nfree-1) take the entries one
    // place later and jadd goes to position nfree. With nfree = 4 and ifix = 2, kx(2), kx(3)
    // become the old kx(3), kx(4). W carries the matching reordering for gq and R.
    for (int k = 1; k <= n; ++k) W(k) = k;
    for (int k = ifix; k <= nfree - 1; ++k) W(k) = k + 1;
    for (int k = ifix; k <= nfree - 1; ++k) KX(k) = KX(k + 1);
    KX(nfree) = jadd;
    PERMAP("Left", "Transpose", nfree, w, ngvec, gq, n);
    // R's columns are reordered to match kx, then brought back to triangular form by plane
    // rotations held in c and s. The same rotations are applied to the nresv residual vectors, so
    // R and res stay consistent.
    if (nrank > 0) {
      const int nzr = std::min(nfree, nrank);
      ROTUP1("Right", n, ifix, nzr, s, r, ldR);
      if (nrank < nfree) {
        for (int k = 1; k <= n; ++k) W(k) = k;
        for (int k = std::max(ifix, nzr); k <= nfree - 1; ++k) W(k) = k + 1;
        PERMAP("Right", "Normal", nfree, w, nrank, r, ldR);
      }
      ROTUP2("Left ", n, ifix, nzr, c, s, r, ldR);
      if (nresv > 0) ROTSAP("Left", "Variable", "Forwards", n, nresv, ifix, nzr, c, s, res, n);
    }
    if (trace)
      runtime::write_fmt(LSPRNT.iprint, "(/a/' //lsadd // ',5i6,l4)",
                         {" //lsadd //  Simple bound added.", nactiv, nZ, nfree, ifix, jadd, unitQ});
    return;
  }

  // The condition estimate is the ratio of the largest to the smallest |diagonal of T|, carried
  // between calls in LSCOND.
  double dtmax = LSCOND.dtmax;
  double dtmin = LSCOND.dtmin;
  double cond = 0.0;
  bool overflow = false;
  double dtnew = 0.0;
  int h = 0;

  if (bound) {
    // The bound's row in the Q basis.
    for (int k = 1; k <= nfree; ++k) W(k) = ZY(ifix, k);
    h = nfree;
  } else {
    // For a general row, w is the row transformed by FACMUL. The norm of its first nZ entries,
    // dtnew, is the magnitude of the diagonal that the new row of T will get. For the first active
    // row the condition is measured against LSCOND.asize instead.
    for (int k = 1; k <= n; ++k) W(k) = A(iadd, k);
    FACMUL(8, n, nZ, nfree, ldZY, unitQ, kx, w, zy, c);
    double scale = 0.0, ssq = 1.0;
    SSQUPD(nZ, w, 1, scale, ssq);
    dtnew = SSQNRM(scale, ssq);
    if (nactiv == 0) {
      cond = SAFDIV(LSCOND.asize, dtnew, overflow);
      dtmax = dtmin = dtnew;
    } else {
      dtmax = std::max(dtmax, dtnew);
      dtmin = std::min(dtmin, dtnew);
      cond = SAFDIV(dtmax, dtmin, overflow);
    }
    h = nZ;
  }

  // Rotations in planes (k, k+1), k = 1..h-1, that reduce w(1..h) to a
  // multiple of w(h).  They are formed before anything changes, so that a
  // bound can be judged by the new diagonal of T first.
  if (h >= 2) ROTSEQ("Varble", "Forwrds", h - 1, W(h), w, 1, c, s);

  // Without a free null-space column there is nowhere to place the bound, and setting overflow
  // forces the rejection below.
  if (bound && nactiv > 0 && nZ < 1) {
    // No room: the bound depends on the working set.
    overflow = true;
  } else if (bound && nactiv > 0) {
    // Row i of T gets the diagonal s(nfree - i) times its old diagonal.
    for (int i = 1; i <= nactiv; ++i) {
      const double d = std::abs(S(nfree - i) * T(i, nfree - i + 1));
      if (i == 1) {
        dtmax = dtmin = d;
      } else {
        dtmax = std::max(dtmax, d);
        dtmin = std::min(dtmin, d);
      }
    }
    cond = SAFDIV(dtmax, dtmin, overflow);
  }

  // A bound added while no general row is active is never rejected.
  if ((!bound || nactiv > 0) && (cond >= condlim || overflow)) {
    inform = 1;
    if (trace) {
      runtime::write_fmt(LSPRNT.iprint, "(/a)", {" //lsadd //  Dependent constraint rejected."});
      if (bound)
        runtime::write_fmt(LSPRNT.iprint, "(' //lsadd //',1p,3e14.5)", {LSCOND.asize, dtmax, dtmin});
      else if (nactiv == 0)
        runtime::write_fmt(LSPRNT.iprint, "(' //lsadd //',1p,2e14.5)", {LSCOND.asize, dtnew});
      else
        runtime::write_fmt(LSPRNT.iprint, "(' //lsadd //',1p,4e14.5)", {LSCOND.asize, dtmax, dtmin, dtnew});
    }
    return;
  }

  // The first general row needs an explicit Q, so zy is set to the identity and unitQ cleared
  // before the rotations touch it.
  if (!bound && unitQ) {
    MATSET("General", nfree, nfree, 0.0, 1.0, zy, ldZY);
    unitQ = false;
  }

  if (bound) {
    // Row nfree of Q moves into row ifix; the bound's variable goes last.
    if (ifix < nfree) {
      for (int k = 1; k <= nfree; ++k) ZY(ifix, k) = ZY(nfree, k);
      KX(ifix) = KX(nfree);
    }
    KX(nfree) = jadd;
  }

  // The rotations move the new row onto the last columns: rows of gq and columns of zy are rotated
  // alike.
  if (h >= 2) {
    ROTSAP("Left ", "Variable", "Forwards", n, ngvec, 1, h, c, s, gq, n);
    ROTSAP("Right", "Variable", "Forwards", nfree, nfree, 1, h, c, s, zy, ldZY);
    if (bound && nactiv > 0) {
      // The rotation (nZ, nZ+1) creates the new diagonal of the last row;
      // the later ones create those of the rows above (returned in s, which
      // is kept in w(1..nfree-1) for R).
      const double y = T(nactiv, nZ + 1);
      T(nactiv, nZ) = S(nZ) * y;
      T(nactiv, nZ + 1) = C(nZ) * y;
      for (int k = nZ + 1; k <= nfree - 1; ++k) W(k) = S(k);
      ROTCRM("Create", nactiv, 1, nactiv, tail(c, nZ + 1), tail(s, nZ + 1), column(t, ldT, nZ + 1), ldT);
      for (int k = 1; k <= nactiv - 1; ++k) {
        T(nactiv - k, nZ + k) = S(nZ + k);
        S(nZ + k) = W(nZ + k);
      }
    }
    // R is rotated to match, and rows beyond nrank are handled by ROTSAP alone because they have
    // no triangular part to restore.
    if (nrank > 0) {
      const int nzr = std::min(h, nrank);
      ROTUP5("Right", n, 1, nzr, c, s, r, ldR);
      if (nzr < h) ROTSAP("Right", "Variable", "Forwards", nzr, h, nzr, h, c, s, r, ldR);
      ROTUP2("Left ", n, 1, nzr, c, s, r, ldR);
      if (nresv > 0) ROTSAP("Left ", "Variable", "Forwards", n, nresv, 1, nzr, c, s, res, n);
    }
  }

  if (!bound) {
    // Row nactiv+1 of T takes w(nZ..nfree), so its diagonal falls in column nZ. With nfree = 5,
    // nactiv = 2 and nZ = 3, row 3 has its diagonal at column 5-3+1 = 3, keeping the
    // reverse-triangular layout.
    for (int k = nZ; k <= nfree; ++k) T(nactiv + 1, k) = W(k);
  } else {
    // A negative last component flips the sign of column nfree of R (its first min(nfree, nrank)
    // rows) and of row nfree of gq.
    if (W(nfree) < 0.0) {
      const int top = std::min(nfree, nrank);
      for (int i = 1; i <= top; ++i) R(i, nfree) = -R(i, nfree);
      for (int k = 1; k <= ngvec; ++k) GQ(nfree, k) = -GQ(nfree, k);
    }
  }

  LSCOND.dtmax = dtmax;
  LSCOND.dtmin = dtmin;
  // A bound with no active general rows leaves T without rows, so no condition is reported.
  if (bound && nactiv == 0) cond = 0.0;
  // Warns once the condition reaches eps^-0.9, about 1.2e14 for eps = 2.2e-16. The add itself
  // still succeeds.
  if (cond >= 1.0 / std::pow(eps, 0.9) && LSPRNT.iprint > 0) {
    runtime::write_fmt(LSPRNT.iprint, "(/a,i5/a)",
                       {" XXX  Serious ill-conditioning in the working set after adding constraint ", jadd,
                        " XXX  Overflow may occur in subsequent iterations."});
  }
  if (trace) {
    if (bound)
      runtime::write_fmt(LSPRNT.iprint, "(/a/' //lsadd // ',5i6,l4)",
                         {" //lsadd //  Simple bound added.", nactiv, nZ, nfree, ifix, jadd, unitQ});
    else
      runtime::write_fmt(LSPRNT.iprint, "(/a/' //lsadd // ',5i6,l4)",
                         {" //lsadd //  General constraint added.           ", nactiv, nZ, nfree, iadd, jadd, unitQ});
  }
}

// Adds the general rows wslist(k1..k2) one by one through lsadd. A rejected row gets state 0 and a
// negated wslist entry, and the kept rows are then moved ahead of the rejected ones. With vertex,
// free variables are then fixed artificially until the null space is empty or lsadd refuses one.
void WSFACT(bool& unitQ, bool vertex, int& inform, int k1, int k2, int& nactiv, int& nartif, int& nZ, int& nfree,
            int nrank, int& nrej, int nresv, int ngvec, int n, int ldZY, int ldA, int ldR, int ldT,
            std::span<int> istate, std::span<int> wslist, std::span<int> kx, double condlim,
            std::span<const double> a, std::span<double> r, std::span<double> t, std::span<double> res,
            std::span<double> gq, std::span<double> zy, std::span<double> w, std::span<double> c,
            std::span<double> s) {
  const Vec1<int> IS(istate), WS(wslist), KX(kx);
  const Mat1<double> T(t, ldT);
  const Mat1<double> ZY(zy, ldZY);
  inform = 0;

  // With no active rows, lsadd resets both extremes from the first row's diagonal, so these values
  // are only placeholders.
  if (nactiv == 0) {
    LSCOND.dtmax = 0.0;
    LSCOND.dtmin = 1.0;
  } else {
    diag_extremes(T, nactiv, nfree, LSCOND.dtmax, LSCOND.dtmin);
  }

  for (int k = k1; k <= k2; ++k) {
    // Once the active rows fill the free variables, the remaining entries are skipped, neither
    // added nor negated.
    if (nactiv >= nfree) continue;
    const int iadd = WS(k);
    const int jadd = n + iadd;
    int info = 0;
    lsadd(unitQ, info, 0, iadd, jadd, nactiv, nZ, nfree, nrank, nresv, ngvec, n, ldA, ldZY, ldR, ldT, kx, condlim,
          a, r, t, res, gq, zy, w, c, s);
    if (info == 0) {
      ++nactiv;
      --nZ;
    } else {
      IS(jadd) = 0;
      WS(k) = -WS(k);
    }
  }

  // A stable compaction: entries still positive move forward in order. For example (4, -7, 2)
  // becomes (4, 2, -7).
  if (nactiv < k2) {
    // The kept rows move forward in their order; the rejected ones go behind.
    int next = k1;
    for (int k = k1; k <= k2; ++k) {
      if (WS(k) >= 0) {
        std::swap(WS(next), WS(k));
        ++next;
      }
    }
  }

  if (vertex && nZ > 0) {
    const double tolbig = std::sqrt(wmach(7));
    while (nZ > 0) {
      // With unitQ the last free variable is fixed; otherwise the variable whose row of zy has the
      // largest norm over the null-space columns. Ties keep the first row.
      int ifix = nfree;
      if (!unitQ) {
        double best = -1.0;
        for (int i = 1; i <= nfree; ++i) {
          double scale = 0.0, ssq = 1.0;
          for (int j = 1; j <= nZ; ++j) SSQUPD(1, std::span<const double>(&ZY(i, j), 1), 1, scale, ssq);
          const double rn = SSQNRM(scale, ssq);
          if (rn > best) {
            best = rn;
            ifix = i;
          }
        }
      }
      const int jadd = KX(ifix);
      int info = 0;
      // With Q the identity and the variable already last in kx, nothing needs rotating, so lsadd
      // is skipped.
      if (!unitQ || ifix != nfree) {
        lsadd(unitQ, info, ifix, 0, jadd, nactiv, nZ, nfree, nrank, nresv, ngvec, n, ldA, ldZY, ldR, ldT, kx,
              tolbig, a, r, t, res, gq, zy, w, c, s);
        // A refused fix ends the loop with nZ still positive.
        if (info != 0) break;
      }
      IS(jadd) = 4;
      --nfree;
      --nZ;
      ++nartif;
    }
  }

  nrej = k2 - nactiv;
}

// Removes constraint jdel at working-set position kdel: a general row when jdel > n, a freed bound
// when 1..n. It restores the reverse-triangular T with rotations mirrored on zy, gq, R and res. It
// then brings one null-space column into position nZ1+1, either -jdel when jdel <= 0 or the one
// with the largest |gq|.
void lsdel(bool unitQ, int n, int& nactiv, int& nfree, int nresv, int ngvec, int& nZ, int& nZ1, int ldA, int ldZY,
           int ldR, int ldT, int nrank, int jdel, int kdel, std::span<int> wslist, std::span<int> kx,
           std::span<const double> a, std::span<double> res, std::span<double> r, std::span<double> t,
           std::span<double> gq, std::span<double> zy, std::span<double> c, std::span<double> s) {
  const Vec1<int> WS(wslist), KX(kx);
  const Vec1<double> C(c), S(s);
  const Mat1<double> T(t, ldT);
  const Mat1<double> ZY(zy, ldZY);
  const Mat1<double> GQ(gq, n);
  const Mat1<const double> A(a, ldA);
  const bool trace = tracing();

  if (jdel > 0) {
    int firstfix = 1;
    if (jdel > n) {
      --nactiv;
      // Rows below kdel move up one, each copying columns nfree-i..nfree, which are the columns
      // that hold its entries after the shift.
      for (int i = kdel; i <= nactiv; ++i) {
        WS(i) = WS(i + 1);
        for (int j = nfree - i; j <= nfree; ++j) T(i, j) = T(i + 1, j);
      }
      firstfix = kdel;
    } else {
      // The freed variable sits in kx at position nZ+kdel; nfree grows and the variable is swapped
      // into the new last free place. R, res and gq are moved with it.
      const int ir = nZ + kdel;
      ++nfree;
      if (nfree < ir) {
        KX(ir) = KX(nfree);
        KX(nfree) = jdel;
        FACMOV(n, nresv, nrank, ldR, nfree, ir, r, res, c, s);
        for (int k = 1; k <= ngvec; ++k) std::swap(GQ(nfree, k), GQ(ir, k));
      }
      if (!unitQ) {
        // Column nfree of T gets the freed variable's coefficients in the active rows, and zy
        // gains an identity row and column for it.
        for (int i = 1; i <= nactiv; ++i) T(i, nfree) = A(WS(i), jdel);
        for (int k = 1; k <= nfree - 1; ++k) {
          ZY(nfree, k) = 0.0;
          ZY(k, nfree) = 0.0;
        }
        ZY(nfree, nfree) = 1.0;
      }
    }

    ++nZ;
    if (nactiv == 0) {
      LSCOND.dtmax = 1.0;
      LSCOND.dtmin = 1.0;
    } else {
      // Only rows firstfix..nactiv lost their shape. With nfree = 6, nactiv = 3 and kdel = 2, nsup
      // = 2 rows and npiv = 5 columns are restored.
      const int nsup = nactiv - firstfix + 1;
      const int npiv = nfree - firstfix + 1;
      if (nsup >= 1) {
        if (nsup > 1) {
          // Elements left of the reverse diagonal of rows firstfix..nactiv-1.
          for (int k = 1; k <= nsup - 1; ++k) {
            S(nZ + k) = T(nactiv - k, nZ + k);
            T(nactiv - k, nZ + k) = 0.0;
          }
          ROTCRM("Remove", nactiv, 1, nsup, tail(c, nZ + 1), tail(s, nZ + 1), column(t, ldT, nZ + 1), ldT);
        }
        double cs = 0.0, sn = 0.0;
        double b = T(nactiv, nZ);
        // The sub-diagonal element T(nactiv, nZ) is rotated into T(nactiv, nZ+1). The sine is
        // stored negated to fit the backward ROTSAP applications that follow.
        ROTGEN(T(nactiv, nZ + 1), b, cs, sn);
        T(nactiv, nZ) = 0.0;
        C(nZ) = cs;
        S(nZ) = -sn;

        // The rotations in c, s over columns nZ..npiv are applied to zy and gq. They are applied
        // to R, and to res for the columns where R is triangular, only up to rank nrank.
        ROTSAP("Right", "Variable", "Backwards", nfree, nfree, nZ, npiv, c, s, zy, ldZY);
        ROTSAP("Left ", "Variable", "Backwards", n, ngvec, nZ, npiv, c, s, gq, n);
        const int nrz = std::min(nrank, npiv);
        if (nrz > 0) {
          if (nrz < npiv)
            ROTSAP("Right", "Variable", "Backwards", nrz, npiv, std::max(nZ, nrz), npiv, c, s, r, ldR);
          if (nZ < nrz) {
            ROTUP4("Right", n, nZ, nrz, c, s, r, ldR);
            if (nresv > 0) ROTSAP("Left ", "Variable", "Backwards", n, nresv, nZ, nrz, c, s, res, n);
          }
        }
      }
      diag_extremes(T, nactiv, nfree, LSCOND.dtmax, LSCOND.dtmin);
    }
  }

  // Only one column is brought forward per call, so nZ1 grows by at most one.
  if (nZ1 < nZ) {
    int jart = 0;
    if (jdel <= 0) {
      jart = -jdel;
    } else {
      double best = -1.0;
      for (int j = nZ1 + 1; j <= nZ; ++j) {
        // The null-space column with the largest |gq(j, 1)| is chosen; ties keep the first.
        const double g = std::abs(GQ(j, 1));
        if (g > best) {
          best = g;
          jart = j;
        }
      }
    }
    const int j1 = nZ1 + 1;
    if (jart > j1) {
      // With Q the identity, the null-space columns are columns of I, so swapping kx entries swaps
      // them.
      if (unitQ) {
        std::swap(KX(j1), KX(jart));
      } else {
        for (int i = 1; i <= nfree; ++i) std::swap(ZY(i, j1), ZY(i, jart));
      }
      for (int k = 1; k <= ngvec; ++k) std::swap(GQ(j1, k), GQ(jart, k));
      FACMOV(n, nresv, nrank, ldR, j1, jart, r, res, c, s);
    }
    ++nZ1;
  }

  if (trace) {
    const char* what = jdel > n   ? " //lsdel //  General constraint deleted.         "
                       : jdel > 0 ? " //lsdel //  Simple bound deleted.               "
                                  : " //lsdel //  Artificial constraint deleted.      ";
    runtime::write_fmt(LSPRNT.iprint, "(/a/' //lsdel // ',5i6)", {what, nactiv, nZ, nfree, jdel, kdel});
  }
}

// Residuals of bounds and general rows: for states 0..3, the amount a finite bound is violated
// beyond featol. For states 1..3, the gap to the active bound is recorded even when within
// tolerance. Other states get 0. nviol counts residuals beyond featol, jmax and errmax give the
// largest, and cviolnorm is the 2-norm of them all.
void lsfeas(int n, int nclin, std::span<const int> istate, double bigbnd, double& cviolnorm, double& errmax,
            int& jmax, int& nviol, std::span<const double> ax, std::span<const double> bl,
            std::span<const double> bu, std::span<const double> featol, std::span<const double> x,
            std::span<double> work) {
  const Vec1<const int> IS(istate);
  const Vec1<const double> AX(ax), BL(bl), BU(bu), FT(featol), X(x);
  const Vec1<double> WK(work);
  nviol = 0;
  for (int j = 1; j <= n + nclin; ++j) {
    const int is = IS(j);
    double resid = 0.0;
    if (is >= 0 && is <= 3) {
      const double con = j <= n ? X(j) : AX(j - n);
      const double tol = FT(j);
      // With BL = 0, con = -0.5 and tol = 0.1, the residual is 0.5. A violation is measured before
      // any active-bound gap is taken.
      if (BL(j) > -bigbnd && BL(j) - con > tol) {
        resid = BL(j) - con;
      } else if (BU(j) < bigbnd && BU(j) - con < -tol) {
        resid = BU(j) - con;
      } else if (is == 1) {
        resid = BL(j) - con;
      } else if (is >= 2) {
        resid = BU(j) - con;
      }
      if (std::abs(resid) > tol) ++nviol;
    }
    WK(j) = resid;
  }
  jmax = 0;
  errmax = 0.0;
  for (int j = 1; j <= n + nclin; ++j) {
    // The first entry always sets jmax, so with all residuals zero jmax is 1 when n+nclin is
    // positive.
    if (jmax == 0 || std::abs(WK(j)) > errmax) {
      jmax = j;
      errmax = std::abs(WK(j));
    }
  }
  double scale = 0.0, ssq = 1.0;
  SSQUPD(n + nclin, work, 1, scale, ssq);
  cviolnorm = SSQNRM(scale, ssq);
  if (tracing())
    runtime::write_fmt(LSPRNT.iprint, "(/a,1p,e14.2,a,i5)",
                       {" //lsfeas//  The maximum violation is ", errmax, " in constraint", jmax});
}

// Refines x on the working set. Fixed variables are put on their bounds, then up to two
// corrections through T make the active general rows hold. It sets xnorm, Ax, the largest active
// residual and rowerr, and with nrank > 0 or linterm it recomputes ctx and res from the
// transformed x.
void lssetx(bool linterm, bool& rowerr, bool unitQ, int nclin, int nactiv, int nfree, int nrank, int nZ, int n,
            int /*nctotl*/, int ldZY, int ldA, int ldR, int ldT, std::span<const int> istate,
            std::span<const int> wslist, std::span<const int> kx, int& jmax, double& errmax, double& ctx,
            double& xnorm, std::span<const double> a, std::span<double> ax, std::span<const double> bl,
            std::span<const double> bu, std::span<const double> cq, std::span<double> res,
            std::span<const double> res0, std::span<const double> featol, std::span<const double> r,
            std::span<const double> t, std::span<double> x, std::span<const double> zy, std::span<double> p,
            std::span<double> work) {
  const Vec1<const int> IS(istate), WS(wslist), KX(kx);
  const Vec1<const double> BL(bl), BU(bu), FT(featol), CQ(cq), RES0(res0);
  const Vec1<double> X(x), AX(ax), P(p), WK(work), RES(res);
  const Mat1<const double> A(a, ldA);
  const Mat1<const double> R(r, ldR);

  // Variables at kx positions nfree+1..n go to BL for states up to 1 and to BU otherwise;
  // artificial (state 4) ones keep their values.
  for (int k = nfree + 1; k <= n; ++k) {
    const int j = KX(k);
    const int is = IS(j);
    if (is == 4) continue;
    X(j) = is <= 1 ? BL(j) : BU(j);
  }

  auto row_value = [&](int i) {
    double sum = 0.0;
    for (int k = 1; k <= n; ++k) sum += A(i, k) * X(k);
    return sum;
  };

  jmax = 0;
  errmax = 0.0;
  for (int pass = 1; pass <= 2; ++pass) {
    if (nactiv > 0) {
      for (int i = 1; i <= nactiv; ++i) {
        const int k = WS(i);
        const int j = n + k;
        const double bnd = IS(j) == 2 ? BU(j) : BL(j);
        // Each active row's gap to its bound becomes the right side of the T solve. The correction
        // lies in the columns nZ+1..nZ+nactiv of the factored basis and is mapped back to x by
        // FACMUL.
        WK(i) = bnd - row_value(k);
      }
      FACSOL(1, ldT, nactiv, column(t, ldT, nZ + 1), work);
      for (int k = 1; k <= n; ++k) P(k) = 0.0;
      for (int i = 1; i <= nactiv; ++i) P(nZ + i) = WK(i);
      FACMUL(2, n, nZ, nfree, ldZY, unitQ, kx, p, zy, work);
      for (int k = 1; k <= n; ++k) X(k) += P(k);
    }
    double scale = 0.0, ssq = 1.0;
    SSQUPD(n, x, 1, scale, ssq);
    xnorm = SSQNRM(scale, ssq);
    for (int i = 1; i <= nclin; ++i) AX(i) = row_value(i);
    jmax = 0;
    errmax = 0.0;
    for (int i = 1; i <= nactiv; ++i) {
      const int k = WS(i);
      const int j = n + k;
      const double resid = std::abs((IS(j) == 1 ? BL(j) : BU(j)) - AX(k));
      if (resid > errmax) {
        errmax = resid;
        jmax = j;
      }
    }
    // A second pass runs only when the first still leaves an active residual above its feasibility
    // tolerance.
    if (jmax == 0 || errmax <= FT(jmax)) break;
  }
  rowerr = jmax > 0 && errmax > FT(jmax);

  if (nrank > 0 || linterm) {
    for (int k = 1; k <= n; ++k) P(k) = X(k);
    // p holds x transformed by FACMUL. ctx is cq'p, and res(i) = res0(i) minus row i of the
    // upper-triangular R times p.
    FACMUL(6, n, nZ, nfree, ldZY, unitQ, kx, p, zy, work);
    ctx = 0.0;
    if (linterm)
      for (int k = 1; k <= n; ++k) ctx += CQ(k) * P(k);
    if (nrank > 0) {
      for (int i = 1; i <= nrank; ++i) {
        double sum = 0.0;
        for (int k = i; k <= n; ++k) sum += R(i, k) * P(k);
        RES(i) = RES0(i) - sum;
      }
    }
  }
  if (tracing()) print_vector(LSPRNT.iprint, " //lssetx// Variables after refinement ... ", x, n);
}

}  // namespace qv::optim
