// Cost of one evaluation of the ordinal record likelihood (fit code 14) on
// the sparse benchmark case of make bench (tools/bench/ordsparse.qv): one
// factor for forty binary items, 600 records of two items each, written by
// tools/bench/ordsparse_data.awk (the same generator, here in C++), at the
// script's starting values.  Argument 0: as fitted, the models' matrices
// checked for positive definiteness; 1: the same evaluation without the
// check (ORDCEL.PDCHECK off).  make bench sets the goal on their ratio: the
// check may cost at most a fifth of the evaluation without it.
#include <benchmark/benchmark.h>

#include <cmath>
#include <span>
#include <string>

#include "fit/fitfun.hpp"
#include "fit/fitsetup.hpp"
#include "fit/objcel.hpp"
#include "fit/ordfit.hpp"
#include "jobbase/areas.hpp"
#include "jobbase/workspace.hpp"
#include "bench_job.hpp"
#include "lcg.hpp"

namespace {

using namespace qv;

constexpr int kRecords = 600;
constexpr int kItems = 40;

// ordsparse_data.awk: a Lehmer generator exact in double arithmetic,
// Box-Muller deviates; two items a record, "." for the others.
std::string records() {
  fit::bench::Lcg r(20261212.0);
  std::string out;
  for (int i = 0; i < kRecords; ++i) {
    const int a = 1 + static_cast<int>(r.u() * kItems);
    int b = 0;
    do {
      b = 1 + static_cast<int>(r.u() * kItems);
    } while (b == a);
    const double f = r.gauss();
    for (int j = 1; j <= kItems; ++j) {
      std::string v = ".";
      if (j == a || j == b) {
        const double l = 0.5 + 0.3 * (j - 1) / (kItems - 1);
        const double y = l * f + std::sqrt(1.0 - l * l) * r.gauss();
        v = y < -0.2 + 0.4 * (j - 1) / (kItems - 1) ? "0" : "1";
      }
      out += (j > 1 ? " " : "") + v;
    }
    out += "\n";
  }
  return out;
}

void prepare() {
  const std::string text =
      "Sparse ordinal benchmark\n Data NGroups=1 NInputvars=40 NObservations=600\n Ordinal\n" + records() +
      "End\n Begin Matrices;\n  L FU 1 1 Free\n  U UN 40 1\n  I ID 40 40\n  T FU 1 40 Free\n"
      " End Matrices;\n Start .6 L 1 1\n Start .1 T 1 1 to T 1 40\n Covariance U*L*L'*U' + I /\n"
      " Thresholds T /\nEnd\n";
  fit::bench::prepare_job_from("ordsparse_bench_job.qv", text);
}

void BM_OrdinalSparsePerEvaluation(benchmark::State& st) {
  static const bool ready = (prepare(), true);
  (void)ready;
  fit::ORDCEL.PDCHECK = st.range(0) == 0;
  // Every evaluation integrates its patterns: the kept integrals would serve
  // each repeated evaluation of the same point.
  fit::ORDMEMO.ON = false;
  fit::bench::time_evaluations(st);
  fit::ORDMEMO.ON = true;
  fit::ORDCEL.reset();
}
BENCHMARK(BM_OrdinalSparsePerEvaluation)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
