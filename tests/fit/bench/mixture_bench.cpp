// Cost of one evaluation of the record likelihood (fit code 10) on a mixture
// of two normal components: 20,000 records of two variables, 8,000 drawn
// around (0, 0) and 12,000 around (3, 3) with unit variances and
// covariance 0.3 (a Lehmer generator exact in double arithmetic,
// Box-Muller deviates), fitted as P N(M, V) + (1 - P) N(N, W) at starting
// values near the components.  Each record adds -2 ln of its weighted sum
// of the two densities, taken from their logarithms.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "bench_job.hpp"
#include "lcg.hpp"
#include "support/startup_constants.hpp"

namespace {

using namespace qv;

constexpr int kRecords = 20000;

std::string records() {
  fit::bench::Lcg r(20261213.0);
  std::string out;
  char buf[64];
  for (int i = 0; i < kRecords; ++i) {
    const double m = i % 5 < 2 ? 0.0 : 3.0;
    const double f = r.gauss();
    const double y1 = m + std::sqrt(0.3) * f + std::sqrt(0.7) * r.gauss();
    const double y2 = m + std::sqrt(0.3) * f + std::sqrt(0.7) * r.gauss();
    std::snprintf(buf, sizeof buf, " %.5f %.5f\n", y1, y2);
    out += buf;
  }
  return out;
}

void prepare() {
  const std::string text =
      "Two-component mixture benchmark\n Data NGroups=1 NInputvars=2 NObservations=20000 NModel=2\n"
      " Rectangular\n" + records() +
      " End Rectangular\n Begin Matrices;\n  V SY 2 2 Free\n  W SY 2 2 Free\n  M FU 1 2 Free\n  N FU 1 2 Free\n"
      "  P FU 1 1 Free\n  U UN 1 1\n End Matrices;\n Matrix V 1.2 .2 1.2\n Matrix W 1.2 .2 1.2\n"
      " Matrix M .2 .2\n Matrix N 2.8 2.8\n Matrix P .5\n Bound 0 1 P 1 1\n Covariance V _ W /\n Means M _ N /\n"
      " Weight P _ U-P /\nEnd\n";
  fit::bench::prepare_job_from("mixture_bench_job.qv", text);
  // The start-up constants the record likelihood reads.
  testing_support::set_startup_constants();
}

void BM_MixtureOfTwoPerEvaluation(benchmark::State& st) {
  static const bool ready = (prepare(), true);
  (void)ready;
  fit::bench::time_evaluations(st);
}
BENCHMARK(BM_MixtureOfTwoPerEvaluation)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
