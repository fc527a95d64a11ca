// Sizes and positions of the standard containers from the program's int
// counts and indices.
#pragma once

#include <cstddef>

namespace qv::runtime {

// The size_t of a count or a 0-based index that is not negative.
constexpr std::size_t to_size(int k) { return static_cast<std::size_t>(k); }

// The size_t of a count that may be negative, which counts as none.
constexpr std::size_t size_or_zero(int n) { return n > 0 ? static_cast<std::size_t>(n) : 0; }

}  // namespace qv::runtime
