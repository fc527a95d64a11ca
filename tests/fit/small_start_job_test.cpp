// Start values given between -0.01 and +0.01 start from 0.01 (a documented
// rule that scripts rely on); the job says so once, with the largest of
// them and their count, and the two remedies that work for data in small
// units: rescaling the data, or Bound statements of the data's size (a
// start value outside its bounds is moved onto the bound).
//
// Data: small_start/conc.dat, one factor for four concentrations in mol/L
// (300 records, values about 1e-4, variances about 1e-9).  Reference:
// refs/small_start_refs.R (output refs/small_start_refs.txt): lavaan on the
// data times 1e5, -2 ln L 5702.781769, in mol/L -21928.239347 (less 2 N p
// ln 1e5), loadings 2.313610e-05 1.886271e-05 2.828155e-05 2.209753e-05;
// optim on the likelihood in mol/L from three starts agrees.  With its
// starts of the data's size and no bounds the fit ends at -14178.988 with
// CODE RED, and nothing said why.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fit/fitstat.hpp"
#include "ref_check.hpp"
#include "support/script_dir.hpp"
#include "job_values.hpp"

namespace qv::fit {
namespace {

namespace fs = std::filesystem;

const fs::path kDir = fs::path(QV_FAMILIES_DIR) / ".." / "small_start";

constexpr double kMinus2LnL = -21928.239347;       // mol/L
constexpr double kMinus2LnLScaled = 5702.781769;   // times 1e5
constexpr double kLoadings[] = {2.313610e-05, 1.886271e-05, 2.828155e-05, 2.209753e-05};

// The records times f, written as "conc.dat" in the scratch directory.
void data(double f) {
  std::ifstream in(kDir / "conc.dat");
  std::ofstream out("conc.dat");
  std::string line;
  char b[40];
  while (std::getline(in, line)) {
    std::istringstream s(line);
    double v = 0.0;
    std::string row;
    while (s >> v) {
      std::snprintf(b, sizeof b, "%.17g", v * f);
      row += (row.empty() ? "" : " ") + std::string(b);
    }
    out << row << "\n";
  }
}

// The one-factor model with the given start and bound lines (and options).
std::string model(const std::string& lines) {
  return "One factor, four concentrations\n Data NGroups=1 NInputvars=4 NObservations=300\n"
         " Labels c1 c2 c3 c4\n Rectangular File=conc.dat\n"
         " Begin Matrices;\n  L FU 4 1 Free\n  E DI 4 4 Free\n  M FU 1 4 Free\n End Matrices;\n" +
         lines + " Covariance L*L' + E /\n Means M /\nEnd\n";
}

const std::string kMolStarts = " Start 2.5E-5 L 1 1 TO L 4 1\n Start 5E-10 E 1 1 TO E 4 4\n Start OBSMEAN M\n";
// Bounds of the data's size: each 0.01 start lies beyond them.
const std::string kMolBounds =
    " Bound 1E-6 1E-4 L 1 1 1 TO L 1 4 1\n Bound 1E-11 1E-8 E 1 1 1 TO E 1 4 4\n Bound 0 1E-3 M 1 1 1 TO M 1 1 4\n";

int count(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

const std::string kRemedies =
    " If the data are in small units, rescale them to values of a few units,\n"
    " or write Bound statements of the data's size: a start value outside\n"
    " its bounds is moved onto the bound.\n";

using SmallStartTest = testing_support::ScriptDirTest;

// The note: once per job, the largest start value replaced (by magnitude)
// and the count, as one parameter's warning; zeros (no value of the data's
// size) and starts whose bounds leave out 0.01 (moved onto the bound) are
// not counted.
TEST_F(SmallStartTest, TheNoteNamesTheLargestReplacedStartAndTheCount) {
  data(1.0);
  struct Case {
    const char* name;
    std::string lines;
    std::string note;  // empty: no note
  };
  const Case cases[] = {
      {"mol/L, starts of the data's size", kMolStarts,
       " Parameter 11, element M 1 1 3 (matrix M of group 1, row 1, column 3),\n"
       " has the start value 1.4949E-04, the largest of 12 start values\n"
       " between -0.01 and +0.01; the search starts each of them from 0.01.\n" + kRemedies},
      {"one start, negative", " Start 1 L 1 1 TO L 4 1 E 1 1 TO E 4 4 M 1 1 TO M 1 4\n Start -0.004 L 3 1\n",
       " Parameter 3, element L 1 3 1 (matrix L of group 1, row 3, column 1),\n"
       " has the start value -4.0000E-03, between -0.01 and +0.01;\n"
       " the search starts from 0.01 instead.\n" + kRemedies},
      {"zeros", " Start 1 L 1 1 TO L 4 1 E 1 1 TO E 4 4\n Start 0 M 1 1 TO M 1 4\n", ""},
      {"bounds of the data's size", kMolStarts + kMolBounds, ""},
      {"0.01 and -0.01 stay", " Start 0.01 L 1 1 TO L 4 1\n Start -0.01 M 1 1 TO M 1 4\n Start 1 E 1 1 TO E 4 4\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = run_script(model(c.lines + " Options IT=0\n"));
    EXPECT_EQ(count(out, "between -0.01 and +0.01"), c.note.empty() ? 0 : 1) << out;
    if (!c.note.empty()) {
      EXPECT_NE(out.find(" *** WARNING! ***\n\n" + c.note), std::string::npos) << out;
    }
  }
  // A job that continues the fit starts from its estimates (here all below
  // 0.01 in size): no note there.
  const std::string continued = run_script(model(kMolStarts + " Options Multiple\n") + "Output\n");
  EXPECT_EQ(count(continued, " Multiple fit option in effect."), 1) << continued;
  EXPECT_EQ(count(continued, "between -0.01 and +0.01"), 1) << continued;
  // The note is counted with the other warnings.
  const int with = (run_script(model(kMolStarts + " Options IT=0\n")), warnings_);
  const int without = (run_script(model(kMolStarts + kMolBounds + " Options IT=0\n")), warnings_);
  EXPECT_EQ(with, without + 1);
}

// Bound statements of the data's size: the starts of 0.01 lie beyond them
// and start on the bound (IT=0 lists the start point), and the fit in mol/L
// reaches the reference.
TEST_F(SmallStartTest, BoundsOfTheDataSizeReachTheOptimum) {
  data(1.0);
  run_script(model(kMolStarts + kMolBounds + " Options IT=0\n"));
  for (double v : job_values::group1_values('L')) EXPECT_EQ(v, 1e-4);
  for (double v : job_values::group1_values('E')) EXPECT_EQ(v, 1e-8);
  for (double v : job_values::group1_values('M')) EXPECT_EQ(v, 1e-3);
  const std::string out = run_script(model(kMolStarts + kMolBounds));
  EXPECT_TRUE(testing_support::near_ref(FITRES.F, kMinus2LnL, 1e-9)) << out;
  EXPECT_TRUE(FITRES.INFORM == 0 || FITRES.INFORM == 1) << out;
  EXPECT_EQ(count(out, "CODE RED") + count(out, "between -0.01 and +0.01"), 0) << out;
  const std::vector<double> l = job_values::group1_values('L');
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(testing_support::near_ref(std::fabs(l[i]), kLoadings[i], 1e-4)) << i;
}

// Data rescaled to values of a few units (times 1e5) with starts of their
// size: no note, and the fit reaches the reference.
TEST_F(SmallStartTest, RescaledDataReachTheOptimum) {
  data(1e5);
  const std::string out = run_script(model(" Start 2.5 L 1 1 TO L 4 1\n Start 5 E 1 1 TO E 4 4\n Start OBSMEAN M\n"));
  EXPECT_TRUE(testing_support::near_ref(FITRES.F, kMinus2LnLScaled, 1e-9)) << out;
  EXPECT_TRUE(FITRES.INFORM == 0 || FITRES.INFORM == 1) << out;
  EXPECT_EQ(count(out, "CODE RED") + count(out, "between -0.01 and +0.01") + count(out, "WARNING"), 0) << out;
  const std::vector<double> l = job_values::group1_values('L');
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(testing_support::near_ref(std::fabs(l[i]), kLoadings[i] * 1e5, 1e-4)) << i;
}

}  // namespace
}  // namespace qv::fit
