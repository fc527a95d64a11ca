// Test support for whole-script fit tests: the values a run left in a
// matrix, and ordinal records written as repeated patterns.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "jobbase/matutil.hpp"
#include "jobbase/tabnames.hpp"
#include "jobbase/workspace.hpp"

namespace qv::fit::job_values {

// The stored values of matrix `letter` of group 1 after the run (the
// estimates: the driver leaves the solution in the elements).
inline std::vector<double> group1_values(char letter) {
  auto X = jobbase::WORKSP.x();
  const jobbase::GroupView G{X, jobbase::icell(X(1)), 1};
  const int L = letter - 'A' + 1;
  int type = jobbase::icell(G.type(L));
  const int n = jobbase::NELEM(type, jobbase::icell(G.rows(L)), jobbase::icell(G.cols(L)));
  const int a = jobbase::icell(G.addr(L));
  std::vector<double> v;
  for (int e = 0; e < n; ++e) v.push_back(X(a + n + e));
  return v;
}

// Records "a b ..." repeated: {text, count}.
inline std::string repeated_records(const std::vector<std::pair<const char*, int>>& pats) {
  std::string s;
  for (const auto& [text, n] : pats)
    for (int k = 0; k < n; ++k) s += std::string(text) + "\n";
  return s;
}

}  // namespace qv::fit::job_values
