// The distance beyond which a record lies too far from the expected values
// at the starting values (error 97): the chi-squared point of upper
// probability 1e-32, against R's qchisq(1e-32, J, lower.tail = FALSE)
// (tests/fit/refs/records_refs.R, FAR rows of records_refs.txt).
#include <gtest/gtest.h>

#include <cmath>

#include "fit/novalue.hpp"

namespace qv::fit {
namespace {

TEST(FarRecordPoint, IsTheChiSquaredPointOfUpperProbability1e32) {
  struct Case {
    int J;
    double q;
  };
  const Case cases[] = {{1, 141.9445765087}, {2, 147.3654459516}, {6, 163.6462729212}, {8, 170.5271852121},
                        {10, 176.9631195680}, {20, 205.3078401893}, {70, 314.6522005635}};
  for (const Case& c : cases) EXPECT_NEAR(far_record_point(c.J), c.q, 1e-8 * c.q) << "J = " << c.J;
}

TEST(FarRecordPoint, OfNoMembersIsInfinite) { EXPECT_TRUE(std::isinf(far_record_point(0))); }

}  // namespace
}  // namespace qv::fit
