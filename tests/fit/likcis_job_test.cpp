// Likelihood-based intervals of whole jobs run in-process through the job
// loop's steps: each printed limit lies within 1e-3 relative of an
// independently computed profile-likelihood root.  References: the closed
// form of a saturated variance, and the profile roots of
// tests/fit/refs/likcis_refs.R (R 4.2, lavaan 0.6, ML wishart with every
// other parameter re-estimated, uniroot; its output is likcis_refs.txt).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "jobctl/job_fixture.hpp"
#include "optim/nlsqp.hpp"
#include "ref_check.hpp"

namespace qv::fit {
namespace {

using jobctl::testing_support::JobTest;

// One expected row: the label's first characters, the percentage and the
// reference limits.
struct Row {
  std::string label;
  double pct, lower, upper;
  // The failure codes and restart counts (99 printed as "*" reads -1).
  int lfail = 0, lcount = 0, ufail = 0, ucount = 0;
  // The estimate as printed, and whether the row is printed in E form.
  double est = 0.0;
  bool e_form = false;
};

struct Case {
  const char* name;
  std::string script;
  std::vector<Row> rows;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

std::string family(const std::string& name) {
  std::ifstream in(std::string(QV_FAMILIES_DIR) + "/" + name + ".qv");
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The three-factor CFA of the Holzinger-Swineford tests by ML, with
// intervals on its nine loadings at 95 and 90 per cent.
std::string cfa_script() {
  std::string s = family("hs3f_ml");
  s.resize(s.rfind("End"));
  const std::string loadings = " L 1 1 L 2 1 L 3 1 L 4 2 L 5 2 L 6 2 L 7 3 L 8 3 L 9 3\n";
  return s + " Interval" + loadings + " Interval @90" + loadings + "End\n";
}

const std::string kVariance =
    "Saturated variance\n Data NGroups=1 NInputvars=1 NObservations=101\n CMatrix\n  2.0\n"
    " Begin Matrices;\n  V SY 1 1 Free\n End Matrices;\n Start 1.5 V 1 1\n Covariance V /\n"
    " Interval V 1 1\n Interval @90 V 1 1\nEnd\n";

const std::string kCovariance =
    "Saturated covariance of x1 and x2 (Holzinger-Swineford)\n"
    " Data NGroups=1 NInputvars=2 NObservations=301\n CMatrix\n  1.3628977449977859\n"
    "  0.40872923458654481 1.3863898117386491\n Begin Matrices;\n  S SY 2 2 Free\n End Matrices;\n"
    " Start 1 S 1 1 S 2 2\n Covariance S /\n Interval S 2 1\n Interval @90 S 2 1\nEnd\n";

const Case kCases[] = {
    // F(v) = (N - 1)(ln v + s/v - ln s - 1), N = 101, s = 2; roots of F = 3.841458820694124
    // and of F = 2.705543454095404 by bisection (closed form).
    {"variance", kVariance,
     {{"V   1   1   1", 95.0, 1.5344947816719303, 2.6744575169940914},
      {"V   1   1   1", 90.0, 1.5987295199409224, 2.5475795791706215}}},
    // likcis_refs.txt, "covariance x1 x2".
    {"covariance", kCovariance,
     {{"S   1   2   1", 95.0, 0.2541669020, 0.5830813727}, {"S   1   2   1", 90.0, 0.2782258253, 0.5531727252}}},
    // likcis_refs.txt, "loading x1".."loading x9".
    {"cfa", cfa_script(),
     {{"L   1   1   1", 95.0, 0.7388773583, 1.0688507390}, {"L   1   2   1", 95.0, 0.3410953575, 0.6597207571},
      {"L   1   3   1", 95.0, 0.5068629803, 0.8129451594}, {"L   1   4   2", 95.0, 0.8838181814, 1.1078111104},
      {"L   1   5   2", 95.0, 0.9847653346, 1.2320779927}, {"L   1   6   2", 95.0, 0.8161193555, 1.0285228597},
      {"L   1   7   3", 95.0, 0.4633294605, 0.7642882124}, {"L   1   8   3", 95.0, 0.5740677460, 0.8772082907},
      {"L   1   9   3", 95.0, 0.5256754725, 0.8339663433}, {"L   1   1   1", 90.0, 0.7648935084, 1.0411453264},
      {"L   1   2   1", 90.0, 0.3663294396, 0.6335076539}, {"L   1   3   1", 90.0, 0.5307994043, 0.7874338755},
      {"L   1   4   2", 90.0, 0.9006278026, 1.0883514589}, {"L   1   5   2", 90.0, 1.0033137812, 1.2105777668},
      {"L   1   6   2", 90.0, 0.8320739292, 1.0100839897}, {"L   1   7   3", 90.0, 0.4905444517, 0.7412000140},
      {"L   1   8   3", 90.0, 0.6008874378, 0.8540546330}, {"L   1   9   3", 90.0, 0.5483287955, 0.8064387053}}},
};

class LikcisJobTest : public JobTest, public ::testing::WithParamInterface<Case> {
 protected:
  // Reads, prepares and runs the script's job, as the job loop does.
  std::string run_script(const std::string& text) { return run_jobs(text); }
};

// The interval rows of a report, in order: (label, pct, lower, upper).
std::vector<Row> interval_rows(const std::string& report) {
  std::vector<Row> out;
  std::istringstream in(report);
  std::string line;
  bool on = false;
  while (std::getline(in, line)) {
    if (line.find("Matrix Element Int.") != std::string::npos) on = true;
    if (!on || line.size() < 70 || line[0] != ' ' || line[1] != ' ') continue;
    Row r;
    r.label = line.substr(2, 13);
    std::istringstream f(line.substr(16));
    f >> r.pct >> r.est >> r.lower >> r.upper;
    if (!f) continue;
    r.e_form = line.find('E') != std::string::npos;
    int* codes[] = {&r.lfail, &r.lcount, &r.ufail, &r.ucount};
    for (int* c : codes) {
      std::string w;
      f >> w;
      *c = w == "*" ? -1 : std::atoi(w.c_str());
    }
    out.push_back(r);
  }
  return out;
}

TEST_P(LikcisJobTest, PrintedLimitsLieWithinOneThousandthOfTheProfileRoots) {
  const Case& c = GetParam();
  const std::vector<Row> got = interval_rows(run_script(c.script));
  ASSERT_EQ(got.size(), c.rows.size());
  for (std::size_t k = 0; k < got.size(); ++k) {
    const Row& want = c.rows[k];
    EXPECT_EQ(got[k].label, want.label);
    EXPECT_EQ(got[k].pct, want.pct);
    EXPECT_NEAR(got[k].lower, want.lower, 1e-3 * std::abs(want.lower)) << want.label << " " << want.pct;
    EXPECT_NEAR(got[k].upper, want.upper, 1e-3 * std::abs(want.upper)) << want.label << " " << want.pct;
  }
}

// The interval runs are held to 500 major iterations at least: an IT below
// 500 (or none) is raised, a larger one stands.
TEST_F(LikcisJobTest, IntervalRunsUseAtLeastFiveHundredMajorIterations) {
  struct Limit {
    const char* options;
    int itmax;
  } limits[] = {{" Options\n", 500}, {" Options IT=100\n", 500}, {" Options IT=600\n", 600}};
  for (const auto& l : limits) {
    std::string s = kVariance;
    s.insert(s.rfind("End"), l.options);
    const std::vector<Row> got = interval_rows(run_script(s));
    EXPECT_EQ(got.size(), 2u) << l.options;
    EXPECT_EQ(optim::NPRUN.itmax, l.itmax) << l.options;
    qv::testing_support::reset_every_area();
  }
}

// Limits whose search cannot reach the criterion, or wanders past the root
// where the profile flattens: each is checked against the profile and
// polished to its root, or reported failed with code 8.
//
// One-factor FIML models of three variables (tests/fit/likcis/, values
// missing; residual variances without bounds) with an interval on the first
// loading.  Above the estimate the profile rises towards an asymptote (the
// model of L11 -> infinity): 4.28 above the minimum for data a, 4.00 for b,
// 3.04 for c.  The search's penalty objective is then unbounded below
// beyond the root, and it wandered along the flat profile: upper limits
// 26.5518 (code 6), 31.9347 (code 6) and 25.8307 (code 4) where the profile
// roots are 2.6695 and 5.7359 and c has none.  For c the refits then went
// out to L11 near 100, where E11 = s11 - L11^2 reaches its default bound
// -10000: beyond it the fit rises steeply, but only because the program's
// box holds E11 (the fit itself warns that such an estimate is wrong), so
// the limit was printed there, 99.6488 with code 6; now a rise reached only
// with another parameter on a default bound is no crossing, and the limit
// fails with code 8.  References:
// tests/fit/refs/likcis_fiml_refs.R (lavaan's profile by uniroot, checked
// by our own likelihood minimised from four starts; likcis_fiml_refs.txt).
//
// A variance bounded above its lower limit: F(v) = (N - 1)(ln v + s/v -
// ln s - 1) rises only to 0.575 at the bound 1.8 (closed form), so the lower
// limit is not reached and is printed at the bound with code 8 (before: code
// 1, "it probably was OK"); the upper limit is the closed form's.
TEST_F(LikcisJobTest, LimitsAreProfileRootsOrReportedFailed) {
  constexpr double kNone = std::numeric_limits<double>::quiet_NaN();
  struct Flat {
    const char* name;
    std::string script;
    double lower, upper;  // kNone: no limit, failed with code 8
  };
  auto fiml = [](const char* file, int n) {
    std::ifstream in(std::string(QV_FAMILIES_DIR) + "/../likcis/" + file);
    std::stringstream data;
    data << in.rdbuf();
    return "One factor, three measures, values missing\n Data NGroups=1 NInputvars=3 NObservations=" +
           std::to_string(n) + "\n Rectangular\n" + data.str() +
           " End Rectangular\n Begin Matrices;\n  L FU 3 1 Free\n  E DI 3 3 Free\n  M FU 1 3 Free\n"
           " End Matrices;\n Start 0.5 L 1 1 TO L 3 1\n Start 0.5 E 1 1 TO E 3 3\n Covariance L*L' + E /\n"
           " Means M /\n Interval @95 L 1 1\nEnd\n";
  };
  std::string bounded = kVariance;
  bounded.replace(bounded.find(" Covariance"), 0, " Bound 1.8 10 V 1 1\n");
  bounded.replace(bounded.find(" Interval @90 V 1 1\n"), 20, "");
  bounded.replace(bounded.find("Start 1.5"), 9, "Start 1.9");
  const Flat cases[] = {
      {"a", fiml("fiml_flat_a.dat", 134), 0.44460173, 2.66946359},
      {"b", fiml("fiml_flat_b.dat", 135), 0.65258269, 5.73592182},
      {"c", fiml("fiml_flat_c.dat", 134), 0.59858527, kNone},
      {"bounded variance", bounded, kNone, 2.6744575169940914},
  };
  for (const Flat& c : cases) {
    // The raw-data likelihood takes the program's start-up constants.
    qv::testing_support::set_startup_constants();
    const std::string report = run_script(c.script);
    const std::vector<Row> got = interval_rows(report);
    ASSERT_EQ(got.size(), 1u) << c.name << report;
    const Row& r = got[0];
    if (std::isnan(c.lower)) {
      EXPECT_EQ(r.lfail, 8) << c.name;
      EXPECT_EQ(r.lower, 1.8) << c.name;  // the bound
    } else {
      EXPECT_NEAR(r.lower, c.lower, 1e-3 * std::abs(c.lower)) << c.name;
      EXPECT_NE(r.lfail, 8) << c.name;
    }
    if (std::isnan(c.upper)) {
      EXPECT_EQ(r.ufail, 8) << c.name;
    } else {
      EXPECT_NEAR(r.upper, c.upper, 1e-3 * std::abs(c.upper)) << c.name;
      EXPECT_NE(r.ufail, 8) << c.name;
    }
    qv::testing_support::reset_every_area();
  }
}

// The data files of tests/fit/likcis/, line by line.
std::vector<std::string> data_lines(const std::string& file) {
  std::ifstream in(std::string(QV_FAMILIES_DIR) + "/../likcis/" + file);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);)
    if (line.find_first_not_of(" \t\r") != std::string::npos) lines.push_back(line);
  return lines;
}

// The values of v.dat times 10^k, written with their 8 - k decimals (the
// same decimal numbers).
std::string v_times(int k) {
  std::string out;
  char buf[64];
  for (const std::string& line : data_lines("v.dat")) {
    std::snprintf(buf, sizeof buf, "%.*f\n", 8 - k, std::stod(line) * std::pow(10.0, k));
    out += buf;
  }
  return out;
}

std::string file_text(const std::string& file) {
  std::string out;
  for (const std::string& line : data_lines(file)) out += line + "\n";
  return out;
}

// One variable's raw data, mean M and variance V (or S + X X' with X
// bounded: flat) free, with the lines of bounds and intervals given.
std::string univariate(const std::string& data, const std::string& lines, bool flat = false) {
  const std::size_t n = static_cast<std::size_t>(std::count(data.begin(), data.end(), '\n'));
  return "One variable\n Data NGroups=1 NInputvars=1 NObservations=" + std::to_string(n) + "\n Rectangular\n" +
         data + " End Rectangular\n Begin Matrices;\n  M FU 1 1 Free\n  V SY 1 1 Free\n" +
         (flat ? "  X FU 1 1 Free\n" : "") + " End Matrices;\n" + lines +
         (flat ? " Covariance V + X*X' /\n" : " Covariance V /\n") + " Means M /\n" + "End\n";
}

// The regression of price on size (houses_usd.dat in dollars, houses_h.dat
// the same prices in hundreds of dollars), with intervals on the intercept
// B, the slope C and the residual variance V, its starts and bounds in the
// price's units.  The data are read from their file: written in the script
// they take the fit many times longer.
std::string regression(bool hundreds) {
  return "Prices on size, intervals\n Data NGroups=1 NInputvars=2 NObservations=500\n Labels price size\n"
         " Rectangular File=" +
         std::string(QV_FAMILIES_DIR) + "/../likcis/" + (hundreds ? "houses_h.dat" : "houses_usd.dat") +
         "\n Definition size ;\n Begin Matrices;\n  B FU 1 1 Free\n  C FU 1 1 Free\n  D FU 1 1\n"
         "  V SY 1 1 Free\n End Matrices;\n Specification D size\n" +
         (hundreds ? " Start 1000 B 1 1\n Start 1 C 1 1\n Start 2E5 V 1 1\n Bound -1E5 1E5 B 1 1\n"
                     " Bound 0 1E7 V 1 1\n"
                   : " Start 100000 B 1 1\n Start 100 C 1 1\n Start 2E9 V 1 1\n Bound -1E7 1E7 B 1 1\n"
                     " Bound 0 1E11 V 1 1\n") +
         " Covariance V /\n Means B + C*D /\n Interval B 1 1 C 1 1 V 1 1\nEnd\n";
}

// A limit expected: the profile's root (code 0), or, where the profile does
// not reach the criterion on that side, code 8 at the point given (a bound).
struct Lim {
  double x;
  int code;
};
struct Want {
  std::string label;
  Lim lower, upper;
};
struct LimitCase {
  std::string name;
  std::string script;
  std::vector<Want> rows;
};

// A printed limit (4 decimals) is the reference to its printed decimals, or
// to 1e-9 of its size where it has more than 9 significant digits.
double printed_tolerance(double ref) { return 6e-5 + 1e-9 * std::abs(ref); }

void expect_limits(const LimitCase& c, const std::string& report) {
  const std::vector<Row> got = interval_rows(report);
  ASSERT_EQ(got.size(), c.rows.size()) << c.name << report;
  for (std::size_t k = 0; k < got.size(); ++k) {
    const Want& w = c.rows[k];
    const Row& r = got[k];
    EXPECT_EQ(r.label, w.label) << c.name;
    EXPECT_NEAR(r.lower, w.lower.x, printed_tolerance(w.lower.x)) << c.name << " " << w.label << " lower";
    EXPECT_EQ(r.lfail, w.lower.code) << c.name << " " << w.label << " lower";
    EXPECT_NEAR(r.upper, w.upper.x, printed_tolerance(w.upper.x)) << c.name << " " << w.label << " upper";
    EXPECT_EQ(r.ufail, w.upper.code) << c.name << " " << w.label << " upper";
  }
}

// Units: v.dat times 10^k, mean and variance free, the variance's and then
// the mean's limits (likcis_limits_refs.txt, "v x 10^k").
LimitCase units_case(int k) {
  static const double var_lims[5][2] = {
      {1.53642509589633, 2.67041791681519}, {153.642509589633, 267.041791681519},
      {15364.2509589633, 26704.1791681519}, {1536425.09589633, 2670417.91681519},
      {153642509.589633, 267041791.681519}};
  static const double mean_lims[5][2] = {
      {-0.278448578639459, 0.278448579629558}, {-2.78448578639459, 2.78448579629558},
      {-27.8448578639459, 27.8448579629558},   {-278.448578639459, 278.448579629558},
      {-2784.48578639459, 2784.48579629558}};
  const double f = std::pow(10.0, k);
  char lines[256];
  std::snprintf(lines, sizeof lines,
                " Start %.6g V 1 1\n Bound %.6g %.6g V 1 1\n Bound %.6g %.6g M 1 1\n Interval V 1 1 M 1 1\n",
                1.9 * f * f, -1e4 * f * f, 1e4 * f * f, -1e4 * f, 1e4 * f);
  const auto i = static_cast<std::size_t>(k);
  return {"variance and mean, data times 10^" + std::to_string(k), univariate(v_times(k), lines),
          {{"V   1   1   1", {var_lims[i][0], 0}, {var_lims[i][1], 0}},
           {"M   1   1   1", {mean_lims[i][0], 0}, {mean_lims[i][1], 0}}}};
}

// Every limit is the profile's root to the printed decimals with code 0, or
// fails with code 8 where the profile does not reach the criterion on its
// side; each limit starts from the fit's optimum, so the order of the
// requests changes nothing.  References: tests/fit/refs/likcis_limits_refs.R
// (closed-form profiles of raw-data ML, roots by uniroot; its output
// likcis_limits_refs.txt), and the closed form of the saturated variance of
// kVariance (F(v) = 100 (ln(v/2) + 2/v - 1)).  Before: the regression's
// intercept in hundreds 217.0652 (code 0) where the root is 215.2647; the
// bounded variance's lower limit 1.8000 with code 0; the flat profile's 0
// and 2 with code 0; 0.0975 with code 0 where the root is 0.092710; the
// upper limit of S equal to its estimate with code 99 where it is 0.24343;
// V's upper limit 20020.1573 with code 8 and M's limits +-27.5806 (code 0)
// after it, right in the other order; @50 the estimate as upper limit, @5
// 10000.0000.
TEST_F(LikcisJobTest, EveryLimitIsTheProfileRootToThePrintedDecimalsOrFailsWithCodeEight) {
  const std::string V = "V   1   1   1", M = "M   1   1   1";
  std::vector<LimitCase> cases = {
      {"regression in hundreds of dollars", regression(true),
       {{"B   1   1   1", {215.264734023426, 0}, {623.016203960315, 0}},
        {"C   1   1   1", {1.07225597281547, 0}, {1.29312353214838, 0}},
        {V, {257561.553924822, 0}, {330062.681674571, 0}}}},
      // The profile has risen only 0.581 at the bound 1.8.
      {"variance bounded above its lower limit",
       univariate(file_text("v.dat"), " Start 1.9 V 1 1\n Bound 1.8 10 V 1 1\n Interval V 1 1\n"),
       {{V, {1.8, 8}, {2.67041791681519, 0}}}},
      // X is not identified (V takes up any change): the profile is flat.
      {"flat profile",
       univariate(file_text("flat_0002.dat"),
                  " Start 4.3870 M 1 1\n Start 0.1410 V 1 1\n Start 0.3755 X 1 1\n Bound 0 2 X 1 1\n"
                  " Interval @90 X 1 1\n",
                  true),
       {{"X   1   1   1", {0.0, 8}, {2.0, 8}}}},
      {"variance bounded on both sides near its limits",
       univariate(file_text("uni_0225.dat"),
                  " Start -3.1507 M 1 1\n Start 0.1300 V 1 1\n Bound 0.090855352 0.13019395 V 1 1\n"
                  " Interval @90 V 1 1\n"),
       {{V, {0.0927095431475717, 0}, {0.127641125546729, 0}}}},
      // M's profile has risen only 0.728 at its bound -3.0304914.
      {"mean bounded just above its estimate",
       univariate(file_text("uni_0040.dat"),
                  " Start -3.0141 M 1 1\n Start 0.2217 V 1 1\n Bound -10000 10000 V 1 1\n"
                  " Bound -10000 -3.0304914 M 1 1\n Interval @99 V 1 1 M 1 1\n"),
       {{V, {0.143545213229557, 0}, {0.243430522040799, 0}}, {M, {-3.13787355055529, 0}, {-3.0304914, 8}}}},
      {"mean after variance, data times 100",
       univariate(v_times(2), " Start 19000 V 1 1\n Bound -1e+08 1e+08 V 1 1\n Bound -1e+06 1e+06 M 1 1\n"
                              " Interval M 1 1 V 1 1\n"),
       {{M, {-27.8448578639459, 0}, {27.8448579629558, 0}}, {V, {15364.2509589633, 0}, {26704.1791681519, 0}}}},
  };
  // The saturated variance at 50 and 5 per cent (closed form, bisection).
  std::string sat = kVariance;
  sat.replace(sat.find(" Interval V 1 1\n Interval @90 V 1 1\n"), 36, " Interval @50 V 1 1\n Interval @5 V 1 1\n");
  cases.push_back({"saturated variance at 50 and 5 per cent", sat,
                   {{"V   1   1   1", {1.82075741462831, 0}, {2.20356236445798, 0}},
                    {"V   1   1   1", {1.9823682003168, 0}, {2.01784151803136, 0}}}});
  for (int k = 0; k <= 2; ++k) cases.push_back(units_case(k));
  for (const LimitCase& c : cases) {
    qv::testing_support::set_startup_constants();
    expect_limits(c, run_script(c.script));
    qv::testing_support::reset_every_area();
  }
}

// The same in large units.  Before: the refits held the element near each
// value by a penalty whose weight, in such units, moved the fit by less
// than its precision, so they landed up to 1 from the value aimed at and
// never narrowed the bracket: the intercept in dollars ended with code 6
// (its figure right).  A parameter is now held exactly at the value.
TEST_F(LikcisJobTest, EveryLimitIsTheProfileRootInLargeUnitsToo) {
  std::vector<LimitCase> cases = {
      {"regression in dollars", regression(false),
       {{"B   1   1   1", {21526.4734023431, 0}, {62301.620396032, 0}},
        {"C   1   1   1", {107.225597281547, 0}, {129.312353214838, 0}},
        {"V   1   1   1", {2575615539.24823, 0}, {3300626816.74571, 0}}}},
  };
  for (int k = 3; k <= 4; ++k) cases.push_back(units_case(k));
  for (const LimitCase& c : cases) {
    qv::testing_support::set_startup_constants();
    expect_limits(c, run_script(c.script));
    qv::testing_support::reset_every_area();
  }
}

// The univariate ACE twin model of examples/ace_twins.qv (MZ and DZ
// covariance matrices, paths X, Y, Z; C = Y Y' computed), with an interval
// on C, with the DZ covariance given and the matrices' values times f.
std::string ace(const char* dz_cov, double f) {
  auto cov = [f](double a, double b, double c) {
    char buf[128];
    std::snprintf(buf, sizeof buf, "  %.10g\n  %.10g %.10g\n", a * f, b * f, c * f);
    return std::string(buf);
  };
  char start[64];
  std::snprintf(start, sizeof start, " Start %.6g X 1 1 Y 1 1 Z 1 1\n", 0.6 * std::sqrt(f));
  return "MZ twins\n Data NGroups=2 NInputvars=2 NObservations=120\n CMatrix\n" + cov(1.10, 0.68, 1.05) +
         " Begin Matrices;\n  X LO 1 1 Free\n  Y LO 1 1 Free\n  Z LO 1 1 Free\n  H FU 1 1\n End Matrices;\n"
         " Matrix H 0.5\n" + start +
         " Begin Algebra;\n  A = X*X' ;\n  C = Y*Y' ;\n  E = Z*Z' ;\n End Algebra;\n"
         " Covariance A+C+E | A+C _\n            A+C   | A+C+E /\n Interval C 1 1\nEnd\n"
         "DZ twins\n Data NInputvars=2 NObservations=110\n CMatrix\n" +
         cov(1.02, std::atof(dz_cov), 1.12) +
         " Matrices = Group 1\n Covariance A+C+E   | H@A+C _\n            H@A+C   | A+C+E /\nEnd\n";
}

// An ACE model's C = Y Y' cannot fall below 0, its edge: where the profile
// at 0 stays below the criterion there is no lower limit, code 8 at 0 (the
// example's data: C = 0.1255, the profile has risen only 0.484 at 0; with a
// DZ covariance of 0.25 the estimate itself lies at 0), while the upper
// limit is the profile's root.  The element is computed, so the refits hold
// it by a penalty.  Before, on the data times 10^4: the refits went out by
// doublings of a tenth of the estimate, four at most, and stopped short of
// the root at 4560.39 (upper limit 3276.1854, code 8); and the penalty's
// refits landed up to 0.05 from their values, so the bracket never narrowed
// (code 6).  References: tests/fit/refs/likcis_ace_refs.R (the profile of
// C minimised by optim and nlminb from several starts, uniroot; output
// likcis_ace_refs.txt).
TEST_F(LikcisJobTest, AnAceComponentAtItsEdgeHasNoLowerLimitButItsProfileRootAbove) {
  const std::string C = "C   1   1   1";
  const LimitCase cases[] = {
      {"example", ace("0.40", 1.0), {{C, {0.0, 8}, {0.456039116899, 0}}}},
      {"estimate at the edge", ace("0.25", 1.0), {{C, {0.0, 8}, {0.222857577656, 0}}}},
      {"example, data times 10^4", ace("0.40", 1e4), {{C, {0.0, 8}, {4560.391168990507, 0}}}},
  };
  for (const LimitCase& c : cases) {
    qv::testing_support::set_startup_constants();
    expect_limits(c, run_script(c.script));
    qv::testing_support::reset_every_area();
  }
}

// The figures of a row whose text is in E form are checked to their five
// significant digits (a figure of 1 or more is printed in F form there too).
double row_tolerance(double ref, bool e_form) {
  return e_form && std::abs(ref) < 1.0 ? 6e-5 * std::abs(ref) : printed_tolerance(ref);
}

// A data file's records with one column's values times f (every column's
// when column < 0), written with 10 significant digits.
std::string scaled_lines(const std::string& file, double f, int column, int columns) {
  std::string out;
  char buf[96];
  for (const std::string& line : data_lines(file)) {
    std::istringstream in(line);
    std::vector<double> v(static_cast<std::size_t>(columns));
    for (double& x : v) in >> x;
    for (int c = 0; c < columns; ++c)
      if (column < 0 || c == column) v[static_cast<std::size_t>(c)] *= f;
    std::string rec;
    for (const double x : v) {
      std::snprintf(buf, sizeof buf, " %.10g", x);
      rec += buf;
    }
    out += rec + "\n";
  }
  return out;
}

// The limits of a row expected: the estimate and the profile's roots, each
// with code 0.
struct Small {
  std::string label;
  double est, lower, upper;
};

void expect_small(const std::string& name, const std::string& report, const std::vector<Small>& want) {
  const std::vector<Row> got = interval_rows(report);
  ASSERT_EQ(got.size(), want.size()) << name << report;
  for (std::size_t k = 0; k < got.size(); ++k) {
    const Small& w = want[k];
    const Row& p = got[k];
    const std::string at = name + " " + w.label;
    EXPECT_EQ(p.label, w.label) << at;
    // The figures keep their digits: none printed as 0.0000.
    // The estimate is the main fit's: a variance in large units is known to
    // about 1e-7 of itself (V times 1e12: 2.3e-8 from the closed form).
    EXPECT_NEAR(p.est, w.est, std::max(row_tolerance(w.est, p.e_form), 1e-7 * std::abs(w.est)))
        << at << " estimate";
    EXPECT_NEAR(p.lower, w.lower, row_tolerance(w.lower, p.e_form)) << at << " lower";
    EXPECT_NEAR(p.upper, w.upper, row_tolerance(w.upper, p.e_form)) << at << " upper";
    EXPECT_EQ(p.lfail, 0) << at << " lower";
    EXPECT_EQ(p.ufail, 0) << at << " upper";
  }
}

// Limits in small units, and the same data in other units: each limit is
// the profile's root with code 0, its figures printed with their digits.
// A variable's mean and variance (uni_2007.dat, about 7e-4 and 1.3e-6) at
// 90 per cent, and a regression's intercept, slope and residual variance
// (reg_2012.dat, about 1e-2, 1e-3 and 4e-5) at 99 per cent, the data (y)
// times 1, 1e-4, 1e3 and 1e6, starts and bounds in the data's units.
// Before: M's lower limit -0.0667 with code 0, where the profile has risen
// 1104.8 (the refit near the estimate was taken for the root, its slope
// measured from the search's point, which is not on the profile, and the
// tolerance 1e-6 was larger than the interval); V's upper limit 0.0007 with
// code 0 (6.503e-05), and its lower one failed (code 8) at the estimate after
// refits at negative variances, where the model has no value (the first step
// was 0.1 whatever the estimate's size); the table printed 0.0000 for the
// estimates and limits below 0.001.  References: closed-form profiles of
// raw-data ML, tests/fit/refs/likcis_small_refs.R (likcis_small_refs.txt).
TEST_F(LikcisJobTest, LimitsInSmallUnitsAreTheProfileRootsWithTheirDigits) {
  struct Units {
    double f;
    Small M, S, B, C, V;
  };
  const std::string Ml = "M   1   1   1", Sl = "S   1   1   1", Bl = "B   1   1   1", Cl = "C   1   1   1",
                    Vl = "V   1   1   1";
  // likcis_small_refs.txt at f = 1; the limits scale as f (means,
  // coefficients) and f^2 (variances).
  const Small M{Ml, 0.000727665441176, 0.000563076235839, 0.000892254646514};
  const Small S{Sl, 1.34821783403e-06, 1.11152435249e-06, 1.65716617123e-06};
  const Small B{Bl, 0.00981979169199, 0.00764013261497, 0.011999450769};
  const Small C{Cl, 0.00106199509388, -0.000928226094444, 0.00305221628221};
  const Small V{Vl, 3.84829835184e-05, 2.46208481788e-05, 6.5029422631e-05};
  auto times = [](Small s, double f) {
    s.est *= f;
    s.lower *= f;
    s.upper *= f;
    return s;
  };
  for (const double f : {1.0, 1e-4, 1e3, 1e6}) {
    const double f2 = f * f;
    char lines[512];
    std::snprintf(lines, sizeof lines,
                  " Start %.6g M 1 1\n Start %.6g S 1 1\n Bound %.6g %.6g S 1 1\n Covariance S /\n Means M /\n"
                  " Interval @90 M 1 1 S 1 1\n",
                  7e-4 * f, 1.3e-6 * f2, -0.01 * f2, 0.01 * f2);
    const std::string uni = "uni\n Data NGroups=1 NInputvars=1 NObservations=136\n Rectangular\n" +
                            scaled_lines("uni_2007.dat", f, 0, 1) +
                            " End Rectangular\n Begin Matrices;\n  M FU 1 1 Free\n  S SY 1 1 Free\n End Matrices;\n" +
                            lines + "End\n";
    char name[64];
    std::snprintf(name, sizeof name, "uni, data times %g", f);
    qv::testing_support::set_startup_constants();
    expect_small(name, run_script(uni), {times(M, f), times(S, f2)});
    qv::testing_support::reset_every_area();

    std::snprintf(lines, sizeof lines,
                  " Specification D x\n Start %.6g B 1 1\n Start %.6g V 1 1\n Bound %.6g %.6g B 1 1\n"
                  " Bound %.6g %.6g C 1 1\n Bound %.6g %.6g V 1 1\n Covariance V /\n Means B + C*D /\n"
                  " Interval @99 V 1 1 B 1 1 C 1 1\n",
                  0.01 * f, 4e-5 * f2, -100 * f, 100 * f, -100 * f, 100 * f, -f2, f2);
    const std::string reg = "reg\n Data NGroups=1 NInputvars=2 NObservations=57\n Labels y x\n Rectangular\n" +
                            scaled_lines("reg_2012.dat", f, 0, 2) +
                            " End Rectangular\n Definition x ;\n Begin Matrices;\n  B FU 1 1 Free\n  C FU 1 1 Free\n"
                            "  D FU 1 1\n  V SY 1 1 Free\n End Matrices;\n" +
                            lines + "End\n";
    std::snprintf(name, sizeof name, "reg, data times %g", f);
    qv::testing_support::set_startup_constants();
    expect_small(name, run_script(reg), {times(V, f2), times(B, f), times(C, f)});
    qv::testing_support::reset_every_area();
  }
}

// A limit is joined to the estimate.  The loadings of a one-factor model
// may all change sign without changing the fit, so the lower search of A11
// reached the mirror of its upper limit: -1.0098 with code 0, the interval
// printed containing 0, where the profile has risen 16.1 (criterion 0.0158
// at 10 per cent).  The profile is now measured between the estimate and a
// limit, and where it reaches the criterion there the limit is sought again
// on the estimate's side.  The covariance matrix times 1, 1e-4, 1e3 and 1e6
// (the loading times sqrt(f); at 1e-6 the row is printed in E form).
// Reference: tests/fit/refs/likcis_small_refs.R (A11's profile by optim and
// nlminb, roots by uniroot; likcis_small_refs.txt).
TEST_F(LikcisJobTest, ALimitIsJoinedToTheEstimateNotAMirrorSolution) {
  const double est = 0.979795897113, lower = 0.949968193402, upper = 1.00982149561;
  for (const double f : {1.0, 1e-4, 1e3, 1e6, 1e-6}) {
    const double r = std::sqrt(f);
    char text[1024];
    std::snprintf(text, sizeof text,
                  "One factor with an interval\n Data NGroups=1 NInputvars=3 NObservations=50\n CMatrix\n"
                  " %.10g\n %.10g %.10g\n %.10g %.10g %.10g\n Begin Matrices;\n  A FU 3 1 Free\n  E DI 3 3 Free\n"
                  " End Matrices;\n Start %.6g A 1 1 A 2 1 A 3 1\n Start %.6g E 1 1 E 2 2 E 3 3\n"
                  " Bound %.6g %.6g A 1 1 A 2 1 A 3 1\n Bound %.6g %.6g E 1 1 E 2 2 E 3 3\n"
                  " Covariance A*A' + E /\n Interval @10 A 1 1\nEnd\n",
                  2 * f, .8 * f, 1.5 * f, .6 * f, .5 * f, 1 * f, .8 * r, .5 * f, -100 * r, 100 * r, 1e-6 * f, 100 * f);
    char name[64];
    std::snprintf(name, sizeof name, "covariances times %g", f);
    expect_small(name, run_script(text), {{"A   1   1   1", est * r, lower * r, upper * r}});
    qv::testing_support::reset_every_area();
  }
}

// A one-factor model of four concentrations in mol/L (values about 1e-4,
// variances about 1e-9), fitted with Bound lines of the data's size, and
// the same data times 1e-4, 1e3 and 1e6: the interval table printed 0.0000
// for L11's estimate (2.3136E-05 in the estimates) and its limits; now its
// figures are printed in E form as the estimates are, and each limit is the
// profile's root with code 0.  Reference: tests/fit/refs/likcis_conc_refs.R
// (the profile of -2 ln L minimised by nlminb and optim, roots by uniroot;
// likcis_conc_refs.txt); the limits scale as f and f^2.
TEST_F(LikcisJobTest, AFactorModelInMolesPerLitrePrintsItsLimitsWithTheirDigits) {
  const Small L{"L   1   1   1", 2.31361032226e-05, 2.00258727957e-05, 2.64312130254e-05};
  const Small E{"E   1   1   1", 3.9161548184e-10, 3.10571682612e-10, 4.86970105035e-10};
  for (const double f : {1.0, 1e-4, 1e3, 1e6}) {
    const double f2 = f * f;
    char lines[512];
    std::snprintf(lines, sizeof lines,
                  " Start %.6g L 1 1 TO L 4 1\n Start %.6g E 1 1 TO E 4 4\n Start OBSMEAN M\n"
                  " Bound %.6g %.6g L 1 1 TO L 4 1\n Bound %.6g %.6g E 1 1 TO E 4 4\n"
                  " Bound %.6g %.6g M 1 1 TO M 1 4\n",
                  2.5e-5 * f, 5e-10 * f2, 1e-6 * f, 1e-4 * f, 1e-11 * f2, 1e-8 * f2, 1e-5 * f, 1e-3 * f);
    const std::string script =
        "One factor, four concentrations in mol/L\n Data NGroups=1 NInputvars=4 NObservations=300\n"
        " Labels c1 c2 c3 c4\n Rectangular\n" +
        scaled_lines("conc.dat", f, -1, 4) +
        " End Rectangular\n Begin Matrices;\n  L FU 4 1 Free\n  E DI 4 4 Free\n  M FU 1 4 Free\n End Matrices;\n" +
        lines + " Covariance L*L' + E /\n Means M /\n Interval L 1 1 E 1 1\nEnd\n";
    char name[64];
    std::snprintf(name, sizeof name, "concentrations times %g", f);
    qv::testing_support::set_startup_constants();
    expect_small(name, run_script(script),
                 {{L.label, L.est * f, L.lower * f, L.upper * f}, {E.label, E.est * f2, E.lower * f2, E.upper * f2}});
    qv::testing_support::reset_every_area();
  }
}

INSTANTIATE_TEST_SUITE_P(Likcis, LikcisJobTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qv::fit
