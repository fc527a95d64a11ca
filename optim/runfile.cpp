// OLD RUN files.
#include "optim/runfile.hpp"

#include <cstddef>
#include <string>
#include <vector>

#include "optim/options.hpp"
#include "optim/wsutil.hpp"
#include "runtime/sizes.hpp"
#include "runtime/units.hpp"

namespace qv::optim {

namespace {

using runtime::In;
using runtime::IoStat;
using runtime::OnErr;
using runtime::to_size;

// Codes of the difference-interval class in the file: 0 intervals to be
// computed, 1 one fixed interval (the options hold it), 2 one interval per
// variable (stored in the file).  Computed intervals are written as per
// variable once the derivative level is above 0.
int file_class(int dif_class, int lvlder) {
  // Maps the difference-interval class to the code written in the header. A computed class is
  // written as 2 once lvlder is above 0, so a run saved with computed intervals at lvlder 2 reads
  // back through run_class as kDifUser, with its intervals taken from the file. At lvlder 0 the
  // code stays 0.
  if (dif_class == kDifFixed) return 1;
  if (dif_class == kDifUser) return 2;
  return lvlder > 0 ? 2 : 0;
}

// Reverses file_class on the codes: 1 and 2 give the fixed and per-variable classes, and every
// other code gives the computed class. read_run has already limited the code to 0..2.
int run_class(int code) {
  if (code == 1) return kDifFixed;
  if (code == 2) return kDifUser;
  return kDifComputed;
}

// Whether a column-major view with leading dimension ld holds an m x m
// matrix.
bool holds(const runtime::Mat1<double>& a, int m) {
  // An empty matrix needs no storage. Otherwise element (m, m) lies at offset (m-1)*ld + m
  // counting from 1. For m = 3 and ld = 5, the view must span at least 13 elements and ld must be
  // at least 3.
  if (m <= 0) return true;
  return a.ld() >= m && a.extent() >= (static_cast<std::ptrdiff_t>(m) - 1) * a.ld() + m;
}

// A run read from a file, kept apart until all of it has been checked.
struct Staged {
  // Counts from the header record. With unitq false, a full nfree x nfree zy follows in the file.
  int majits = 0, nfree = 0, fclass = 0, lvlder = 0;
  bool unitq = true;
  std::vector<int> kx, istate;
  std::vector<double> x, cnl, nlmult, zy, r, hforwd, hcntrl;
  Npmert merit;
};

// Reads one record; false unless it was read in full.
bool rec(int unit, std::string_view fmt, std::initializer_list<In> items) {
  // Any status but Ok counts as failure, end of file included, so a short file is rejected rather
  // than read past.
  return runtime::read_fmt(unit, fmt, items, OnErr::Return) == IoStat::Ok;
}

// Reads the whole file into s, checking every count, index and state
// against the problem and the caller's arrays.
bool read_run(int unit, const OldRun& run, Staged& s) {
  const int n = run.n, nclin = run.nclin, nnlcon = run.nnlcon;
  // Negative counts are refused before they become sizes.
  if (n < 0 || nclin < 0 || nnlcon < 0) return false;
  const int nctotl = n + nclin + nnlcon;
  // Every caller array that NPLOAD later fills is checked here for room, and r needs an n x n
  // column-major block. The copy-out in NPLOAD therefore cannot run past an array.
  if (run.kx.size() < to_size(n) || run.istate.size() < to_size(nctotl) || run.x.size() < to_size(n) ||
      run.cnl.size() < to_size(nnlcon) || run.nlmult.size() < to_size(nnlcon) || !holds(run.r, n))
    return false;

  if (!rec(unit, "(2i8,1x,2i2,1x,l1)", {s.majits, s.nfree, s.fclass, s.lvlder, s.unitq})) return false;
  // Ranges: nfree at most n, class code 0..2, derivative level 0..3.
  if (s.majits < 0 || s.nfree < 0 || s.nfree > n || s.fclass < 0 || s.fclass > 2 || s.lvlder < 0 || s.lvlder > 3)
    return false;
  // The size of zy depends on the saved nfree, so it can only be checked once the header is in.
  if (!s.unitq && !holds(run.zy, s.nfree)) return false;
  // Uses the same condition NPSAVE uses to write intervals: lvlder above 0 and a class code other
  // than 1 (one fixed interval).
  const bool intervals = s.lvlder > 0 && s.fclass != 1;
  if (intervals && (run.hforwd.size() < to_size(n) || run.hcntrl.size() < to_size(n))) return false;

  // States -2..4 are accepted, and any other state fails the read.
  auto state_ok = [](int st) { return st >= -2 && st <= 4; };
  s.kx.assign(to_size(n), 0);
  s.istate.assign(to_size(nctotl), 0);
  s.x.assign(to_size(n), 0.0);
  for (int j = 1; j <= n; ++j) {
    int jj = 0, kxj = 0, st = 0;
    double xj = 0.0;
    // Each record carries its own index, which must run 1..n in order, so a skipped or repeated
    // record fails the match.
    if (!rec(unit, "(2i8,1x,i2,1p,2e24.14)", {jj, kxj, st, xj}) || jj != j || !state_ok(st)) return false;
    s.kx[to_size(j - 1)] = kxj;
    s.istate[to_size(j - 1)] = st;
    s.x[to_size(j - 1)] = xj;
  }
  if (n > 0) {
    int inform = 0;
    // A nonzero inform from cmperm rejects the saved kx.
    cmperm(s.kx, 1, n, inform);
    if (inform != 0) return false;
  }
  for (int i = 1; i <= nclin; ++i) {
    int jj = 0, st = 0;
    // The general linear constraints carry indices n+1..n+nclin.
    if (!rec(unit, "(i8,1x,i2)", {jj, st}) || jj != n + i || !state_ok(st)) return false;
    s.istate[to_size(n + i - 1)] = st;
  }
  if (nnlcon > 0) {
    s.cnl.assign(to_size(nnlcon), 0.0);
    s.nlmult.assign(to_size(nnlcon), 0.0);
    for (int i = 1; i <= nnlcon; ++i) {
      int jj = 0, st = 0;
      double c = 0.0, lam = 0.0;
      if (!rec(unit, "(i8,1x,i2,1p,2e24.14)", {jj, st, c, lam}) || jj != n + nclin + i || !state_ok(st))
        return false;
      s.istate[to_size(n + nclin + i - 1)] = st;
      s.cnl[to_size(i - 1)] = c;
      s.nlmult[to_size(i - 1)] = lam;
    }
    double penmax = 0.0;  // the largest penalty of the saved run; this run has its own
    // The merit-state record exists only with nonlinear constraints, matching NPSAVE.
    if (!rec(unit, "(1p,4e24.14,1x,l1)", {penmax, s.merit.rhonrm, s.merit.rhodmp, s.merit.scale, s.merit.incrun}))
      return false;
  }
  // Elements (i, j) of a matrix in the order the save writes them.
  auto elements = [&](std::vector<double>& a, int order, bool upper) {
    // Reads column by column, taking rows 1..order in full or only 1..j for the upper triangle.
    // Values are appended in the order NPLOAD's copy loops consume them; for an upper matrix of
    // order 2 that order is (1,1), (1,2), (2,2).
    for (int j = 1; j <= order; ++j) {
      for (int i = 1; i <= (upper ? j : order); ++i) {
        int ii = 0, jj = 0;
        double v = 0.0;
        if (!rec(unit, "(2i8,1x,1p,e24.14)", {ii, jj, v}) || ii != i || jj != j) return false;
        a.push_back(v);
      }
    }
    return true;
  };
  // zy is present only when unitq is false.
  if (!s.unitq && !elements(s.zy, s.nfree, false)) return false;
  if (!elements(s.r, n, true)) return false;
  if (intervals) {
    s.hforwd.assign(to_size(n), 0.0);
    s.hcntrl.assign(to_size(n), 0.0);
    for (int j = 1; j <= n; ++j) {
      int jj = 0;
      if (!rec(unit, "(i8,1x,1p,2e24.14)", {jj, s.hforwd[to_size(j - 1)], s.hcntrl[to_size(j - 1)]}) || jj != j)
        return false;
    }
  }
  // Nothing may follow.
  std::string extra;
  // Only a clean end of file after the last expected record is accepted, and any further record
  // fails the read.
  return runtime::read_record(unit, extra, OnErr::Return) == IoStat::End;
}

}  // namespace

void NPSAVE(int unit, const OldRun& run, const Npmert& merit, double penmax) {
  // Units outside 1..99 are ignored and nothing is written.
  if (unit < 1 || unit > 99) return;
  const int nprint = NPOPTS.ils(slot::kPrintFile);
  // When the save unit is also the print file, it is rewound neither before nor after, so print
  // output already written there is kept.
  const bool own = unit != nprint;
  // The run replaces what the file held.
  if (own && runtime::unit_is_open(unit)) runtime::rewind_unit(unit, OnErr::Return);

  const int n = run.n, nclin = run.nclin, nnlcon = run.nnlcon;
  const int fclass = file_class(run.dif_class, run.lvlder);
  runtime::write_fmt(unit, "(2i8,1x,2i2,1x,l1)", {run.majits, run.nfree, fclass, run.lvlder, run.unitq});
  for (int j = 1; j <= n; ++j)
    runtime::write_fmt(unit, "(2i8,1x,i2,1p,2e24.14)",
                       {j, run.kx[to_size(j - 1)], run.istate[to_size(j - 1)], run.x[to_size(j - 1)]});
  for (int i = 1; i <= nclin; ++i) runtime::write_fmt(unit, "(i8,1x,i2)", {n + i, run.istate[to_size(n + i - 1)]});
  if (nnlcon > 0) {
    for (int i = 1; i <= nnlcon; ++i)
      runtime::write_fmt(
          unit, "(i8,1x,i2,1p,2e24.14)",
          {n + nclin + i, run.istate[to_size(n + nclin + i - 1)], run.cnl[to_size(i - 1)], run.nlmult[to_size(i - 1)]});
    // penmax is written to fill the record, but NPLOAD reads and discards it.
    runtime::write_fmt(unit, "(1p,4e24.14,1x,l1)", {penmax, merit.rhonrm, merit.rhodmp, merit.scale, merit.incrun});
  }
  // zy is written as a full nfree x nfree matrix, and only when unitq is false.
  if (!run.unitq) {
    for (int j = 1; j <= run.nfree; ++j)
      for (int i = 1; i <= run.nfree; ++i) runtime::write_fmt(unit, "(2i8,1x,1p,e24.14)", {i, j, run.zy(i, j)});
  }
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= j; ++i) runtime::write_fmt(unit, "(2i8,1x,1p,e24.14)", {i, j, run.r(i, j)});
  // Matches the read condition in read_run: no intervals are written at derivative level 0 or with
  // one fixed interval.
  if (run.lvlder > 0 && fclass != 1) {
    for (int j = 1; j <= n; ++j)
      runtime::write_fmt(unit, "(i8,1x,1p,2e24.14)", {j, run.hforwd[to_size(j - 1)], run.hcntrl[to_size(j - 1)]});
  }

