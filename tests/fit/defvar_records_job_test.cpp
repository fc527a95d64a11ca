// Records with a definition variable and missing values, so that records of
// different lengths follow each other, run in-process as whole jobs: the
// walk must carry each record's own definition values into the model, in
// either order of the records and with a select-if before or after the
// definition statement.
//
// References: closed forms (the two-record reproducers of the golden cases
// defvar_lengths_qvt and defvar_select_if_after_qvt) and R
// (refs/defvar_records_refs.R, output in refs/defvar_records_refs.txt; it
// writes the data files of tests/fit/defvar/): -2 ln L of the fixed models by
// dmvnorm and mvtnorm's box probabilities, and the maximum likelihood fit by
// optim.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "jobbase/tabnames.hpp"
#include "jobctl/job_fixture.hpp"
#include "ref_check.hpp"

namespace qv::fit {
namespace {

namespace fs = std::filesystem;
namespace gcol = jobbase::gcol;
using qv::testing_support::near_ref;
using qv::testing_support::read_file;

const fs::path kData = fs::path(QV_FAMILIES_DIR) / ".." / "defvar";
const fs::path kCases = fs::path(QV_FAMILIES_DIR) / ".." / ".." / "scripts" / "cases";

class DefvarRecordsTest : public jobctl::testing_support::JobInDirTest {
 protected:
  DefvarRecordsTest() : JobInDirTest("qv_defvar_") {}
  void SetUp() override {
    JobInDirTest::SetUp();
    qv::testing_support::set_startup_constants();
  }
  // Runs the script; the group's -2 ln L at the last evaluation.
  double value_of(const std::string& text) {
    reset_all();
    qv::testing_support::set_startup_constants();
    last_report_ = run(text);
    return col(gcol::kFitValue);
  }
  std::string last_report_;
};

// The lines of a file that hold anything.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (line.find_first_not_of(' ') != std::string::npos) out.push_back(line);
  return out;
}

// Two records of the golden script, swapped.
std::string swap_lines(std::string s, const std::string& a, const std::string& b) {
  const std::size_t pa = s.find(a), pb = s.find(b);
  EXPECT_NE(pa, std::string::npos);
  EXPECT_NE(pb, std::string::npos);
  if (pa == std::string::npos || pb == std::string::npos || pa > pb) return s;
  s.replace(pb, b.size(), a);
  s.replace(pa, a.size(), b);
  return s;
}

std::string without(std::string s, const std::string& what) {
  const std::size_t at = s.find(what);
  EXPECT_NE(at, std::string::npos) << what;
  if (at != std::string::npos) s.erase(at, what.size());
  return s;
}

// Means age*(1 1), unit variances: a record's -2 ln L is its number of
// values times ln(2 pi) plus the sum of its squared deviations.
//   2.5 . 2 and 0.2 0.1 0: 3 ln(2 pi) + 0.5^2 + 0.2^2 + 0.1^2;
//   0.2 0.1 0 and 2.5 2.2 2: 4 ln(2 pi) + 0.2^2 + 0.1^2 + 0.5^2 + 0.2^2.
// A record shorter than the one before kept the earlier record's definition
// value (12.614, and 11.814 swapped); a select-if after the definition
// statement dropped every change of definition value (18.492).
TEST_F(DefvarRecordsTest, EachRecordTakesItsOwnDefinitionValuesInTheReproducers) {
  const double two_pi = std::log(2.0 * std::acos(-1.0));
  const double lengths = 3 * two_pi + 0.25 + 0.04 + 0.01;
  const double select = 4 * two_pi + 0.04 + 0.01 + 0.25 + 0.04;
  const std::string d1 = read_file(kCases / "defvar_lengths_qvt" / "job.qv");
  const std::string d2 = read_file(kCases / "defvar_select_if_after_qvt" / "job.qv");
  ASSERT_FALSE(d1.empty());
  ASSERT_FALSE(d2.empty());
  struct Case {
    const char* what;
    std::string script;
    double reference;
  };
  const Case cases[] = {
      {"shorter record first", d1, lengths},
      {"shorter record last", swap_lines(d1, " 2.5 . 2\n", " 0.2 0.1 0\n"), lengths},
      {"select if after the definition", d2, select},
      {"select if after the definition, records swapped", swap_lines(d2, " 0.2 0.1 0\n", " 2.5 2.2 2\n"), select},
      {"no select if", without(d2, " Select if y1 > -100 ;\n"), select},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_TRUE(near_ref(value_of(c.script), c.reference, 1e-12)) << last_report_;
  }
}

// How the records are given: rectangular, variable-length, ordinal.
enum class Form { kRect, kVl, kOrd };
// Where a select-if stands, if anywhere.
enum class Select { kNone, kBefore, kAfter };

// The records of a data file (fields separated by blanks, "." missing) in
// the form asked, in the file's order or reversed.
std::string records(const std::vector<std::string>& rows, Form form) {
  std::string s;
  if (form == Form::kVl) {
    s = " VLength\n";
    for (const std::string& row : rows) {
      std::istringstream f(row);
      std::string codes, values;
      int m = 0, field = 0;
      for (std::string v; f >> v;) {
        ++field;
        if (v == ".") continue;
        ++m;
        codes += " " + std::to_string(field);
        values += " " + v;
      }
      s += " " + std::to_string(m) + "\n" + codes + values + "\n";
    }
    return s + " End\n";
  }
  s = form == Form::kRect ? " Rectangular\n" : " Ordinal\n";
  for (const std::string& row : rows) s += " " + row + "\n";
  return s + (form == Form::kRect ? " End Rectangular\n" : " End\n");
}

// y1 y2 age with age a definition variable.  Continuous: means M + age B,
// M = (0.3, -0.2), B = (0.5, 1), covariance (1, 0.4; 0.4, 2).  Ordinal: two
// items of three categories, thresholds T - age/2 (T's columns the items'
// thresholds (-0.5, 0.6) and (-0.2, 0.9)), correlation 0.4.
std::string fixed_script(Form form, bool reversed, Select sel) {
  std::vector<std::string> rows = lines_of(read_file(kData / (form == Form::kOrd ? "ord.dat" : "cont.dat")));
  EXPECT_FALSE(rows.empty());
  if (reversed) std::reverse(rows.begin(), rows.end());
  const std::string cond = form == Form::kOrd ? " Select if y1 > 0 ;\n" : " Select if y1 > -1 ;\n";
  std::string s = "Definition variable and missing values\n Data NGroups=1 NInputvars=3 NObservations=" +
                  std::to_string(rows.size()) + "\n Labels y1 y2 age\n" + records(rows, form);
  if (sel == Select::kBefore) s += cond;
  s += " Definition age ;\n";
  if (sel == Select::kAfter) s += cond;
  if (form == Form::kOrd)
    return s +
           " Begin Matrices;\n  R ST 2 2\n  T FU 2 2\n  U UN 2 1\n  D FU 1 1\n  H FU 1 2\n End Matrices;\n"
           " Specification D\n  -1\n Matrix R 0.4\n Matrix T -0.5 -0.2 0.6 0.9\n Matrix H 0.5 0.5\n"
           " Covariance R /\n Thresholds T - U*D*H /\nEnd\n";
  return s +
         " Begin Matrices;\n  M FU 1 2\n  B FU 1 2\n  V SY 2 2\n  D FU 1 1\n End Matrices;\n"
         " Specification D\n  -1\n Matrix M 0.3 -0.2\n Matrix B 0.5 1\n Matrix V 1 0.4 2\n"
         " Covariance V /\n Means M + D*B /\nEnd\n";
}

// Fixed models on 14 continuous and 16 ordinal records, a third of them
// missing one value: every order and place of the select-if gives R's
// -2 ln L.  Before the mends each of these was wrong (by 0.07 to 6).
TEST_F(DefvarRecordsTest, FixedModelsWithMissingValuesMatchR) {
  // defvar_records_refs.txt: "continuous all", "continuous y1>-1",
  // "ordinal all", "ordinal y1>0".
  constexpr double kContAll = 74.0890150255, kContSel = 68.7265260316;
  constexpr double kOrdAll = 53.3388953793, kOrdSel = 40.7747678215;
  struct Case {
    Form form;
    bool reversed;
    Select sel;
    double reference;
  };
  const Case cases[] = {
      {Form::kRect, false, Select::kNone, kContAll},   {Form::kRect, true, Select::kNone, kContAll},
      {Form::kRect, false, Select::kBefore, kContSel}, {Form::kRect, true, Select::kBefore, kContSel},
      {Form::kRect, false, Select::kAfter, kContSel},  {Form::kRect, true, Select::kAfter, kContSel},
      {Form::kVl, false, Select::kNone, kContAll},     {Form::kVl, true, Select::kNone, kContAll},
      {Form::kVl, false, Select::kAfter, kContSel},    {Form::kVl, true, Select::kAfter, kContSel},
      {Form::kOrd, false, Select::kNone, kOrdAll},     {Form::kOrd, true, Select::kNone, kOrdAll},
      {Form::kOrd, false, Select::kBefore, kOrdSel},   {Form::kOrd, false, Select::kAfter, kOrdSel},
      {Form::kOrd, true, Select::kAfter, kOrdSel},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "form " << static_cast<int>(c.form) << " reversed " << c.reversed
                                      << " select " << static_cast<int>(c.sel));
    const double f = value_of(fixed_script(c.form, c.reversed, c.sel));
    // The ordinal integrals are numerical (R's to about 1e-10).
    EXPECT_TRUE(near_ref(f, c.reference, c.form == Form::kOrd ? 1e-6 : 1e-9)) << last_report_;
  }
}

// 99 records y1 y2 x, x 0 or 1, 15% of the values missing: means M + x B
// and a free covariance fitted by maximum likelihood reach R's minimum
// (defvar_records_refs.txt "ml m2ll"; 514.476 before the mend).
TEST_F(DefvarRecordsTest, MaximumLikelihoodWithMissingValuesMatchesR) {
  fs::copy_file(kData / "ml.dat", dir_ / "ml.dat");
  const std::string script = read_file(kData / "ml.qv");
  ASSERT_FALSE(script.empty());
  EXPECT_TRUE(near_ref(value_of(script), 512.44681456, 1e-7)) << last_report_;
}

}  // namespace
}  // namespace qv::fit
