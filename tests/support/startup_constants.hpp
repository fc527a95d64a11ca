// The start-up constants that the record likelihoods read, as the program's
// start-up sets them: for the tests and benchmarks that prepare a job
// without running the program's start-up.
#pragma once

#include <cmath>

#include "jobbase/areas.hpp"
#include "numlib/machconst.hpp"

namespace qv::testing_support {

inline void set_startup_constants() {
  auto& m = jobbase::MAINPR;
  m.PI = numlib::PICONST();
  m.SAFMIN = numlib::SAFEMIN();
  m.MLNSAF = -std::log(m.SAFMIN);
  m.LN1E30 = std::log(1.0E30);
}

}  // namespace qv::testing_support
