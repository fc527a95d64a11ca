// The set-up the objective's benchmarks share: a job read from a script by
// the job layer, counted and laid out by the fit's set-up as a fit would
// have it, with unit 7 a scratch file as in a fit without NA.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <span>
#include <string>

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
