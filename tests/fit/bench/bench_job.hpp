// The set-up the objective's benchmarks share: a job read from a script by
// the job layer, counted and laid out by the fit's set-up as a fit would
// have it, with unit 7 a scratch file as in a fit without NA.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <span>
#include <string>

#include "../hs9_data.hpp"
#include "fit/fitfun.hpp"
#include "fit/fitsetup.hpp"
#include "fit/objcel.hpp"
#include "jobbase/areas.hpp"
#include "jobbase/rdline.hpp"
#include "jobbase/workspace.hpp"
#include "jobctl/mainprog.hpp"
#include "runtime/units.hpp"
#include "support/script_unit.hpp"

namespace qv::fit::bench {

// The script of the nine-variable three-factor ML model of the
// Holzinger-Swineford data (tools/bench/cfa_hs9.qv's model; 21 free
// parameters: L*P*L' + E*E', every start .5).
inline std::string hs9_script() {
  std::string s = "Holzinger-Swineford three factors\n Data NGroups=1 NInputvars=9 NObservations=301\n CMatrix\n";
  std::size_t k = 0;
  char buf[40];
  for (int i = 1; i <= 9; ++i) {
    for (int j = 1; j <= i; ++j, ++k) {
      std::snprintf(buf, sizeof buf, " %.17g", hs9::kS9[k]);
      s += buf;
    }
    s += "\n";
  }
  s +=
      " Begin Matrices;\n  L FU 9 3\n  P ST 3 3\n  E DI 9 9\n End Matrices;\n"
      " Specification L\n  1 0 0\n  2 0 0\n  3 0 0\n  0 4 0\n  0 5 0\n  0 6 0\n  0 0 7\n  0 0 8\n  0 0 9\n"
      " Specification P 10 11 12\n Specification E 13 14 15 16 17 18 19 20 21\n"
      " Start .5 ALL\n Covariance L*P*L' + E*E';\nEnd\n";
  return s;
}

// Writes text to the file path, reads and prepares its first job, removes
// the file and lays out the fit's arrays.
inline void prepare_job_from(const std::string& path, const std::string& text) {
  using qv::testing_support::kScriptUnit;
  std::ofstream(path) << text;
  jobbase::read_script_from(kScriptUnit, path);
  jobbase::MAINPR.ECHOLN = false;
  jobbase::RDLINE();
  jobctl::read_job();
  jobctl::prepare_job();
  runtime::close_unit(kScriptUnit);
  std::remove(path.c_str());
  auto X = jobbase::WORKSP.x();
  auto IX = jobbase::IWORKS.ix();
  FITCNT(X, IX, jobbase::LABTAB, jobbase::MAINPR.LABSLOT);
  FITLAY(X, IX);
  runtime::open_unit(runtime::kMsgUnit, {"", "SCRATCH"});
}

// Times the objective at the prepared job's start values: one evaluation
// first (it lays out what the first call lays out and gives -2 ln L, kept as
// the counter m2ll), then one per iteration.
inline void time_evaluations(benchmark::State& st) {
  auto X = jobbase::WORKSP.x();
  auto IX = jobbase::IWORKS.ix();
  const auto& f = FITARR;
  std::span<double> x(X.ptr(f.X), static_cast<std::size_t>(f.N));
  std::span<double> g(X.ptr(f.GOBJ), static_cast<std::size_t>(f.N));
  double fobj = 0.0;
  int mode = 0;
  OBJCEL.FFIRST = false;
  FITFUN(mode, f.N, x, fobj, g, 0, IX.span(), X.span());
  const double m2ll = fobj * OBJCEL.FSCALE;
  for (auto _ : st) {
    mode = 0;
    FITFUN(mode, f.N, x, fobj, g, 0, IX.span(), X.span());
    benchmark::DoNotOptimize(fobj);
  }
  st.counters["m2ll"] = m2ll;
}

}  // namespace qv::fit::bench
