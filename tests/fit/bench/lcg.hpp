// The benchmarks' data generator: the Lehmer sequence s <- 16807 s mod
// (2^31 - 1), exact in double arithmetic, and Box-Muller deviates from it:
// the sequence of the data generators of tools/bench (its *.awk), so that a
// benchmark of one of make bench's cases reads the same records.
#pragma once

#include <cmath>

namespace qv::fit::bench {

struct Lcg {
  double s;
  explicit Lcg(double seed) : s(seed) {}
  // The next uniform deviate in (0, 1).
  double u() {
    s = std::fmod(s * 16807.0, 2147483647.0);
    return s / 2147483647.0;
  }
  // A standard normal deviate from the next two uniform ones.
  double gauss() {
    const double a = u(), b = u();
    return std::sqrt(-2.0 * std::log(a)) * std::cos(6.283185307179586 * b);
  }
};

}  // namespace qv::fit::bench