  if (nprint > 0) runtime::write_fmt(nprint, "(' Current run saved on file',i4,'    Itn = ',i7)", {unit, run.majits});
  // The unit is rewound after writing, so the next read of it starts at the header.
  if (own) runtime::rewind_unit(unit, OnErr::Return);
}

void NPLOAD(int unit, OldRun& run, Npmert& merit, int& nerror) {
  nerror = 0;
  const int nprint = NPOPTS.ils(slot::kPrintFile);
  const int msg = NPOPTS.inp(slot::kMajorPrintLevel);
  if (nprint > 0) runtime::write_fmt(nprint, "(/' OLD RUN to be loaded from file',i4)", {unit});

  Staged s;
  // The whole file is read and checked into s before run is touched, so on failure run and merit
  // keep their values.
  const bool ok = read_run(unit, run, s);
  // The unit is closed whether or not the read succeeded.
  runtime::close_unit(unit);
  if (!ok) {
    if (nprint > 0)
      runtime::write_fmt(nprint, "(/' Exit NLSQP - The OLD RUN file dimensions do not',' match this problem.')");
    // nerror 1 is the only failure code; 0 means the run was loaded.
    nerror = 1;
    return;
  }

  const int n = run.n, nclin = run.nclin, nnlcon = run.nnlcon;
  run.majits = s.majits;
  run.nfree = s.nfree;
  run.dif_class = run_class(s.fclass);
  run.lvlder = s.lvlder;
  run.unitq = s.unitq;
  for (int j = 0; j < n; ++j) {
    run.kx[to_size(j)] = s.kx[to_size(j)];
    run.x[to_size(j)] = s.x[to_size(j)];
  }
  for (int j = 0; j < n + nclin + nnlcon; ++j) run.istate[to_size(j)] = s.istate[to_size(j)];
  if (nnlcon > 0) {
    for (int i = 0; i < nnlcon; ++i) {
      run.cnl[to_size(i)] = s.cnl[to_size(i)];
      run.nlmult[to_size(i)] = s.nlmult[to_size(i)];
    }
    // Without nonlinear constraints the caller's merit state is left as it was.
    merit = s.merit;
  }
  std::size_t k = 0;
  // Uses the same column order as the elements reader, so k walks s.zy from its start.
  if (!s.unitq)
    for (int j = 1; j <= s.nfree; ++j)
      for (int i = 1; i <= s.nfree; ++i) run.zy(i, j) = s.zy[k++];
  k = 0;
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= j; ++i) run.r(i, j) = s.r[k++];
  // s.hforwd is filled only when the file held intervals; otherwise the caller's intervals are
  // kept.
  if (!s.hforwd.empty()) {
    for (int j = 0; j < n; ++j) {
      run.hforwd[to_size(j)] = s.hforwd[to_size(j)];
      run.hcntrl[to_size(j)] = s.hcntrl[to_size(j)];
    }
  }

  if (nprint > 0 && msg > 0) {
    runtime::write_fmt(nprint, "(/' Number of variables loaded = ',i5,'    Itn = ',i8)", {n, s.majits});
    write_parameters_table(n, nclin, nnlcon, true);
  }
}

}  // namespace qv::optim
