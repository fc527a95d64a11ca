// The container sizes of the program's int counts: a count that is not
// negative keeps its value, and a negative count is none only where the
// caller asks for that reading.
#include <gtest/gtest.h>

#include <climits>
#include <cstddef>

#include "runtime/sizes.hpp"

namespace {

using qv::runtime::size_or_zero;
using qv::runtime::to_size;

TEST(SizesTest, CountsKeepTheirValue) {
  for (const int k : {0, 1, 7, 722 * 722, INT_MAX}) {
    EXPECT_EQ(to_size(k), static_cast<std::size_t>(k)) << k;
    EXPECT_EQ(size_or_zero(k), static_cast<std::size_t>(k)) << k;
  }
}

TEST(SizesTest, ANegativeCountIsNone) {
  for (const int n : {-1, -7, INT_MIN}) EXPECT_EQ(size_or_zero(n), 0u) << n;
}

}  // namespace
