// What the check of a claimed minimum costs a whole fit: each script run as
// one whole run in this process (reading, preparation, the fit and its
// report, sent to /dev/null, every area reset first), once with the check
// and once with it switched off (NEWTCHK.ON), the two alternating within
// every iteration (after one run that is not timed) so that the ratio comes
// from one run of the program under the same load.  Counters (per fit, medians over the iterations):
//   with_ms, without_ms   CPU time of the process for the fit with and
//                         without the check
//   ratio                 with_ms / without_ms
//   evals_with            the search's evaluations with the check, and
//   check_evals           the check's own (NEWTCHK.EVALS)
//   evals_without         the search's evaluations without the check
// Without arguments the three-factor CFA of make bench (tools/bench/
// cfa_hs9.qv's model, written here) is timed; otherwise each argument is a
// script to time (name=path or path), read from the working directory, as
// tools/bench/bench.sh passes the bench fits and the 93-parameter FIML fit
// (tools/bench/f30.qv, slow: about 10 s a fit).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "bench_job.hpp"
#include "fit/newtchk.hpp"
#include "fit/objcel.hpp"
#include "jobbase/rdline.hpp"
#include "jobctl/mainprog.hpp"
#include "runtime/stop.hpp"
#include "runtime/units.hpp"
#include "support/script_unit.hpp"

namespace {

using namespace qv;
using testing_support::kScriptUnit;


double cpu_ms() {
  timespec t{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return 1.0e3 * static_cast<double>(t.tv_sec) + 1.0e-6 * static_cast<double>(t.tv_nsec);
}

// One whole run of the script at path, the check on or off; its CPU time
// (ms) and evaluations.
struct Run {
  double ms = 0.0;
  long long evals = 0, check = 0;
};

Run run_once(const std::string& path, bool check) {
  const int devnull = ::open("/dev/null", O_WRONLY);
  const int saved = ::dup(1);
  std::fflush(stdout);
  ::dup2(devnull, 1);
  const double t0 = cpu_ms();
  // As jobctl::run_script_file, with the switch set after the areas' reset.
  runtime::close_all_units();
  jobctl::reset_all_areas();
  fit::NEWTCHK.ON = check;
  jobbase::read_script_from(kScriptUnit, path);
  {
    const runtime::StopSeam seam;
    try {
      jobctl::MAINPROG(false);
    } catch (const runtime::RunStopped&) {
    }
  }
  runtime::close_all_units();
  Run r;
  r.ms = cpu_ms() - t0;
  r.evals = fit::OBJCEL.NEVAL;
  r.check = fit::NEWTCHK.EVALS;
  std::fflush(stdout);
  ::dup2(saved, 1);
  ::close(devnull);
  ::close(saved);
  fit::NEWTCHK.ON = true;
  return r;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n == 0 ? 0.0 : n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

void check_cost(benchmark::State& st, const std::string& path) {
  std::vector<double> on, off;
  Run a, b;
  bool first = true;
  // One run first, not timed: the first run of a process also pays for
  // growing its heap and touching the workspace's pages.
  run_once(path, false);
  for (auto _ : st) {
    // The order alternates too: neither side always runs on a warm cache.
    if (first) {
      a = run_once(path, true);
      b = run_once(path, false);
    } else {
      b = run_once(path, false);
      a = run_once(path, true);
    }
    first = !first;
    on.push_back(a.ms);
    off.push_back(b.ms);
  }
  const double mon = median(on), moff = median(off);
  st.counters["with_ms"] = mon;
  st.counters["without_ms"] = moff;
  st.counters["ratio"] = moff > 0.0 ? mon / moff : 0.0;
  st.counters["evals_with"] = static_cast<double>(a.evals);
  st.counters["check_evals"] = static_cast<double>(a.check);
  st.counters["evals_without"] = static_cast<double>(b.evals);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  std::vector<std::pair<std::string, std::string>> scripts;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const auto eq = a.find('=');
    if (eq == std::string::npos)
      scripts.emplace_back(a, a);
    else
      scripts.emplace_back(a.substr(0, eq), a.substr(eq + 1));
  }
  const std::string own = "check_cost_bench_cfa.qv";
  if (scripts.empty()) {
    std::ofstream(own) << fit::bench::hs9_script();
    scripts.emplace_back("cfa", own);
  }
  for (const auto& [name, path] : scripts)
    benchmark::RegisterBenchmark(("BM_CheckCost/" + name).c_str(),
                                 [path](benchmark::State& st) { check_cost(st, path); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::remove(own.c_str());
  return 0;
}
