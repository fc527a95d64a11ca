// Diagonally weighted least squares in whole jobs: the weights of AVar are
// one per element of the lower triangle after CMatrix, and one per element
// below the diagonal after KMatrix or PMatrix; the fit weights each element
// by its own weight and, for correlation data, leaves the diagonal out.
//
// References: tests/fit/refs/dwls_refs.R (base R; its output, the rows of
// the table below, is dwls_refs.txt beside it): the fixed expected matrix's
// value sum c (S - E)^2 / (w / N), c = 2 off the diagonal and 1 on it.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "fit/fitstat.hpp"
#include "jobbase/tabnames.hpp"
#include "jobctl/job_fixture.hpp"
#include "ref_check.hpp"

namespace qv::fit {
namespace {

namespace gcol = jobbase::gcol;

struct Case {
  const char* data;  // KM (correlations) or CM (covariances)
  int p;
  int N;
  std::vector<double> S;  // observed, lower triangle by rows
  std::vector<double> E;  // fixed expected matrix, the same order
  std::vector<double> w;  // the AVar weights
  double F;               // dwls_refs.R
};

// dwls_refs.txt: the reported case (KMatrix 1 / .5 1 / .3 .2 1, AVar 1 2 4,
// N = 100), the same data as a covariance matrix, then random cases of
// orders 2 to 5.
const Case kCases[] = {
    {"KM", 3, 100, {1.000, 0.500, 1.000, 0.300, 0.200, 1.000}, {1.000, 0.400, 1.000, 0.300, 0.100, 1.000}, {1.000, 2.000, 4.000}, 2.4999999999999991},
    {"CM", 3, 100, {1.000, 0.500, 1.000, 0.300, 0.200, 1.000}, {1.000, 0.400, 1.000, 0.300, 0.100, 1.000}, {1.000, 1.000, 2.000, 2.000, 4.000, 1.000}, 2.4999999999999991},
    {"KM", 2, 84, {1.000, 0.199, 1.000}, {1.000, 0.292, 1.000}, {0.698}, 2.0817077363896841},
    {"CM", 2, 271, {3.334, 1.822, 2.113}, {0.492, -0.107, 0.635}, {0.665, 1.301, 1.640}, 5202.6827186802093},
    {"KM", 3, 189, {1.000, 0.106, 1.000, -0.142, 0.299, 1.000}, {1.000, -0.282, 1.000, -0.065, -0.318, 1.000}, {2.602, 1.497, 0.630}, 251.78046069787538},
    {"CM", 3, 274, {0.895, 0.588, 1.541, -0.162, 0.245, 0.267}, {0.947, 0.032, 1.464, -0.409, 0.505, 1.241}, {2.711, 0.624, 1.820, 2.509, 1.573, 2.477}, 414.46667674755548},
    {"KM", 4, 225, {1.000, 0.020, 1.000, -0.428, 0.560, 1.000, -0.098, 0.628, 0.013, 1.000}, {1.000, -0.353, 1.000, 0.235, 0.120, 1.000, 0.108, -0.295, 0.574, 1.000}, {1.957, 0.502, 2.105, 2.487, 1.115, 0.433}, 1145.9984863279083},
    {"CM", 4, 338, {0.824, -0.351, 1.693, 0.421, -0.102, 1.014, -0.667, -0.079, -0.674, 0.945}, {1.390, 0.716, 1.138, 0.039, -0.055, 0.429, 0.416, 0.128, -0.031, 0.546}, {1.431, 1.203, 2.401, 1.536, 2.939, 0.910, 0.772, 1.660, 0.416, 0.558}, 2763.3962158073859},
    {"KM", 5, 70, {1.000, -0.172, 1.000, -0.407, -0.319, 1.000, 0.227, 0.236, 0.067, 1.000, -0.120, -0.264, 0.319, -0.128, 1.000}, {1.000, 0.126, 1.000, 0.470, -0.022, 1.000, 0.207, -0.238, 0.485, 1.000, -0.069, -0.190, -0.485, 0.460, 1.000}, {2.035, 1.097, 1.013, 0.332, 1.008, 2.265, 0.871, 0.390, 2.661, 1.054}, 240.94755864079386},
    {"CM", 5, 343, {0.570, 0.214, 1.161, -0.044, -0.193, 0.376, -0.166, -0.043, 0.091, 0.805, 0.153, 0.738, 0.117, -0.089, 0.867}, {0.304, 0.092, 0.553, -0.028, 0.578, 1.339, -0.177, -0.114, 0.133, 0.601, -0.005, -0.345, -0.339, -0.100, 0.594}, {2.869, 0.481, 1.426, 2.539, 0.431, 2.394, 1.271, 2.212, 2.119, 0.393, 1.572, 1.787, 2.648, 2.482, 1.067}, 1775.2094697354746},
};

std::string numbers(const std::vector<double>& v) {
  std::ostringstream s;
  s.precision(17);
  for (double x : v) s << ' ' << x;
  return s.str();
}

// The case's job: its data keyword (CMatrix, KMatrix or PMatrix), the
// weights, the expected matrix fixed.
std::string dwls_job(const Case& c, const std::string& keyword) {
  std::ostringstream s;
  s << "Diagonally weighted least squares, fixed model\n"
    << " Data NGroups=1 NInputvars=" << c.p << " NObservations=" << c.N << "\n"
    << " " << keyword << "\n" << numbers(c.S) << "\n"
    << " AVar" << numbers(c.w) << "\n"
    << " Begin Matrices;\n  S SY " << c.p << ' ' << c.p << "\n End Matrices;\n"
    << " Matrix S" << numbers(c.E) << "\n"
    << " Covariance S /\n Options DW\nEnd\n";
  return s.str();
}

class DwlsJobTest : public jobctl::testing_support::JobInDirTest {
 protected:
  DwlsJobTest() : JobInDirTest("qv_dwls_") {}
};

TEST_F(DwlsJobTest, EachElementIsWeightedByItsOwnWeightOnCorrelationAndCovarianceData) {
  for (const Case& c : kCases) {
    const std::string kw = std::string(c.data) == "KM" ? "KMatrix" : "CMatrix";
    const std::string report = run(dwls_job(c, kw));
    const std::string what = std::string(c.data) + " of order " + std::to_string(c.p);
    EXPECT_TRUE(qv::testing_support::near_ref(col(gcol::kFitValue), c.F, 1e-10)) << what << "\n" << report;
    EXPECT_TRUE(qv::testing_support::near_ref(FITRES.F, c.F, 1e-10)) << what;
  }
}

TEST_F(DwlsJobTest, PMatrixWeightsTheElementsBelowTheDiagonalAsKMatrixDoes) {
  for (const Case& c : kCases) {
    if (std::string(c.data) != "KM") continue;
    const std::string report = run(dwls_job(c, "PMatrix"));
    EXPECT_TRUE(qv::testing_support::near_ref(FITRES.F, c.F, 1e-10)) << "order " << c.p << "\n" << report;
  }
}

}  // namespace
}  // namespace qv::fit
