// The records of the ordinal benchmark (tools/bench/ord500.qv): 500 records
// of four ordinal items of three categories, drawn as tools/bench/ord_data.awk
// draws them (the same generator, here in C++), one record a line.
#pragma once

#include <cmath>
#include <string>

#include "lcg.hpp"

namespace qv::fit::bench {

// ord_data.awk: a Lehmer generator exact in double arithmetic, Box-Muller
// deviates, loadings 0.5 to 0.8, cuts at -0.5 and 0.7.
inline std::string ord500_records() {
  Lcg r(20261211.0);
  std::string out;
  for (int i = 0; i < 500; ++i) {
    const double f = r.gauss();
    for (int j = 1; j <= 4; ++j) {
      const double l = 0.4 + 0.1 * j;
      const double y = l * f + std::sqrt(1.0 - l * l) * r.gauss();
      out += std::to_string(y < -0.5 ? 0 : (y < 0.7 ? 1 : 2));
      out += j < 4 ? " " : "\n";
    }
  }
  return out;
}

}  // namespace qv::fit::bench
