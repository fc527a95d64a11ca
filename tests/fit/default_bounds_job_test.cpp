// Parameters that meet the default bounds of -10000 and +10000, and mixtures
// whose formulas give results of the wrong shape: the scripts of the golden
// cases fit_default_bound_* and vl_mixture_*, run in-process by the main
// program as they stand and with a Bound statement or formula changed.
//
// References: closed forms and R (refs/default_bounds_refs.R, output in
// refs/default_bounds_refs.txt): the one-factor model is exactly identified
// (chi-squared 0, residual variances 15000, 12000, 8000); the mean and
// standard deviation of records give -2 ln L = n ln(2 pi) + n ln(s^2) + n;
// the two-normal mixture's -2 ln L is R's optim.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fit/fitstat.hpp"
#include "jobbase/areas.hpp"
#include "jobctl/mainprog.hpp"
#include "support/reset.hpp"
#include "support/script_dir.hpp"
#include "support/script_unit.hpp"
#include "ref_check.hpp"

namespace qv::fit {
namespace {

namespace fs = std::filesystem;
using testing_support::kScriptUnit;

const fs::path kCases = fs::path(QV_FAMILIES_DIR) / ".." / ".." / "scripts" / "cases";

// The script of a golden case, with `insert` put before its Covariance line
// and each `from` replaced by `to`.
std::string case_script(const std::string& name, const std::string& insert, const std::string& from = "",
                        const std::string& to = "") {
  std::string s = testing_support::read_file(kCases / name / "job.qv");
  if (!from.empty()) {
    const std::size_t at = s.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) s.replace(at, from.size(), to);
  }
  const std::size_t cov = s.find("\n Covariance");
  EXPECT_NE(cov, std::string::npos);
  if (cov != std::string::npos) s.insert(cov + 1, insert);
  return s;
}

using DefaultBoundsTest = testing_support::ScriptDirTest;

int count(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

constexpr const char* kStartText = ", outside its default bounds of -10000 and +10000;";
constexpr const char* kEndText = " ended the search on its default bound of ";

// Each script as it stands: a warning for each start value moved onto a
// default bound and for each estimate that ends on one, naming the element,
// counted with the run's warnings; the same script with the Bound statement
// that the warnings advise reaches the reference fit without them.  A Bound
// of the user's, even at the default values, draws no warning.
TEST_F(DefaultBoundsTest, DefaultBoundsAreNamedAndWideningThemReachesTheFit) {
  struct Case {
    const char* name;
    std::vector<const char*> starts;  // elements whose start value was moved
    std::vector<const char*> ends;    // elements that ended on a default bound
    int other_warnings;               // the run's other warnings (result code advice)
    int inform;                       // its result code
    const char* widen;                // the Bound statement advised
    double reference;                 // the widened fit's value (source above)
    int widened_warnings;
  };
  const Case cases[] = {
      // Closed form: exactly identified, chi-squared 0.
      {"fit_default_bound_factor_qvt", {}, {"E 1 1 1", "E 1 2 2"}, 0, 0, " Bound -10000 100000 E 1 1 1 E 1 2 2\n",
       0.0, 0},
      // R: 4437.766142 (the widened run, on parameters scaled by their
      // sizes, reaches it and claims the minimum; whether with result code
      // 0 or with code 1 and its advice, two warnings, turns on the last
      // bits of -2 ln L: the record likelihood takes the 200 records by
      // their sums after the start, one term where 200 were added).
      {"fit_default_bound_obs_start_qvt", {"D 1 1 1", "M 1 1 1"}, {"D 1 1 1", "M 1 1 1"}, 2, 1,
       " Bound -10000 1000000 M 1 1 1 D 1 1 1\n", 4437.766142, -1},
      // R: 303.937955.  Held at 10000, 21 standard deviations below the
      // records, the mean takes the standard deviation to its bound too
      // (the best one there is 10,189; -2 ln L at both bounds 425.933, R).
      {"fit_default_bound_start_code_qvt", {"M 1 1 1"}, {"D 1 1 1", "M 1 1 1"}, 2, 1,
       " Bound -10000 1000000 M 1 1 1\n",
       303.937955, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string plain = run_script(case_script(c.name, ""));
    EXPECT_EQ(count(plain, kStartText), static_cast<int>(c.starts.size())) << plain;
    EXPECT_EQ(count(plain, kEndText), static_cast<int>(c.ends.size())) << plain;
    for (const char* e : c.starts) {
      EXPECT_NE(plain.find(std::string(", element ") + e + " (matrix "), std::string::npos) << e;
      EXPECT_NE(plain.find(std::string(" 1000000 ") + e + "\n"), std::string::npos) << e;
    }
    // An estimate on the bound whose start value was moved there gets the
    // start value's remedy: one Bound statement per element.
    for (const char* e : c.ends) {
      bool moved = false;
      for (const char* st : c.starts) moved = moved || std::string(st) == e;
      EXPECT_NE(plain.find(std::string(moved ? " 1000000 " : " 100000 ") + e + "\n"), std::string::npos) << e;
      if (moved) { EXPECT_EQ(plain.find(std::string(" 100000 ") + e + "\n"), std::string::npos) << e; }
    }
    EXPECT_EQ(warnings_, static_cast<int>(c.starts.size() + c.ends.size()) + c.other_warnings);
    EXPECT_EQ(FITRES.INFORM, c.inform);
    const std::string total = "Total number of warnings issued: " + std::to_string(warnings_);
    EXPECT_NE(plain.find(total), std::string::npos) << plain;

    const std::string wide = run_script(case_script(c.name, c.widen));
    EXPECT_EQ(count(wide, kStartText) + count(wide, kEndText), 0) << wide;
    if (c.widened_warnings >= 0) { EXPECT_EQ(warnings_, c.widened_warnings) << wide; }
    // Chi-squared 0 to the optimizer's precision (the report's 0.000).
    EXPECT_TRUE(qv::testing_support::near_ref(FITRES.F, c.reference, 1e-6, 1e-3)) << wide;
  }
}

// The one-factor model widened: the residual variances of the closed form.
TEST_F(DefaultBoundsTest, TheWidenedFactorModelHasTheClosedFormResiduals) {
  const std::string wide =
      run_script(case_script("fit_default_bound_factor_qvt", " Bound -10000 100000 E 1 1 1 E 1 2 2\n"));
  const std::size_t e = wide.rfind(" MATRIX E\n");
  ASSERT_NE(e, std::string::npos) << wide;
  // The diagonal's values: the last number of the first three rows.
  std::istringstream rows(wide.substr(wide.find("\n 1    ", e) + 1));
  const double closed[] = {15000.0, 12000.0, 8000.0};
  for (int i = 0; i < 3; ++i) {
    std::string line;
    std::getline(rows, line);
    const double v = std::stod(line.substr(line.find_last_of(' ') + 1));
    // To the precision the search reaches on this flat fit function
    // (chi-squared 1.5e-4 at its end).
    EXPECT_TRUE(qv::testing_support::near_ref(v, closed[i], 5e-3)) << line;
  }
}

// Bounds the user set are the user's: an estimate held on them, here at the
// default values themselves, draws no warning, and neither does a start value
// outside them.
TEST_F(DefaultBoundsTest, BoundsTheUserSetDrawNoWarning) {
  const std::string held =
      run_script(case_script("fit_default_bound_factor_qvt", " Bound -10000 10000 E 1 1 1 E 1 2 2\n"));
  EXPECT_EQ(count(held, kStartText) + count(held, kEndText), 0) << held;
  EXPECT_EQ(warnings_, 0);
  EXPECT_NE(held.find(" 1    1.0000E+04\n 2    0.0000E+00   1.0000E+04\n"), std::string::npos) << held;

  const std::string moved =
      run_script(case_script("fit_default_bound_factor_qvt", " Bound 1 100 E 1 3 3\n", "Start 5000 E 1 1 E 2 2 E 3 3",
                             "Start 5000 E 1 1 E 2 2\n Start 20000 E 3 3"));
  EXPECT_EQ(count(moved, kStartText), 0) << moved;
  EXPECT_EQ(count(moved, kEndText), 2) << moved;
  EXPECT_EQ(count(moved, "element E 1 3 3"), 0) << moved;
}

// A start value below the lower default bound, and an estimate on it: the
// advice widens the lower bound only.
TEST_F(DefaultBoundsTest, TheLowerDefaultBoundIsNamedToo) {
  const std::string s = run_script(case_script("fit_default_bound_start_code_qvt", "",
                                               "Means M /", "Means M /\n Start -20000 M 1 1"));
  EXPECT_NE(s.find(" the search starts from the bound of -10000 instead.\n"), std::string::npos) << s;
  EXPECT_NE(s.find("    Bound -1000000 10000 M 1 1 1\n"), std::string::npos) << s;
}

// Two models' formulas of the wrong shape stop before the fit: the
// covariance side by side (p = 1 and p = 2), means in one column, weights
// fewer or more than the models.  The stacked covariance fits as R does;
// means side by side in one row lie in the stacked order and are taken.
TEST_F(DefaultBoundsTest, MixtureResultsOfTheWrongShapeStop) {
  const std::string side = case_script("vl_mixture_cov_side_by_side_qvt", "");
  const std::string stacked = case_script("vl_mixture_cov_side_by_side_qvt", "", "Covariance V | W", "Covariance V _ W");
  run_script(stacked);
  EXPECT_TRUE(qv::testing_support::near_ref(FITRES.F, 2046.047322, 1e-6));  // R

  // Two variables: each record holds its value and the next record's.
  auto two = [&](const std::string& cov, const std::string& means) {
    std::string s = stacked;
    s.replace(s.find("NInputvars=1"), 12, "NInputvars=2");
    s.replace(s.find("Labels x"), 8, "Labels x y");
    s.replace(s.find("V SY 1 1"), 8, "V SY 2 2");
    s.replace(s.find("W SY 1 1"), 8, "W SY 2 2");
    s.replace(s.find("M FU 1 1"), 8, "M FU 1 2");
    s.replace(s.find("Start 1.5 V 1 1"), 15, "Start 1.5 V 1 1 V 2 2");
    s.replace(s.find("Start 6 W 1 1"), 13, "Start 6 W 1 1 W 2 2");
    s.replace(s.find("Covariance V _ W"), 16, "Covariance " + cov);
    s.replace(s.find("Means M _ M"), 11, "Means " + means);
    std::string out;
    std::size_t from = s.find(" Rectangular\n") + 13;
    const std::size_t end = s.find(" End Rectangular");
    std::vector<std::string> v;
    while (from < end) {
      const std::size_t eol = s.find('\n', from);
      v.push_back(s.substr(from, eol - from));
      from = eol + 1;
    }
    for (std::size_t i = 0; i < v.size(); ++i) out += v[i] + " " + v[(i + 1) % v.size()] + "\n";
    return s.substr(0, s.find(" Rectangular\n") + 13) + out + s.substr(end);
  };
  // The report of a run that stops on error `code` after the lines `what`.
  auto stops = [&](const std::string& script, const std::string& what, int code) {
    const std::string out = run_script(script);
    const std::size_t at = out.find(what);
    EXPECT_NE(at, std::string::npos) << out;
    const std::string tail = at == std::string::npos ? out : out.substr(at);
    EXPECT_NE(tail.find("error code is   " + std::to_string(code) + "\n"), std::string::npos) << out;
    EXPECT_EQ(count(out, "QV PARAMETER ESTIMATES"), 0) << out;
  };
  stops(side, "Cov formula = 1 by 2\n", 26);
  stops(two("V | W", "M _ M"), "Cov formula = 2 by 4\n", 26);
  stops(two("V _ W", "M' _ M'"), "Means formula = 4 by 1\n", 26);
  const std::string row = run_script(two("V _ W", "M | M"));
  EXPECT_EQ(FITRES.NPAR, 7) << row;
  stops(case_script("vl_mixture_weight_short_qvt", ""), "Weight formula = 1\n", 61);
  stops(case_script("vl_mixture_weight_short_qvt", "", "Weight P /", "Weight P | U-P | P /"), "Weight formula = 3\n", 61);
}

}  // namespace
}  // namespace qv::fit
