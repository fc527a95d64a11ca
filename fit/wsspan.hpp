// Spans over the workspace: n words of the real or integer workspace from a
// 1-based word, as the optimizer, the Hessian and the objective take them.
#pragma once

#include <cstddef>
#include <span>

#include "runtime/view1.hpp"

namespace qv::fit {

// The n real words of X from word at.
inline std::span<double> words(runtime::Vec1<double> X, long long at, long long n) {
  return std::span<double>(X.ptr(static_cast<std::ptrdiff_t>(at)), static_cast<std::size_t>(n));
}

// The n integer words of IX from word at.
inline std::span<int> iwords(runtime::Vec1<int> IX, long long at, long long n) {
  return std::span<int>(IX.ptr(static_cast<std::ptrdiff_t>(at)), static_cast<std::size_t>(n));
}

}  // namespace qv::fit
