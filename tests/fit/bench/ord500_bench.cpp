// Cost of one evaluation of the ordinal record likelihood (fit code 14) on
// the benchmark case of make bench (tools/bench/ord500.qv): one factor, four
// ordinal items of three categories, 500 records in the order drawn by
// tools/bench/ord_data.awk (the same generator, here in C++), at the
// script's starting values.  Argument 0: each distinct pattern integrated
// once per evaluation (as fitted); 1: reuse off, every record integrated.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <span>
#include <string>

#include "fit/fitfun.hpp"
#include "fit/fitsetup.hpp"
#include "fit/objcel.hpp"
#include "fit/ordfit.hpp"
#include "fit/recwalk.hpp"
#include "jobbase/areas.hpp"
#include "jobbase/rdline.hpp"
#include "jobbase/workspace.hpp"
#include "jobctl/mainprog.hpp"
#include "runtime/units.hpp"
#include "support/script_unit.hpp"
#include "bench_job.hpp"
#include "ord500_data.hpp"

namespace {

using namespace qv;

void prepare() {
  const std::string text =
      "Ordinal benchmark\n Data NGroups=1 NInputvars=4 NObservations=500\n Ordinal\n" + fit::bench::ord500_records() +
      "End\n Begin Matrices;\n  L FU 4 1 Free\n  I ID 4 4\n  T FU 2 4 Free\n"
      " End Matrices;\n Start .8 L 1 1 to L 4 1\n Start -.6 T 1 1 to T 1 4\n"
      " Start .8 T 2 1 to T 2 4\n Covariance L*L' + I /\n Thresholds T /\nEnd\n";
  fit::bench::prepare_job_from("ord500_bench_job.qv", text);
}

void BM_Ordinal500PerEvaluation(benchmark::State& st) {
  static const bool ready = (prepare(), true);
  (void)ready;
  fit::RECCEL.REUSE = st.range(0) == 0;
  // Every evaluation integrates its patterns: the kept integrals would serve
  // each repeated evaluation of the same point.
  fit::ORDMEMO.ON = false;
  fit::bench::time_evaluations(st);
  fit::ORDMEMO.ON = true;
  fit::RECCEL.reset();
}
BENCHMARK(BM_Ordinal500PerEvaluation)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
