// Ordinal record fits (fit code 14) of whole jobs run in-process through the
// job loop's steps, the value and the estimates read at full precision from
// the workspace after the job, against independent references: one variable
// in closed form, two and three variables maximised in R on a likelihood of
// mvtnorm box probabilities (tests/fit/refs/ordfit_refs.R, R 4.2 with
// r-cran-mvtnorm; its output, with the data as pattern counts, is
// ordfit_refs.txt).  The tolerances are those of the accuracy ruling: -2 ln L
// within 1e-3, estimates within 1e-3 relative.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "fit/fitdrv.hpp"
#include "fit/newtchk.hpp"
#include "fit/objcel.hpp"
#include "fit/ordfit.hpp"
#include "fit/recwalk.hpp"
#include "fit/bench/ord500_data.hpp"
#include "jobbase/tabnames.hpp"
#include "jobbase/areas.hpp"
#include "jobbase/workspace.hpp"
#include "jobctl/job_fixture.hpp"
#include "optim/options.hpp"

namespace qv::fit {
namespace {

using jobctl::testing_support::JobTest;
namespace gcol = jobbase::gcol;

struct Pattern {
  std::vector<int> cats;
  int n;
};

// One record per case, the patterns in the order given.
std::string records(const std::vector<Pattern>& pats) {
  std::string s;
  for (const auto& p : pats)
    for (int k = 0; k < p.n; ++k) {
      for (std::size_t j = 0; j < p.cats.size(); ++j) s += (j ? " " : "") + std::to_string(p.cats[j]);
      s += "\n";
    }
  return s;
}

// ordfit_refs.txt, "one variable".
const std::vector<Pattern> kOne = {{{0}, 131}, {{1}, 176}, {{2}, 93}};
// ordfit_refs.txt, "two variables".
const std::vector<Pattern> kTwo = {{{0, 0}, 95}, {{0, 1}, 42}, {{1, 0}, 69}, {{1, 1}, 76},
                                   {{1, 2}, 24}, {{2, 0}, 17}, {{2, 1}, 43}, {{2, 2}, 34}};
// ordfit_refs.txt, "three variables".
const std::vector<Pattern> kThree = {
    {{0, 0, 0}, 59}, {{0, 0, 1}, 15}, {{0, 0, 2}, 4},  {{0, 1, 0}, 24}, {{0, 1, 1}, 7},  {{0, 1, 2}, 3},
    {{0, 2, 1}, 3},  {{1, 0, 0}, 38}, {{1, 0, 1}, 25}, {{1, 0, 2}, 4},  {{1, 1, 0}, 41}, {{1, 1, 1}, 22},
    {{1, 1, 2}, 11}, {{1, 2, 0}, 9},  {{1, 2, 1}, 10}, {{1, 2, 2}, 7},  {{2, 0, 0}, 12}, {{2, 0, 1}, 7},
    {{2, 0, 2}, 4},  {{2, 1, 0}, 10}, {{2, 1, 1}, 19}, {{2, 1, 2}, 15}, {{2, 2, 0}, 14}, {{2, 2, 1}, 16},
    {{2, 2, 2}, 21}};

std::string one_script() {
  return "One ordinal variable\n Data NGroups=1 NInputvars=1 NObservations=400\n Ordinal\n" + records(kOne) +
         "End\n Begin Matrices;\n  I ID 1 1\n  T FU 2 1 Free\n End Matrices;\n Start -.2 T 1 1\n"
         " Start .5 T 2 1\n Covariance I /\n Thresholds T /\nEnd\n";
}
// The same with the thresholds of the one item in a row (1 x 2), which is
// read as written.
std::string one_row_script() {
  return "One ordinal variable, thresholds in a row\n Data NGroups=1 NInputvars=1 NObservations=400\n Ordinal\n" +
         records(kOne) +
         "End\n Begin Matrices;\n  I ID 1 1\n  T FU 1 2 Free\n End Matrices;\n Start -.2 T 1 1\n"
         " Start .5 T 1 2\n Covariance I /\n Thresholds T /\nEnd\n";
}
std::string two_script() {
  return "Two ordinal variables\n Data NGroups=1 NInputvars=2 NObservations=400\n Ordinal\n" + records(kTwo) +
         "End\n Begin Matrices;\n  R ST 2 2 Free\n  T FU 2 2 Free\n End Matrices;\n Start .4 R 2 1\n"
         " Start -.5 T 1 1 T 1 2\n Start .6 T 2 1 T 2 2\n Covariance R /\n Thresholds T /\nEnd\n";
}
std::string three_script(const std::vector<Pattern>& pats = kThree) {
  return "One factor, three ordinal items\n Data NGroups=1 NInputvars=3 NObservations=400\n Ordinal\n" +
         records(pats) +
         "End\n Begin Matrices;\n  F FU 3 1 Free\n  I ID 3 3\n  T FU 2 3 Free\n End Matrices;\n"
         " Start 1 F 1 1 - F 3 1\n Start -.6 T 1 1 T 1 2 T 1 3\n Start .8 T 2 1 T 2 2 T 2 3\n"
         " Covariance F*F' + I /\n Thresholds T /\nEnd\n";
}

struct Estimate {
  char letter;
  int index;  // storage order, from 1
  double value;
};
struct Case {
  const char* name;
  std::string script;
  double m2ll;
  std::vector<Estimate> estimates;
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

const Case kCases[] = {
    // Closed form: T = qnorm(131/400), qnorm(307/400); -2 sum n_k ln(n_k/400).
    {"one", one_script(), 852.7960670277, {{'T', 1, -0.446826965386}, {'T', 2, 0.730638482599}}},
    {"one_in_a_row", one_row_script(), 852.7960670277, {{'T', 1, -0.446826965386}, {'T', 2, 0.730638482599}}},
    // ordfit_refs.txt "two variables": r, then T in storage order (row by row).
    {"two",
     two_script(),
     1568.7921863297,
     {{'R', 1, 0.565793120372},
      {'T', 1, -0.407325299629},
      {'T', 2, -0.123874294788},
      {'T', 3, 0.723170748304},
      {'T', 4, 1.060887457120}}},
    // ordfit_refs.txt "three variables".
    {"three",
     three_script(),
     2363.3887742682,
     {{'F', 1, 1.298246846450},
      {'F', 2, 0.955724804022},
      {'F', 3, 0.676869659208},
      {'T', 1, -0.920983034749},
      {'T', 2, -0.287626005860},
      {'T', 3, 0.049540418853},
      {'T', 4, 0.879241081182},
      {'T', 5, 1.164622868988},
      {'T', 6, 1.138944010955}}},
};

class OrdfitJobTest : public JobTest {
 protected:
  // Reads, prepares and runs the script's job, as the job loop does.
  std::string run_script(const std::string& text) { return run_jobs(text); }
  // Each estimate within tol of its reference and printed (4 decimals) as it.
  static void expect_printed_as(std::span<const Estimate> ref, double tol) {
    for (const Estimate& e : ref) {
      const double v = val(e.letter, e.index);
      EXPECT_NEAR(v, e.value, tol) << e.letter << " " << e.index;
      EXPECT_EQ(std::round(v * 1e4), std::round(e.value * 1e4)) << e.letter << " " << e.index;
    }
  }
};

class OrdfitReference : public OrdfitJobTest, public ::testing::WithParamInterface<Case> {};

TEST_P(OrdfitReference, MinusTwoLogLikelihoodAndEstimatesMatchTheReference) {
  const Case& c = GetParam();
  run_script(c.script);
  EXPECT_NEAR(col(gcol::kFitValue), c.m2ll, 1e-3);
  for (const auto& e : c.estimates)
    EXPECT_NEAR(val(e.letter, e.index), e.value, 1e-3 * std::abs(e.value)) << e.letter << " " << e.index;
}

INSTANTIATE_TEST_SUITE_P(Ordinal, OrdfitReference, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The three items of kThree with free thresholds beside the matrices decl
// (their starts in starts) and the covariance formula cov.
std::string three_items(const std::string& title, const std::string& decl, const std::string& starts,
                        const std::string& cov) {
  return title + "\n Data NGroups=1 NInputvars=3 NObservations=400\n Ordinal\n" + records(kThree) +
         "End\n Begin Matrices;\n" + decl + "  T FU 2 3 Free\n End Matrices;\n" + starts +
         " Start -.6 T 1 1 T 1 2 T 1 3\n Start .8 T 2 1 T 2 2 T 2 3\n Covariance " + cov +
         " /\n Thresholds T /\nEnd\n";
}
// The three items with their own thresholds only: an identity matrix, so
// each box is the product of its members' own probabilities and nothing is
// integrated (a latent class model's classes).
std::string uncorrelated_three() { return three_items("Three uncorrelated ordinal items", "  I ID 3 3\n", "", "I"); }
// The three items with a free correlation matrix started at 0: at the start
// values nothing is integrated, at any other point it is.
std::string zero_start_three() {
  return three_items("Three ordinal items, correlations from 0", "  R ST 3 3 Free\n",
                     " Start 0 R 2 1 R 3 1 R 3 2\n", "R");
}
// Two correlated binary items and a definition value z that moves the
// thresholds: three values a record, two of them members.
std::string two_with_definition() {
  std::string data;
  const int cells[8][3] = {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 1, 0}, {0, 0, 1}, {0, 1, 1}, {1, 0, 1}, {1, 1, 1}};
  const int counts[8] = {14, 6, 5, 15, 8, 5, 7, 20};
  for (int c = 0; c < 8; ++c)
    for (int k = 0; k < counts[c]; ++k)
      data += std::to_string(cells[c][0]) + " " + std::to_string(cells[c][1]) + " " + std::to_string(cells[c][2]) + "\n";
  return "Two binary items, thresholds moved by z\n Data NGroups=1 NInputvars=3 NObservations=80\n"
         " Labels y1 y2 z\n Ordinal\n" +
         data +
         "End\n Definition z ;\n Begin Matrices;\n  R ST 2 2 Free\n  T FU 1 2 Free\n  B FU 1 1 Free\n"
         "  D FU 1 1\n  U UN 1 2\n End Matrices;\n Specification D z\n Start .3 R 2 1\n"
         " Covariance R /\n Thresholds T + B*D*U /\nEnd\n";
}

// The optimizer is told the objective's precision where records are
// integrated (three members or more, definition values not counted, two of
// them correlated at the start values or at a point where every parameter
// has moved): at its own default, near the rounding
// of a double, its differences across the steps of the adaptive integrals
// end the search with result code 6 (the one-factor model of
// tools/bench/ordgap500.qv).  Records of one or two members have their
// probabilities to rounding and keep the default; a precision the script
// gives (FU) is sent as given.  The fits still reach their references
// (above).
TEST_F(OrdfitJobTest, TheOptimizerIsToldThePrecisionOfIntegratedRecordsOnly) {
  std::string three_fu = three_script();
  three_fu.insert(three_fu.rfind("End\n"), " Options FU=1E-9\n");
  struct Case {
    const char* name;
    std::string script;
    double fprec;  // FITDRVC.FPREC
    double sent;   // the optimizer's option slot after the run
  };
  const Case cases[] = {
      {"one member", one_script(), 0.0, optim::kUnsetReal},
      {"two members", two_script(), 0.0, optim::kUnsetReal},
      {"three members", three_script(), kOrdFunctionPrecision, kOrdFunctionPrecision},
      {"three members, FU given", three_fu, kOrdFunctionPrecision, 1e-9},
      {"three members, uncorrelated", uncorrelated_three(), 0.0, optim::kUnsetReal},
      {"three members, correlations started at 0", zero_start_three(), kOrdFunctionPrecision,
       kOrdFunctionPrecision},
      {"two members and a definition value", two_with_definition(), 0.0, optim::kUnsetReal},
  };
  for (const Case& c : cases) {
    reset_all();
    const std::string out = run_script(c.script);
    EXPECT_EQ(FITDRVC.FPREC, c.fprec) << c.name;
    EXPECT_EQ(optim::NPOPTS.rnp(optim::slot::kFunctionPrecision), c.sent) << c.name;
    EXPECT_NE(FITDRVC.INFORM, 6) << c.name << out;
  }
}

// Boxes far in one item's tail and below the other's conditional mean, and
// one item's categories at 37 sd, with the model fixed: 31 records of two
// items (10 each of 0 0, 0 1, 0 2 and one of 1 1; correlation r, item 1
// cut at t, item 2 at -0.3 and 0.6), whose record 1 1 has the probability
// 2.1e-17 at t = 4 (-2 ln L came out 143.296) and 9.3e-22 at 4.5 (no
// value); records 0 0 1 above 37 and 0 1 2 with thresholds 37 and 37.5,
// whose highest category (4.6e-308) had no value.  References:
// tests/fit/refs/far_box_refs.R (integrate() in two orders, pmvnorm; the
// one-item tails in logarithms).
TEST_F(OrdfitJobTest, BoxesFarInATailHaveTheirLogarithms) {
  const std::string two = "0 0\n0 0\n0 0\n0 0\n0 0\n0 0\n0 0\n0 0\n0 0\n0 0\n"
                          "0 1\n0 1\n0 1\n0 1\n0 1\n0 1\n0 1\n0 1\n0 1\n0 1\n"
                          "0 2\n0 2\n0 2\n0 2\n0 2\n0 2\n0 2\n0 2\n0 2\n0 2\n1 1\n";
  const auto pair = [&](const char* r, const char* t) {
    return "Two items, a record far in the first's tail\n Data NGroups=1 NInputvars=2 NObservations=31\n Ordinal\n" +
           two + "End\n Begin Matrices;\n  R ST 2 2\n  T FU 2 2\n End Matrices;\n Matrix R " + r +
           "\n Matrix T " + t + " -0.3 9 0.6\n Covariance R /\n Thresholds T /\nEnd\n";
  };
  const auto one = [](const char* records, const char* rows, const char* t) {
    return std::string("One item far out\n Data NGroups=1 NInputvars=1 NObservations=3\n Ordinal\n") + records +
           "End\n Begin Matrices;\n  R ID 1 1\n  T FU " + rows + " 1\n End Matrices;\n Matrix T " + t +
           "\n Covariance R /\n Thresholds T /\nEnd\n";
  };
  const struct {
    const char* name;
    std::string script;
    double m2ll;
  } cases[] = {
      {"r 0.9, t 4", pair("0.9", "4"), 143.287586525},
      {"r 0.9, t 4.5", pair("0.9", "4.5"), 163.338070016},
      {"r 0.8, t 6.5", pair("0.8", "6.5"), 180.960631207},
      {"above 37", one("0\n0\n1\n", "1", "37"), 1378.061171154},
      {"37 to 37.5 and above", one("0\n1\n2\n", "2", "37 37.5"), 2793.399149805},
  };
  for (const auto& c : cases) {
    reset_all();
    const std::string out = run_script(c.script);
    EXPECT_NEAR(col(gcol::kFitValue), c.m2ll, 1e-8 * c.m2ll) << c.name << out;
    EXPECT_EQ(OBJCEL.FMODE, 0) << c.name;
  }
}

// The three-variable model with every parameter fixed at the reference
// estimates.
std::string fixed_three(const std::vector<Pattern>& pats) {
  return "One factor, fixed at the reference\n Data NGroups=1 NInputvars=3 NObservations=400\n Ordinal\n" +
         records(pats) +
         "End\n Begin Matrices;\n  F FU 3 1\n  I ID 3 3\n  T FU 2 3\n End Matrices;\n"
         " Matrix F 1.298246846450 0.955724804022 0.676869659208\n"
         " Matrix T -0.920983034749 -0.287626005860 0.049540418853 0.879241081182 1.164622868988"
         " 1.138944010955\n Covariance F*F' + I /\n Thresholds T /\nEnd\n";
}

// The patterns interleaved, so that few records repeat the one before.
std::vector<Pattern> interleaved() {
  std::vector<Pattern> out;
  std::vector<int> left;
  for (const auto& p : kThree) left.push_back(p.n);
  for (bool any = true; any;) {
    any = false;
    for (std::size_t k = 0; k < kThree.size(); ++k)
      if (left[k] > 0) {
        out.push_back({kThree[k].cats, 1});
        --left[k];
        any = true;
      }
  }
  return out;
}

// The group's value as a later evaluation of the fit (its area and pattern
// index kept).
double later_value() {
  OBJCEL.FFIRST = true;
  double f = 0.0;
  jobbase::MAINPR.IGRP = 1;
  ordinal_fit(jobbase::WORKSP.x(), jobbase::IWORKS.ix(), jobbase::MAINPR.NG, 1, f);
  return f;
}

// A kept integral serves a box whose arguments are those it was made with,
// to the bit, and only such a box.  The three-item model fixed at the
// reference: again at the same point every pattern's integral is served;
// item 1's first threshold moved, the patterns whose item 1 lies in
// category 0 or 1 (bounded by that threshold, 16 of the 25) are integrated
// and the other 9 served, and the value is the one integrating every
// pattern gives, to the last bit; the threshold put back, every integral is
// served again and the value is the first; a loading moved, every box
// changes; another point budget, every integral is made again.
TEST_F(OrdfitJobTest, KeptIntegralsServeOnlyBoxesWhoseArgumentsAreUnchanged) {
  run_script(fixed_three(kThree));
  const double at_reference = col(gcol::kFitValue);
  EXPECT_NEAR(at_reference, 2363.3887742682, 1e-3);
  struct Counts {
    long long made, served;
  };
  Counts before{};
  const auto mark = [&] { before = {ORDMEMO.MISSES, ORDMEMO.HITS}; };
  const auto made = [&] { return ORDMEMO.MISSES - before.made; };
  const auto served = [&] { return ORDMEMO.HITS - before.served; };

  mark();
  EXPECT_EQ(later_value(), at_reference);
  EXPECT_EQ(made(), 0);
  EXPECT_EQ(served(), 25);

  const double threshold = val('T', 1);
  val('T', 1) = threshold + 0.05;
  mark();
  const double moved = later_value();
  EXPECT_EQ(made(), 16);
  EXPECT_EQ(served(), 9);
  EXPECT_NE(moved, at_reference);
  ORDMEMO.ON = false;
  EXPECT_EQ(later_value(), moved);
  ORDMEMO.ON = true;

  val('T', 1) = threshold;
  mark();
  EXPECT_EQ(later_value(), at_reference);
  EXPECT_EQ(made(), 0);
  EXPECT_EQ(served(), 25);

  const double loading = val('F', 1);
  val('F', 1) = loading + 0.05;
  mark();
  const double loaded = later_value();
  EXPECT_EQ(made(), 25);
  EXPECT_EQ(served(), 0);
  ORDMEMO.ON = false;
  EXPECT_EQ(later_value(), loaded);
  ORDMEMO.ON = true;
  val('F', 1) = loading;

  ORDCEL.PTSPER = 4000;
  mark();
  later_value();
  EXPECT_EQ(made(), 25);
  ORDCEL.reset();
}

// Integrals with their subdivisions held (the polish of integrated fits).
// The three-item model fixed at the reference: the evaluation that keeps
// the subdivisions gives the value at the settings in use to the bit, and
// so does the rule over them at the same point, every pattern's held; the
// patterns' counts and terms add up to the value.  A threshold or a loading
// moved, every pattern's subdivision still applies, and the value stays
// within the tolerance (3e-6 of each probability) of the adaptive one
// there.
TEST_F(OrdfitJobTest, HeldSubdivisionsGiveTheValueAgainAndApplyNearby) {
  run_script(fixed_three(kThree));
  const double at_reference = col(gcol::kFitValue);
  ASSERT_EQ(ordinal_fixed_prepare(), 25u);
  {
    const FixedIntegrals keep(Ordfix::kFixedRecord);
    EXPECT_EQ(later_value(), at_reference);
    EXPECT_FALSE(ORDFIX.FULL);
  }
  EXPECT_EQ(ORDFIX.MODE, Ordfix::kOff);
  double sum = 0.0;
  for (std::size_t k = 0; k < 25; ++k) sum += ORDFIX.TERMS[2 * k] * ORDFIX.TERMS[2 * k + 1];
  EXPECT_EQ(sum, at_reference);
  const auto held = [] {
    const FixedIntegrals fixed(Ordfix::kFixedReplay);
    const double f = later_value();
    EXPECT_EQ(ORDFIX.THAWED, 0);
    return f;
  };
  EXPECT_EQ(held(), at_reference);
  for (const char letter : {'T', 'F'}) {
    SCOPED_TRACE(letter);
    const double was = val(letter, 1);
    val(letter, 1) = was + 1e-3;
    const double h = held(), adaptive = later_value();
    EXPECT_NE(h, at_reference);
    EXPECT_NEAR(h, adaptive, 1e-5);
    val(letter, 1) = was;
  }
}

// A whole fit takes the same path with kept integrals as integrating every
// pattern at every evaluation: the same value, estimates, result code and
// number of evaluations, to the last bit.
TEST_F(OrdfitJobTest, KeptIntegralsLeaveTheWholeFitUnchanged) {
  struct Result {
    double F;
    std::vector<double> estimates;
    int inform;
    long long evaluations;
  };
  const auto fit = [&] {
    run_script(three_script());
    Result r{col(gcol::kFitValue), {}, FITDRVC.INFORM, OBJCEL.NEVAL};
    for (int i = 1; i <= 3; ++i) r.estimates.push_back(val('F', i));
    for (int i = 1; i <= 6; ++i) r.estimates.push_back(val('T', i));
    return r;
  };
  const Result kept = fit();
  EXPECT_GT(ORDMEMO.HITS, 0);
  reset_all();
  ORDMEMO.ON = false;
  const Result every = fit();
  ORDMEMO.ON = true;
  EXPECT_EQ(kept.F, every.F);
  EXPECT_EQ(kept.estimates, every.estimates);
  EXPECT_EQ(kept.inform, every.inform);
  EXPECT_EQ(kept.evaluations, every.evaluations);
  EXPECT_NEAR(kept.F, 2363.3887742682, 1e-3);
}

// At the reference estimates the integrals give the reference's -2 ln L
// to 1e-3 whatever the order of the records.
TEST_F(OrdfitJobTest, ValueAtTheReferenceEstimatesMatchesTheReference) {
  run_script(fixed_three(kThree));
  const double sorted = col(gcol::kFitValue);
  EXPECT_NEAR(sorted, 2363.3887742682, 1e-3);
}

// The (y, x) cases of ordfit_refs.txt "definition variable", one record each.
std::string probit_records() {
  std::ifstream in(std::string(QV_FAMILIES_DIR) + "/../refs/ordfit_refs.txt");
  std::string line, out;
  while (std::getline(in, line))
    if (line.rfind("data ", 0) == 0) {
      std::istringstream f(line.substr(5));
      std::string y, x, bar;
      while (f >> y >> x) {
        out += y + " " + x + "\n";
        f >> bar;
      }
    }
  return out;
}

// A definition variable x moves the thresholds: t_k - b x, the ordinal
// probit regression of MASS::polr (ordfit_refs.txt "definition variable").
// The covariance is a symmetric matrix of the order of the modelled
// variables, one less than the group's variables.
TEST_F(OrdfitJobTest, DefinitionVariableGivesTheOrdinalProbitRegression) {
  const std::string recs = probit_records();
  ASSERT_EQ(std::count(recs.begin(), recs.end(), '\n'), 300);
  run_script("Ordinal probit regression\n Data NGroups=1 NInputvars=2 NObservations=300\n Ordinal\n" + recs +
             "End\n Definition 2 /\n Begin Matrices;\n  I SY 1 1\n  T FU 2 1 Free\n  B FU 1 1 Free\n"
             "  X FU 1 1\n  U UN 2 1\n End Matrices;\n Matrix I 1\n Specification X -1\n Start -.2 T 1 1\n"
             " Start .8 T 2 1\n Start .3 B 1 1\n Covariance I /\n Thresholds T - U*B*X /\nEnd\n");
  EXPECT_NEAR(col(gcol::kFitValue), 579.5286975521, 1e-3);
  EXPECT_NEAR(val('T', 1), -0.2305742703, 1e-3 * 0.2305742703);
  EXPECT_NEAR(val('T', 2), 0.8807505187, 1e-3 * 0.8807505187);
  EXPECT_NEAR(val('B', 1), 0.5987740085, 1e-3 * 0.5987740085);
}

// Two component models with the definition variable and no free
// parameters: each model's covariance and thresholds are found in their own
// block (ordfit_refs.txt "mixture with definition variable", closed form).
TEST_F(OrdfitJobTest, MixtureWithADefinitionVariableMatchesTheClosedForm) {
  run_script("Mixture with a definition variable\n Data NGroups=1 NInputvars=2 NObservations=300 NModels=2\n"
             " Ordinal\n" + probit_records() +
             "End\n Definition 2 /\n Begin Matrices;\n  I SY 1 1\n  S SY 1 1\n  T FU 2 1\n  V FU 2 1\n"
             "  B FU 1 1\n  X FU 1 1\n  U UN 2 1\n  W FU 2 1\n End Matrices;\n Matrix I 1\n Matrix S 2\n"
             " Matrix T -0.2 0.9\n Matrix V -0.5 0.5\n Matrix B 0.6\n Matrix W 0.6 0.4\n"
             " Specification X -1\n Covariance I _ S /\n Thresholds T - U*B*X _ V - U*B*X /\n Weights W /\nEnd\n");
  EXPECT_NEAR(col(gcol::kFitValue), 587.9300207335, 1e-6);
}

// Code 14 with two component models and no free parameters: F is
// -2 sum ln(0.7 P1 + 0.3 P2) (ordfit_refs.txt "mixture", the box
// probabilities by mvtnorm).
TEST_F(OrdfitJobTest, MixtureOfTwoModelsMatchesADirectComputation) {
  run_script("Mixture of two models\n Data NGroups=1 NInputvars=2 NObservations=400 NModels=2\n Ordinal\n" +
             records(kTwo) +
             "End\n Begin Matrices;\n  R ST 2 2\n  S ST 2 2\n  T FU 2 2\n  U FU 2 2\n  W FU 2 1\n"
             " End Matrices;\n Matrix R 0.5\n Matrix S -0.2\n Matrix T -0.4 -0.1 0.7 1.1\n"
             " Matrix U -0.1 0.2 1.0 1.4\n Matrix W 0.7 0.3\n Covariance R _ S /\n Thresholds T _ U /\n"
             " Weights W /\nEnd\n");
  EXPECT_NEAR(col(gcol::kFitValue), 1594.2744826844, 1e-4);
}

// Binary items: each model's thresholds are one row, and the models' rows
// one under the other, side by side in one row, or as columns one under the
// other lie in the order the fit reads, so each layout is accepted and gives
// the mixture's value (tests/fit/refs/ordfit_layout_refs.R, mvtnorm).  The
// models' columns side by side (T' | U') are refused: shape_pass_job_test.cpp.
TEST_F(OrdfitJobTest, BinaryMixtureThresholdsInAnyVectorLayoutGiveTheMixturesValue) {
  const std::vector<Pattern> pats = {{{0, 0}, 120}, {{0, 1}, 60}, {{1, 0}, 70}, {{1, 1}, 150}};
  for (const char* formula : {"T _ U", "T | U", "T' _ U'"}) {
    SCOPED_TRACE(formula);
    reset_all();
    run_script("Binary mixture\n Data NGroups=1 NInputvars=2 NObservations=400 NModels=2\n Ordinal\n" +
               records(pats) +
               "End\n Begin Matrices;\n  R ST 2 2\n  S ST 2 2\n  T FU 1 2\n  U FU 1 2\n  W FU 2 1\n"
               " End Matrices;\n Matrix R 0.5\n Matrix S -0.2\n Matrix T -0.4 0.1\n Matrix U 0.2 0.6\n"
               " Matrix W 0.7 0.3\n Covariance R _ S /\n Thresholds " +
               formula + " /\n Weights W /\nEnd\n");
    EXPECT_NEAR(col(gcol::kFitValue), 1090.7706740162, 1e-6);
  }
}

// Reusing the integrals of the record before gives the same value, to the
// last bit, as integrating every record.
TEST_F(OrdfitJobTest, ReusingTheRecordBeforesIntegralsChangesNoBit) {
  const std::vector<Pattern> orders[] = {kThree, interleaved()};
  for (const auto& pats : orders) {
    reset_all();
    run_script(fixed_three(pats));
    const double with = col(gcol::kFitValue);
    reset_all();
    RECCEL.REUSE = false;
    run_script(fixed_three(pats));
    const double without = col(gcol::kFitValue);
    RECCEL.REUSE = true;
    EXPECT_EQ(with, without);
    EXPECT_NEAR(with, 2363.3887742682, 1e-3);
  }
}

// Each distinct record is integrated once per evaluation and the value sums
// the patterns in an order of their own, so the records sorted, interleaved
// or reversed give the same value to the last bit, with reuse on or off.
TEST_F(OrdfitJobTest, AnyOrderOfTheRecordsGivesTheSameValueToTheLastBit) {
  std::vector<Pattern> reversed = interleaved();
  std::reverse(reversed.begin(), reversed.end());
  const std::vector<Pattern> orders[] = {kThree, interleaved(), reversed};
  std::vector<double> values;
  for (const auto& pats : orders) {
    reset_all();
    run_script(fixed_three(pats));
    values.push_back(col(gcol::kFitValue));
  }
  reset_all();
  RECCEL.REUSE = false;
  run_script(fixed_three(reversed));
  values.push_back(col(gcol::kFitValue));
  RECCEL.REUSE = true;
  for (std::size_t k = 1; k < values.size(); ++k) EXPECT_EQ(values[k], values[0]) << k;
  EXPECT_NEAR(values[0], 2363.3887742682, 1e-3);
}

// An integral the integrator leaves short of tolerances it cannot reach,
// with an error estimate within the specified absolute 1e-6, is no
// shortfall: no count and no warning.  One that is genuinely inaccurate
// (too few points for any value) is counted at every record and warned of.
TEST_F(OrdfitJobTest, OnlyShortfallsBeyondTheSpecifiedAccuracyAreCounted) {
  const std::string warning = " routine gave less than requested accuracy";
  ORDCEL.ABSERR = 0.0;
  ORDCEL.RELERR = 1e-17;
  ORDCEL.PTSPER = 500;
  std::string out = run_script(fixed_three(interleaved()));
  EXPECT_EQ(MVNCNT.ACCMVN, 0);
  EXPECT_EQ(out.find(warning), std::string::npos);
  EXPECT_NEAR(col(gcol::kFitValue), 2363.3887742682, 1e-3);
  reset_all();
  ORDCEL.reset();
  ORDCEL.PTSPER = 1;
  out = run_script(fixed_three(interleaved()));
  // Every record of every evaluation (the job evaluates more than once).
  EXPECT_GT(MVNCNT.ACCMVN, 0);
  EXPECT_EQ(MVNCNT.ACCMVN % 400, 0);
  EXPECT_NE(out.find(warning), std::string::npos);
  ORDCEL.reset();
}

// A correlation beyond one makes every record's integral fail: the report
// says so once a job, at its first evaluation, with the count of records (45
// records of three patterns wrote 10 MB, a line a record at each of the
// search's evaluations; then a line an evaluation, some 130 of them for an
// interval search).  Two jobs in one run each get their line.
TEST_F(OrdfitJobTest, NonPositiveDefiniteCorrelationsAreNotedOnceAJob) {
  const std::vector<Pattern> pats = {{{0, 0}, 15}, {{1, 2}, 15}, {{2, 1}, 15}};
  const std::string job =
      "Correlation beyond one\n Data NGroups=1 NInputvars=2 NObservations=45\n Ordinal\n" + records(pats) +
      "End\n Begin Matrices;\n  R SY 2 2\n  T FU 2 2 Free\n End Matrices;\n Matrix R 1 1.5 1\n"
      " Matrix T -0.4 -0.1 0.7 1.1\n Covariance R /\n Thresholds T /\n";
  struct Case {
    const char* name;
    std::string script;
    int jobs;
  };
  const Case cases[] = {
      {"the fit", job + "End\n", 1},
      {"the fit and an interval search", job + " Interval T 1 1\nEnd\n", 1},
      {"two jobs", job + "End\n" + job + "End\n", 2},
  };
  const std::string line = " Correlation matrix not positive definite";
  for (const Case& c : cases) {
    const std::string out = run_jobs(c.script, c.jobs);
    int lines = 0;
    for (std::size_t at = out.find(line); at != std::string::npos; at = out.find(line, at + 1)) {
      ++lines;
      EXPECT_EQ(out.substr(at, out.find('\n', at) - at), line + " for 45 records") << c.name;
    }
    EXPECT_EQ(lines, c.jobs) << c.name;
    // Still counted at every record of every evaluation (of the last job).
    EXPECT_GT(MVNCNT.NPDMVN, 45) << c.name;
    EXPECT_EQ(MVNCNT.NPDMVN % 45, 0) << c.name;
    qv::testing_support::reset_every_area();
  }
}

// Model 1's items 1 and 2 correlate by the record's definition value x, so
// that its matrix is positive definite for some records and not for others
// (x 1.5 and -1.2), in an order that changes back and forth.  Each record
// holds two of the three items, and most records under a matrix that is
// not positive definite hold a pair whose own correlation is 0, which only
// the check of the whole matrix refuses.  The verdict on the matrix is
// taken again whenever x changes it: exactly the four records with |x| >= 1
// have no probability under model 1, at every evaluation, with reuse on or
// off (tests/fit/refs/ordfit_pd_refs.R, mvtnorm).
TEST_F(OrdfitJobTest, ADefinitionValueBeyondOneRefusesExactlyItsRecords) {
  const std::string data =
      " Labels y1 y2 y3 x\n Ordinal\n0 . 1 0.3\n1 1 . 0.3\n. 0 1 1.5\n1 . 0 1.5\n0 0 . -0.2\n. 1 0 -1.2\n"
      "0 1 . 1.5\n1 . 1 -0.2\n0 . 0 0.6\n. 1 1 0.3\nEnd\n Definition x ;\n";
  const std::string model1 = " Specification C\n  0\n  x 0\n  0 0 0\n Matrix C 1 0 1 0 0 1\n Matrix T -0.3 0.4 0.1\n";
  struct DefCase {
    const char* what;
    std::string script;
    double m2ll;
  };
  const DefCase cases[] = {
      {"one model",
       "One model\n Data NGroups=1 NInputvars=4 NObservations=10\n" + data +
           " Begin Matrices;\n  C SY 3 3\n  T FU 1 3\n End Matrices;\n" + model1 +
           " Covariance C /\n Thresholds T /\nEnd\n",
       18.5785655921},
      {"two models",
       "Two models\n Data NGroups=1 NInputvars=4 NObservations=10 NModels=2\n" + data +
           " Begin Matrices;\n  C SY 3 3\n  I ID 3 3\n  T FU 1 3\n  U FU 1 3\n  W FU 2 1\n End Matrices;\n" +
           model1 + " Matrix U 0.1 -0.5 0.2\n Matrix W 0.6 0.4\n Covariance C _ I /\n Thresholds T _ U /\n"
           " Weights W /\nEnd\n",
       35.5582256579},
  };
  const std::string line = " Correlation matrix not positive definite";
  for (const DefCase& c : cases)
    for (bool reuse : {true, false}) {
      SCOPED_TRACE(std::string(c.what) + (reuse ? ", reuse on" : ", reuse off"));
      reset_all();
      RECCEL.REUSE = reuse;
      const std::string out = run_script(c.script);
      RECCEL.REUSE = true;
      EXPECT_NEAR(col(gcol::kFitValue), c.m2ll, 1e-6);
      int lines = 0;
      for (std::size_t at = out.find(line); at != std::string::npos; at = out.find(line, at + 1)) {
        ++lines;
        EXPECT_EQ(out.substr(at, out.find('\n', at) - at), line + " for 4 records");
      }
      // The line is written once per job; the count behind it takes the
      // same four records at every evaluation.
      EXPECT_EQ(lines, 1);
      EXPECT_GT(MVNCNT.NPDMVN, 0);
      EXPECT_EQ(MVNCNT.NPDMVN % 4, 0);
    }
}

// Twelve response patterns of four ordinal items (one record each) under the
// one-factor model of the ordinal benchmark fixed at its estimates, and -2 ln L
// of one copy of them: tests/fit/refs/ordfit_repeat_refs.R, mvtnorm's Miwa
// algorithm at 4096 steps (ordfit_repeat_refs.txt; the Genz-Bretz rule at
// abseps 1e-10 gives 116.196292668, within its own error).
const std::vector<std::vector<int>> kFourItems = {{0, 0, 0, 0}, {2, 2, 2, 2}, {1, 1, 1, 1}, {0, 1, 2, 2},
                                                  {2, 1, 0, 0}, {1, 0, 2, 1}, {0, 2, 0, 2}, {1, 2, 1, 0},
                                                  {2, 0, 1, 1}, {0, 0, 1, 2}, {2, 2, 2, 0}, {1, 1, 0, 2}};
constexpr double kFourItemsOneCopy = 116.196293206082;

// The patterns written round-robin, copies times over.
std::string fixed_four(int copies) {
  std::vector<Pattern> pats;
  for (int r = 0; r < copies; ++r)
    for (const auto& c : kFourItems) pats.push_back({c, 1});
  return "Four ordinal items, fixed\n Data NGroups=1 NInputvars=4 NObservations=" +
         std::to_string(copies * static_cast<int>(kFourItems.size())) + "\n Ordinal\n" + records(pats) +
         "End\n Begin Matrices;\n  L FU 4 1\n  I ID 4 4\n  T FU 2 4\n End Matrices;\n"
         " Matrix L 0.5921667904 0.6437800150 0.9679173597 1.2123786498\n"
         " Matrix T -0.5219769130 -0.5832808969 -0.6012335267 -0.8501684838 0.7832376402 0.8623713238"
         " 0.9301197000 1.1629041358\n Covariance L*L' + I /\n Thresholds T /\nEnd\n";
}

// A pattern repeated by many records is integrated more tightly, so the error
// of -2 ln L does not grow with the number of copies: a thousand copies of
// the records give a thousand times the value of one, to 1e-3 (at the
// tolerance of a single record the error was 0.014).
TEST_F(OrdfitJobTest, ManyCopiesOfTheRecordsGiveTheValueOfOneTimesTheirNumber) {
  for (const int copies : {1, 1000}) {
    reset_all();
    run_script(fixed_four(copies));
    EXPECT_NEAR(col(gcol::kFitValue), copies * kFourItemsOneCopy, 1e-3) << copies << " copies";
  }
}

// ---- Records far in a tail ----------------------------------------------
//
// References: tests/fit/refs/ordfit_tail_refs.R and .txt (R 4.x with
// mvtnorm): closed forms with the upper tails taken as pnorm(t, lower.tail =
// FALSE), and for the three items mvtnorm's GenzBretz on the mirrored box and
// the first variable's density times the exact conditional bivariate
// probability, integrated (87.359002227 and 87.359002150).

// Records of J items (one a line) under the fixed correlations `corr` (R ST,
// strict lower triangle by rows; none for one item) and thresholds `thr`.
std::string fixed_items(int J, int n, const std::string& rows, const std::string& corr, const std::string& thr) {
  const std::string j = std::to_string(J);
  return "Items with fixed parameters\n Data NGroups=1 NInputvars=" + j + " NObservations=" + std::to_string(n) +
         "\n Ordinal\n" + rows + " End Ordinal\n Begin Matrices;\n  R " + (J > 1 ? "ST " : "ID ") + j + " " + j +
         "\n  T FU 1 " + j + "\n End Matrices;\n" + (J > 1 ? " Matrix R " + corr + "\n" : "") + " Matrix T " + thr +
         "\n Covariance R /\n Thresholds T /\nEnd\n";
}

// ord20's records: twenty independent binary items with one threshold T for
// all; 401 records of 19 patterns, one of them all ones (the item that is 1
// listed; 0 none, 21 every one).
std::string ord20_records() {
  const int pats[][2] = {{363, 0}, {1, 19}, {2, 18}, {1, 17}, {1, 16}, {4, 15}, {3, 13}, {5, 12}, {1, 11},
                         {1, 9},   {3, 7},  {3, 6},  {4, 5},  {3, 4},  {2, 3},  {1, 2},  {1, 1},  {1, 21}};
  std::string s;
  for (const auto& p : pats)
    for (int c = 0; c < p[0]; ++c) {
      for (int i = 1; i <= 20; ++i) s += std::string(i > 1 ? " " : "") + (p[1] == 21 || p[1] == i ? "1" : "0");
      s += "\n";
    }
  return s + "0 1 0 0 0 0 0 0 0 0 0 1 0 0 0 0 0 0 0 0\n";
}
std::string ord20(const std::string& threshold, bool free) {
  return "Twenty independent binary items, one threshold for all\n Data NGroups=1 NInputvars=20 NObservations=401\n"
         " Ordinal\n" + ord20_records() + " End Ordinal\n Begin Matrices;\n  R ID 20 20\n  T FU 1 1" +
         (free ? " Free" : "") + "\n  U UN 1 20\n End Matrices;\n " + (free ? "Start " + threshold + " T 1 1" :
         "Matrix T " + threshold) + "\n Covariance R /\n Thresholds T*U /\nEnd\n";
}

// A record's probability is taken from the tail its box lies in and its
// logarithm is formed for any positive probability: one record above a
// threshold at 8 (6.2e-16, which was 1 - Phi(8) = 6.7e-16) or 9 (1.1e-19,
// which was 0: no value), the same model mirrored, three items whose first
// record lies above 8 (1.1e-18), and ord20's record of twenty ones (e^-98.6,
// below the 5.9e-39 under which a record had no value).
TEST_F(OrdfitJobTest, RecordsFarInATailHaveTheirProbabilityFromThatTail) {
  struct {
    const char* name;
    std::string script;
    double m2ll, tol;
  } const cases[] = {
      {"threshold 8", fixed_items(1, 3, "0\n0\n1\n", "", "8.0"), 70.026874320, 1e-7},
      {"threshold 9", fixed_items(1, 3, "0\n0\n1\n", "", "9.0"), 87.256298227, 1e-7},
      {"threshold -8, mirrored", fixed_items(1, 3, "1\n1\n0\n", "", "-8.0"), 70.026874320, 1e-7},
      {"three items, the first threshold 8", fixed_items(3, 3, "0 0 0\n0 1 1\n1 0 0\n", ".3 .2 .4", "8 0 .2"),
       87.359002150, 1e-5},
      {"ord20 at T 2.4455", ord20("2.4455", false), 687.372614362, 1e-7},
      {"ord20 at T 2.4", ord20("2.4", false), 688.330460717, 1e-7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    reset_all();
    const std::string out = run_script(c.script);
    EXPECT_NEAR(col(gcol::kFitValue), c.m2ll, c.tol);
    EXPECT_EQ(out.find("not computable"), std::string::npos) << out;
  }
}

// ord20 from both starts reaches the closed-form optimum, T = qnorm(1 - 58 /
// 8020), -2 ln L 687.372613886 (from 2.4 it had no value at the start, from
// 2.0 it stopped at 709.334).
// The ordinal benchmark's fit (tools/bench/ord500.qv on its 500 records):
// the search stopped where its optimality test was met, about 5e-5 from
// the optimum, and three estimates printed a unit off in their fourth
// decimal (L 1 0.5921, L 2 0.6437, T 2 4 1.1630).  Started at that point
// (the script's starts take a minute to get there), the search stops a
// little way on with the same three digits off; polished, every estimate
// lies within 1e-5 of mvtnorm's maximum and prints as it does.  Reference:
// tests/fit/refs/ord500_refs.R (tools/bench/ord500_ref.R: nlminb on
// mvtnorm's Miwa box probabilities at 4096 steps, -2 ln L by Genz-Bretz at
// 1e-9), its output tools/bench/ord500_ref.txt.
TEST_F(OrdfitJobTest, TheBenchmarksEstimatesAreMvtnormsToTheirPrintedDigits) {
  const std::string script =
      "One factor, four ordinal items of three categories: 500 cases\n"
      " Data NGroups=1 NInputvars=4 NObservations=500\n Ordinal\n" +
      bench::ord500_records() +
      "End\n Begin Matrices;\n  L FU 4 1 Free\n  I ID 4 4\n  T FU 2 4 Free\n End Matrices;\n"
      " Start 0.5921347 L 1 1\n Start 0.6437168 L 2 1\n Start 0.9678809 L 3 1\n Start 1.2124410 L 4 1\n"
      " Start -0.5219797 T 1 1\n Start -0.5832690 T 1 2\n Start -0.6012174 T 1 3\n Start -0.8501936 T 1 4\n"
      " Start 0.7832193 T 2 1\n Start 0.8623656 T 2 2\n Start 0.9301263 T 2 3\n Start 1.1629543 T 2 4\n"
      " Covariance L*L' + I /\n Thresholds T /\nEnd\n";
  const std::string out = run_script(script);
  EXPECT_NEAR(col(gcol::kFitValue), 4008.3504119761, 1e-3);
  // Polished without the whole Hessian: it took 66 cross differences more.
  EXPECT_TRUE(NEWTCHK.STEPPED);
  EXPECT_FALSE(NEWTCHK.HESSIAN);
  // L, then T in storage order (row by row).
  const Estimate ref[] = {{'L', 1, 0.5921667904},  {'L', 2, 0.6437800150},  {'L', 3, 0.9679173597},
                          {'L', 4, 1.2123786498},  {'T', 1, -0.5219769130}, {'T', 2, -0.5832808969},
                          {'T', 3, -0.6012335267}, {'T', 4, -0.8501684838}, {'T', 5, 0.7832376402},
                          {'T', 6, 0.8623713238},  {'T', 7, 0.9301197000},  {'T', 8, 1.1629041358}};
  expect_printed_as(ref, 1e-5);
  if (HasFailure()) ADD_FAILURE() << out;
}

// tools/bench/ordgap500r.dat as patterns: four items, the fourth of four
// categories, 500 records.
const std::vector<Pattern> kGap500r = {
    {{0, 0, 0, 0}, 20}, {{0, 0, 0, 1}, 8}, {{0, 0, 0, 2}, 2}, {{0, 0, 1, 0}, 16}, {{0, 0, 1, 1}, 12},
    {{0, 0, 1, 2}, 5}, {{0, 0, 1, 3}, 1}, {{0, 0, 2, 0}, 2}, {{0, 0, 2, 2}, 2}, {{0, 0, 2, 3}, 1},
    {{0, 1, 0, 0}, 14}, {{0, 1, 0, 1}, 13}, {{0, 1, 0, 2}, 3}, {{0, 1, 1, 0}, 8}, {{0, 1, 1, 1}, 13},
    {{0, 1, 1, 2}, 10}, {{0, 1, 1, 3}, 2}, {{0, 1, 2, 0}, 2}, {{0, 1, 2, 1}, 5}, {{0, 1, 2, 2}, 3},
    {{0, 1, 2, 3}, 1}, {{0, 2, 0, 0}, 1}, {{0, 2, 0, 1}, 2}, {{0, 2, 1, 0}, 1}, {{0, 2, 1, 1}, 7},
    {{0, 2, 1, 2}, 2}, {{0, 2, 1, 3}, 2}, {{0, 2, 2, 0}, 1}, {{0, 2, 2, 2}, 4}, {{0, 2, 2, 3}, 2},
    {{1, 0, 0, 0}, 9}, {{1, 0, 0, 1}, 13}, {{1, 0, 0, 2}, 3}, {{1, 0, 1, 0}, 10}, {{1, 0, 1, 1}, 10},
    {{1, 0, 1, 2}, 5}, {{1, 0, 1, 3}, 1}, {{1, 0, 2, 1}, 2}, {{1, 0, 2, 2}, 3}, {{1, 0, 2, 3}, 1},
    {{1, 1, 0, 0}, 7}, {{1, 1, 0, 1}, 14}, {{1, 1, 0, 2}, 3}, {{1, 1, 0, 3}, 1}, {{1, 1, 1, 0}, 9},
    {{1, 1, 1, 1}, 23}, {{1, 1, 1, 2}, 19}, {{1, 1, 1, 3}, 2}, {{1, 1, 2, 1}, 5}, {{1, 1, 2, 2}, 5},
    {{1, 1, 2, 3}, 8}, {{1, 2, 0, 1}, 1}, {{1, 2, 0, 2}, 4}, {{1, 2, 1, 0}, 2}, {{1, 2, 1, 1}, 13},
    {{1, 2, 1, 2}, 7}, {{1, 2, 1, 3}, 8}, {{1, 2, 2, 1}, 8}, {{1, 2, 2, 2}, 5}, {{1, 2, 2, 3}, 11},
    {{2, 0, 0, 0}, 1}, {{2, 0, 0, 1}, 5}, {{2, 0, 1, 0}, 2}, {{2, 0, 1, 1}, 2}, {{2, 0, 1, 2}, 2},
    {{2, 0, 1, 3}, 2}, {{2, 0, 2, 1}, 1}, {{2, 0, 2, 2}, 2}, {{2, 0, 2, 3}, 2}, {{2, 1, 0, 1}, 3},
    {{2, 1, 0, 2}, 2}, {{2, 1, 0, 3}, 3}, {{2, 1, 1, 0}, 3}, {{2, 1, 1, 1}, 11}, {{2, 1, 1, 2}, 12},
    {{2, 1, 1, 3}, 2}, {{2, 1, 2, 1}, 2}, {{2, 1, 2, 2}, 9}, {{2, 1, 2, 3}, 5}, {{2, 2, 0, 0}, 2},
    {{2, 2, 0, 1}, 1}, {{2, 2, 0, 3}, 1}, {{2, 2, 1, 0}, 1}, {{2, 2, 1, 1}, 9}, {{2, 2, 1, 2}, 6},
    {{2, 2, 1, 3}, 1}, {{2, 2, 2, 1}, 4}, {{2, 2, 2, 2}, 11}, {{2, 2, 2, 3}, 16}
};

// The benchmark's fit of those records (tools/bench/ordgap500r.qv) stopped
// where the screen of the check passed it without a Hessian and so without
// the polish: L 2 0.7492573, 1.6e-5 from mvtnorm's maximum, printed 0.7493
// where mvtnorm's prints 0.7492.  Started at that point, the search stops
// there again; polished, every estimate prints as mvtnorm's and lies within
// 2.5e-5 of it (tests/fit/refs/ordgap500r_refs.R: nlminb on Miwa's box
// probabilities at 4096 steps; output ordgap500r_refs.txt).  The maximum is
// flat along a direction of L 4 and T 3 4, where the polish's error is
// largest (1.9e-5): its gradient is the rule's over the subdivisions at the
// tolerance in use.
TEST_F(OrdfitJobTest, TheRecodedGapBenchmarkIsPolishedToMvtnorms) {
  const std::string script =
      "One factor, four ordinal items, the fourth recoded 0 to 3: 500 cases\n"
      " Data NGroups=1 NInputvars=4 NObservations=500\n Ordinal\n" +
      records(kGap500r) +
      "End\n Begin Matrices;\n  L FU 4 1 Free\n  I ID 4 4\n  T FU 3 4 Free\n End Matrices;\n"
      " Fix T 3 1 T 3 2 T 3 3\n"
      " Start 0.61323156 L 1 1\n Start 0.74925729 L 2 1\n Start 0.96304242 L 3 1\n Start 1.20027005 L 4 1\n"
      " Start -0.51718908 T 1 1\n Start -0.69506201 T 1 2\n Start -0.84888374 T 1 3\n Start -1.20053574 T 1 4\n"
      " Start 0.80704441 T 2 1\n Start 0.77897104 T 2 2\n Start 0.94883485 T 2 3\n Start 0.37626951 T 2 4\n"
      " Start 1.64769641 T 3 4\n"
      " Covariance L*L' + I /\n Thresholds T /\nEnd\n";
  const std::string out = run_script(script);
  EXPECT_NEAR(col(gcol::kFitValue), 4229.55244774, 1e-3);
  // L, then T row by row.
  const Estimate ref[] = {{'L', 1, 0.61319411},   {'L', 2, 0.74924147},   {'L', 3, 0.96302313},
                          {'L', 4, 1.20024637},   {'T', 1, -0.51717868},  {'T', 2, -0.69506050},
                          {'T', 3, -0.84889408},  {'T', 4, -1.20051534},  {'T', 5, 0.80703400},
                          {'T', 6, 0.77895912},   {'T', 7, 0.94882911},   {'T', 8, 0.37626576},
                          {'T', 12, 1.64767711}};
  expect_printed_as(ref, 2.5e-5);
  EXPECT_TRUE(NEWTCHK.STEPPED);
  if (HasFailure()) ADD_FAILURE() << out;
}

TEST_F(OrdfitJobTest, TwentyItemsWithOneRecordOfAllOnesReachTheClosedFormOptimum) {
  for (const char* start : {"2.0", "2.4"}) {
    SCOPED_TRACE(start);
    reset_all();
    const std::string out = run_script(ord20(start, true));
    EXPECT_NEAR(col(gcol::kFitValue), 687.372613886, 1e-3);
    EXPECT_NEAR(val('T', 1), 2.445532520, 1e-4 * 2.445532520);
    if (HasFailure()) ADD_FAILURE() << out;
  }
}

}  // namespace
}  // namespace qv::fit
