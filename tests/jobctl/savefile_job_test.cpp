// The binary save file with whole scripts run in-process by the main
// program: a model saved after its fit is restored with the same figures,
// and damaged copies of saved models end with an error or a fit, never with
// a crash (the sanitizer build runs this table too).
#include <gtest/gtest.h>
#include <unistd.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "fit/fitstat.hpp"
#include "jobctl/mainprog.hpp"
#include "jobctl/savefile.hpp"
#include "jobbase/tabnames.hpp"
#include "jobbase/workspace.hpp"
#include "support/reset.hpp"
#include "support/script_dir.hpp"
#include "support/script_unit.hpp"
#include "save_seal.hpp"

namespace qv::jobctl {
namespace {

namespace fs = std::filesystem;
using namespace jobbase;
using testing_support::kScriptUnit;

const fs::path kExamples = QV_EXAMPLES_DIR;

std::string read_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Two groups of five records of two variables with free means and
// covariances.  The estimates are the records' means and ML covariances, so
// -2 ln L is the closed form sum over the groups of
// n (p ln 2pi + ln|S| + p), |S| = 0.88 and 3.36: 62.17807934051304.
const char* const kTwoRecordGroups =
    "Group one\n Data NGroups=2 NInputvars=2 NObservations=5\n Rectangular\n"
    " 1.0 2.0\n 2.0 2.5\n 3.0 4.5\n 4.0 3.5\n 5.0 6.0\n End Rectangular\n"
    " Begin Matrices;\n  S SY 2 2 Free\n  M FU 1 2 Free\n End Matrices;\n"
    " Start 1 S 1 1 S 2 2\n Start 3 M 1 1 M 1 2\n Covariance S /\n Means M /\nEnd\n"
    "Group two\n Data NInputvars=2 NObservations=5\n Rectangular\n"
    " 2.0 1.0\n 2.5 3.0\n 4.0 2.0\n 3.0 5.0\n 6.0 4.0\n End Rectangular\n"
    " Begin Matrices;\n  S SY 2 2 Free\n  M FU 1 2 Free\n End Matrices;\n"
    " Start 1 S 1 1 S 2 2\n Start 3 M 1 1 M 1 2\n Covariance S /\n Means M /\n Options Multiple\nEnd\n";
constexpr double kTwoRecordGroupsM2LL = 62.17807934051304;

// A one-factor model of three measures with variable and matrix labels, a
// bound and a likelihood-based interval.
const char* const kLabelledFactor =
    "One factor with labels, a bound and an interval\n"
    " Data NGroups=1 NInputvars=3 NObservations=50\n Labels x y z\n"
    " CMatrix\n 2\n .8 1.5\n .6 .5 1\n"
    " Begin Matrices;\n  A FU 3 1 Free\n  E DI 3 3 Free\n End Matrices;\n"
    " Label Row A x y z\n Label Col A f\n"
    " Start .8 A 1 1 A 2 1 A 3 1\n Start .5 E 1 1 E 2 2 E 3 3\n"
    " Bound .01 10 E 1 1 E 2 2 E 3 3\n"
    " Covariance A*A' + E /\n Interval A 1 1 1\n Options Multiple\nEnd\n";

class SaveRestoreJobTest : public testing_support::ScriptDirTest {
 protected:
  void SetUp() override {
    ScriptDirTest::SetUp();
    copy_in(kExamples, {"hs9_pasteur.dat", "hs9_grant.dat"});
  }
  // Fits the job (a multiple fit), saves it after the fit and fits it again
  // as it stands, as the continued job.
  std::string fit_and_save(const std::string& job, const std::string& file) {
    return run_script(job + "!@SAVE " + file + "\nEnd\n");
  }
  std::string restore_and_fit(const std::string& file) {
    return run_script("Restored model\n Get " + file + "\nEnd\n");
  }
};

// The last estimates of a report, with the fit figures up to the degrees of
// freedom (comparisons with models fitted earlier in the run follow them).
std::string estimates(const std::string& report) {
  const std::size_t a = report.rfind(" QV PARAMETER ESTIMATES");
  const std::size_t b = report.find(" Degrees of freedom", a);
  if (a == std::string::npos || b == std::string::npos) return "(no estimates)\n" + report;
  return report.substr(a, b - a);
}

// Files of the layout: record 15 + k holds X(k), an integer fills the first
// four bytes of its record.
double file_x(const std::string& path, long long k) {
  std::ifstream in(path, std::ios::binary);
  in.seekg((15 + k - 1) * BINRECL);
  BinRec r{};
  in.read(reinterpret_cast<char*>(r.data()), BINRECL);
  return BINGETR(r);
}
int file_int(const std::string& path, long long rec) {
  std::ifstream in(path, std::ios::binary);
  in.seekg((rec - 1) * BINRECL);
  BinRec r{};
  in.read(reinterpret_cast<char*>(r.data()), BINRECL);
  return BINGETI(r);
}
void patch(const std::string& path, long long rec, const BinRec& r) {
  std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
  f.seekp((rec - 1) * BINRECL);
  f.write(reinterpret_cast<const char*>(r.data()), BINRECL);
}
// The record of group-table column k of group g of a saved model of ng groups.
long long grptab_rec(int ng, int k, int g) { return 15 + 1 + static_cast<long long>(k) * ng + g; }

// The restored model is fitted from the state it was saved in, as the
// continued job of the run that saved it is: both give the same report and
// fit value, to the last digit.
TEST_F(SaveRestoreJobTest, AModelSavedAfterItsFitIsRestoredWithTheSameFigures) {
  std::string schools = read_text(kExamples / "cfa_2schools_raw.qv");
  schools.insert(schools.rfind("End"), " Options Multiple\n");
  // The first job of the weights example, fitted by asymptotically weighted
  // least squares, whose group table holds the fit's diagonal penalty where
  // a matrix group holds the observed matrix's determinant (such a save was
  // refused as damaged).
  const std::string weights = read_text(kExamples / "weights_awls.qv");
  const std::size_t a = weights.find("One factor by AWLS\n");
  std::string awls = weights.substr(a, weights.find("One factor by DWLS") - a);
  awls.insert(awls.rfind("End"), " Options Multiple\n");
  struct Case {
    const char* what;
    std::string job;
    double m2ll;  // closed form of -2 ln L, 0 when none
  };
  // Matrices declared as views of stored figures, whose addresses lie in
  // or next to the group table (such saves were refused as damaged), and
  // an observed matrix of condition about 1e11, whose determinant by LU and
  // by Cholesky differ by 1.1e-6 in the logarithm (R, refs/save_det_lndet.R).
  const std::string cov2 = " Data NGroups=2 NInputvars=2 NObservations=50\n CMatrix\n 2 1 3\n"
                           " Begin Matrices;\n  S SY 2 2 Free\n End Matrices;\n Matrix S 1 0 1\n Covariance S /\nEnd\n";
  const std::string views_R =
      "Raw data with the record letter declared\n Data NGroups=1 NInputvars=2 NObservations=4\n Raw\n"
      " 1 2\n 2 1\n 3 5\n 0 1\n Begin Matrices;\n  S SY 2 2 Free\n  M FU 1 2 Free\n  R FU 1 2 = %R\n"
      " End Matrices;\n Matrix S 1 0 1\n Means M /\n Covariance S /\n Options RM Multiple\nEnd\n";
  auto view_of = [&](const char* decl) {
    return "Group 1\n" + cov2 + "Group 2: a view of group 1\n Calculation\n Begin Matrices;\n  " + decl +
           "\n End Matrices;\n Options Multiple\nEnd\n";
  };
  const std::string views_C =
      "Table\n Data NGroups=2 NInputvars=2 NObservations=400\n CTable 3 3\n 95 42 0\n 69 76 24\n 17 43 34\n"
      " Begin Matrices;\n  T FU 2 2 Free\n  R ST 2 2 Free\n End Matrices;\n Start -.5 T 1 1 T 2 1\n"
      " Start .6 T 1 2 T 2 2\n Start .4 R 2 1\n Thresholds T /\n Covariance R /\nEnd\n"
      "Group 2: the table's counts\n Calculation\n Begin Matrices;\n  C FU 3 3 = %C1\n End Matrices;\n"
      " Options Multiple\nEnd\n";
  const std::string ill =
      "Nearly singular observed matrix\n Data NGroups=1 NInputvars=3 NObservations=100\n CMatrix\n"
      " 1\n .5 1\n 1.5 1.5 3.0000000001\n Begin Matrices;\n  D DI 3 3 Free\n End Matrices;\n"
      " Start 1 D 1 1 D 2 2 D 3 3\n Covariance D /\n Options Multiple\nEnd\n";
  // Storage that no table names, which Qv leaves itself: a matrix declared
  // again (its first storage stays behind, a matrix without elements
  // declared just before stands at it) and a selection (the words of the
  // variables it dropped stay behind the covariances or the raw data).
  const std::string factor3 = " Data NGroups=1 NInputvars=3 NObservations=50\n CMatrix\n 2\n .8 1.5\n .6 .5 1\n";
  const std::string starts3 = " Start .8 A 1 1 A 2 1 A 3 1\n Start .5 E 1 1 E 2 2 E 3 3\n";
  const std::string redeclared = "A matrix declared again\n" + factor3 +
                                 " Begin Matrices;\n  A FU 3 1 Free\n  E DI 3 3 Free\n  A FU 3 1 Free\n End Matrices;\n" +
                                 starts3 + " Covariance A*A' + E /\n Options Multiple\nEnd\n";
  const std::string after_zero = "A matrix declared again after a zero matrix\n" + factor3 +
                                 " Begin Matrices;\n  E DI 3 3 Free\n  Z ZE 3 3\n  A FU 3 1 Free\n  A FU 3 1 Free\n"
                                 " End Matrices;\n" +
                                 starts3 + " Covariance A*A' + E + Z /\n Options Multiple\nEnd\n";
  // Declared again by a continued job: the first storage keeps the first
  // fit's values, and the first job's parameter lists follow it.
  const std::string continued = "A matrix declared again by a continued job\n" + factor3 +
                                " Begin Matrices;\n  A FU 3 1 Free\n  E DI 3 3 Free\n End Matrices;\n" + starts3 +
                                " Covariance A*A' + E /\n Options Multiple\nEnd\n#Group 1\n Begin Matrices;\n"
                                "  A FU 3 1 Free\n End Matrices;\n Covariance A*A' + E /\nEnd\n";
  const std::string selected = "Two of three variables\n" + factor3 +
                               " Labels x y z\n Select x z /\n Begin Matrices;\n  A FU 2 1 Free\n  E DI 2 2 Free\n"
                               " End Matrices;\n Start .8 A 1 1 A 2 1\n Start .5 E 1 1 E 2 2\n"
                               " Covariance A*A' + E /\n Options Multiple\nEnd\n";
  const std::string selected_raw =
      "Two of three raw variables\n Data NGroups=1 NInputvars=3 NObservations=6\n Labels x y z\n RAw\n"
      " 1 2 3  2 2.5 1  3 4.5 2  4 3.5 5  5 6 4  2.5 3 1\n Select x z /\n"
      " Begin Matrices;\n  S SY 2 2 Free\n  M FU 1 2 Free\n End Matrices;\n Start 1 S 1 1 S 2 2\n"
      " Start 3 M 1 1 M 1 2\n Covariance S /\n Means M /\n Options RM Multiple\nEnd\n";
  const Case cases[] = {
      {"a matrix declared again", redeclared, 0.0},
      {"a matrix declared again after a zero matrix", after_zero, 0.0},
      {"a matrix declared again by a continued job", continued, 0.0},
      {"a selection of covariances", selected, 0.0},
      {"a selection of raw data", selected_raw, 0.0},
      {"raw data viewed by %R", views_R, 0.0},
      {"fit value viewed by %F", view_of("F FU 1 1 = %F1"), 0.0},
      {"observed matrix viewed by %O", view_of("O SY 2 2 = %O1"), 0.0},
      {"table viewed by %C", views_C, 0.0},
      {"observed matrix of condition 1e11", ill, 0.0},
      {"two groups of five records", kTwoRecordGroups, kTwoRecordGroupsM2LL},
      {"the two schools' records", schools, 0.0},
      {"one factor by AWLS", awls, 0.0},
  };
  for (const Case& c : cases) {
    const std::string first = fit_and_save(c.job, "model.bin");
    const double F = fit::FITRES.F;
    if (c.m2ll != 0.0) { EXPECT_NEAR(F, c.m2ll, 1e-6) << c.what; }
    const std::string fitted = estimates(first);
    ASSERT_TRUE(fs::exists("model.bin")) << c.what;

    const std::string again = restore_and_fit("model.bin");
    EXPECT_EQ(again.find("error code"), std::string::npos) << c.what << "\n" << again;
    EXPECT_EQ(fit::FITRES.F, F) << c.what;
    EXPECT_EQ(estimates(again), fitted) << c.what;

    // Earlier versions saved the group table pointing at the summary's
    // means above the model (at its last word and beyond): such a file is
    // restored too, with the same figures.
    const int nx = file_int("model.bin", 2);
    const int ng = static_cast<int>(file_x("model.bin", 1));
    for (int g = 1; g <= ng; ++g)
      if (file_x("model.bin", 1 + gcol::kRecords * ng + g) >= 1.0)
        patch("model.bin", grptab_rec(ng, gcol::kObsMeans, g), BINPUTR(nx + 9.0 * (g - 1)));
    std::vector<std::uint8_t> bytes = save_seal::read_bytes("model.bin");
    save_seal::unseal(bytes);
    save_seal::write_bytes("model.bin", bytes);
    const std::string old = restore_and_fit("model.bin");
    EXPECT_EQ(old.find("error code"), std::string::npos) << c.what << "\n" << old;
    EXPECT_EQ(fit::FITRES.F, F) << c.what;
    EXPECT_EQ(estimates(old), fitted) << c.what;
  }
}

// Two ordinal items of three categories (0, 1, 2) in twelve records, their
// thresholds and polychoric correlation: a seed whose file holds the
// ordinal fit's category counts.  Its figures are compared only with its
// own undamaged restore.
const char* const kOrdinalPair =
    "Two ordinal items\n Data NGroups=1 NInputvars=2 NObservations=12\n Ordinal\n"
    "0 0\n0 1\n1 0\n1 1\n1 2\n2 1\n2 2\n0 0\n1 1\n2 2\n2 0\n0 2\nEnd\n"
    " Begin Matrices;\n  R ST 2 2 Free\n  T FU 2 2 Free\n End Matrices;\n"
    " Start .3 R 2 1\n Start -.5 T 1 1 T 1 2\n Start .5 T 2 1 T 2 2\n"
    " Covariance R /\n Thresholds T /\n Options Multiple\nEnd\n";

// A three by three contingency table with its thresholds and correlation:
// a seed whose file holds a table's rows, columns and total count.
const char* const kTable =
    "Three by three table\n Data NGroups=1 NInputvars=2 NObservations=200\n CTable 3 3\n"
    " 30 15 5\n 12 40 18\n 4 16 60\n"
    " Begin Matrices;\n  T FU 2 2 Free\n  R ST 2 2 Free\n End Matrices;\n"
    " Start .3 R 2 1\n Start -.5 T 1 1 T 2 1\n Start .5 T 1 2 T 2 2\n"
    " Thresholds T /\n Covariance R /\n Options Multiple\nEnd\n";

// Raw records (six cases of two variables), fitted case by case.
const char* const kRawRecords =
    "Raw records, saturated\n Data NGroups=1 NInputvars=2 NObservations=6\n RAw\n"
    " 1.0 2.0  2.0 2.5  3.0 4.5  4.0 3.5  5.0 6.0  2.5 3.0\n"
    " Begin Matrices;\n  S SY 2 2 Free\n  M FU 1 2 Free\n End Matrices;\n"
    " Start 1 S 1 1 S 2 2\n Start 3 M 1 1 M 1 2\n Covariance S /\n Means M /\n Options Multiple\nEnd\n";

// Variable-length records of one or two values, a mixture of two models
// with fixed weights: the records' likelihoods summed in logarithms.
const char* const kRecordMixture =
    "Records of two kinds\n Data NGroups=1 NInputvars=2 NObservations=7 NModels=2\n VL\n"
    " 2\n 1 2\n 1.0 2.0\n 2\n 1 2\n 2.0 2.5\n 1\n 1\n 3.0\n 2\n 1 2\n 4.0 3.5\n"
    " 1\n 2\n 6.0\n 2\n 1 2\n 5.0 5.5\n 2\n 1 2\n 0.5 1.5\n End VL\n"
    " Begin Matrices;\n  S SY 2 2 Free\n  M FU 1 2 Free\n  N FU 1 2 Free\n  W FU 2 1\n End Matrices;\n"
    " Start 1 S 1 1 S 2 2\n Start 2 M 1 1 M 1 2\n Start 4 N 1 1 N 1 2\n Matrix W .5 .5\n"
    " Covariance S _ S /\n Means M _ N /\n Weights W /\n Options Multiple\nEnd\n";

// Records in units of 1e9 and 1e-3 with start values and bounds of their
// scale and an interval on a mean: the fit on the optimizer's own scale.
const char* const kLargeUnits =
    "Large units\n Data NGroups=1 NInputvars=2 NObservations=6\n Rectangular\n"
    " 1.0E9 2.0E-3\n 2.0E9 2.5E-3\n 3.0E9 4.5E-3\n 4.0E9 3.5E-3\n 5.0E9 6.0E-3\n 2.5E9 3.0E-3\n End Rectangular\n"
    " Begin Matrices;\n  S SY 2 2 Free\n  M FU 1 2 Free\n End Matrices;\n"
    " Start 1E18 S 1 1\n Start 1E-6 S 2 2\n Start 3E9 M 1 1\n Start 3E-3 M 1 2\n"
    " Bound 0 1E20 S 1 1\n Bound -1E19 1E19 S 2 1\n Bound -1E11 1E11 M 1 1\n"
    " Covariance S /\n Means M /\n Interval M 1 1\n Options Multiple\nEnd\n";

// Two ordinal items whose category counts an HI statement gives (3 and 2:
// more than the records reach), with thresholds fixed far in the tail.
const char* const kOrdinalCounts =
    "Two ordinal items, counts given\n Data NGroups=1 NInputvars=2 NObservations=12\n Ordinal\n"
    "0 0\n0 1\n1 0\n1 1\n1 1\n0 1\n0 0\n0 0\n1 1\n1 0\n0 0\n2 1\nEnd\n HI 3 2\n"
    " Begin Matrices;\n  R ST 2 2 Free\n  T FU 3 2 Free\n End Matrices;\n"
    " Start .3 R 2 1\n Matrix T 0 0 2 9 4 9\n Fix T 3 1 T 2 2 T 3 2\n"
    " Covariance R /\n Thresholds T /\n Options Multiple\nEnd\n";

// A computed matrix shared by a second group ("Matrices = Group 1") and a
// calculation group: a seed whose file holds computed and equated matrices.
const char* const kAlgebraGroups =
    "Computed covariances\n Data NGroups=3 NInputvars=2 NObservations=50\n CMatrix\n 2\n .8 1.5\n"
    " Begin Matrices;\n  A FU 2 1 Free\n  E DI 2 2 Free\n End Matrices;\n Start .8 A 1 1 A 2 1\n Start .5 E 1 1 E 2 2\n"
    " Begin Algebra;\n  C = A*A' + E;\n End Algebra;\n Covariance C /\nEnd\n"
    "Second group\n Data NInputvars=2 NObservations=60\n CMatrix\n 2.1\n .7 1.4\n Matrices = Group 1\n Covariance C /\nEnd\n"
    "A calculation\n Calculation\n Begin Matrices;\n  F FU 1 2\n End Matrices;\n Matrix F 1 2\n Options Multiple\nEnd\n";

// Raw data whose covariance formula names the raw-data letter: evaluated
// case by case.
const char* const kRawLetter =
    "Raw letter in the covariances\n Data NGroups=1 NInputvars=2 NObservations=6\n Raw\n"
    " 1.0 2.0  2.0 2.5  3.0 4.5  4.0 3.5  5.0 6.0  2.5 3.0\n"
    " Begin Matrices;\n  S SY 2 2 Free\n  M FU 1 2 Free\n  Z FU 1 1\n  R FU 1 2 = %R\n End Matrices;\n"
    " Start 1 S 1 1 S 2 2\n Start 3 M 1 1 M 1 2\n Means M /\n Covariance S + R'*Z*R /\n Options RM Multiple\nEnd\n";

// How a run of a restored copy ended: refused (error 201 after the line
// that says why: a damaged file, or another version's stamp), stopped by
// another error the program reports (its code, message and group), or at
// the end of the run's report.
enum class Ending { Refused, OtherError, Completed, Unfinished };

const char* const kDamagedLine = "\n QV binary file is damaged or is not a QV binary file\n";

Ending ending(const std::string& report) {
  const bool why = report.find(kDamagedLine) != std::string::npos ||
                   report.find("\n QV binary file was written with incompatible earlier version\n") != std::string::npos;
  const std::size_t e = report.find("We have a problem whose error code is");
  if (e != std::string::npos) {
    if (report.find("Problem occurred in group #", e) == std::string::npos) return Ending::Unfinished;
    const bool code201 = report.compare(e, 42, "We have a problem whose error code is  201") == 0;
    if (why && code201 &&
        report.find(" Binary file format has changed since version 1.34 - SORRY!!", e) != std::string::npos)
      return Ending::Refused;
    return why || code201 ? Ending::Unfinished : Ending::OtherError;
  }
  if (why) return Ending::Unfinished;
  return report.find(" TOTAL ") != std::string::npos ? Ending::Completed : Ending::Unfinished;
}

const char* ending_name(Ending e) {
  switch (e) {
    case Ending::Refused: return "refused as damaged (error 201)";
    case Ending::OtherError: return "another reported error";
    case Ending::Completed: return "completed";
    default: return "unfinished";
  }
}

// Damaged copies of saved models.  Every copy that differs from the file as
// written fails its checksum and ends with error 201 and the line that says
// the file is damaged; so does every copy cut short.  The table names the
// words that the checks refuse even in a copy sealed again (its checksum
// made to match, as a file made by hand can be): the string count, the
// label slots of the titles, variable and matrix labels and intervals, the
// words of the record data (a value NaN or infinite, an ordinal category
// 1.5), a free parameter's value that is not a number (a signalling NaN
// crashed the bound advice), a formula's result address of 0 or off its
// code list (the covariance result at 0 wrote before the workspace and
// reported 0 parameters and chi-squared 0), addresses moved into the group
// table (the records' summary at 2 had the data summary write into the
// group table; the identification codes at 0), the matrix table's base, the
// ordinal fit's category counts (a count of 0 read before the thresholds,
// one past the largest category after them) and its threshold count, the
// numbers of the bound records and intervals, the iteration limit and a
// mixture's models count near 2^31, an integer workspace of one word, and
// the words derived from others: the sample size (-5, 0.5, 1e300), the
// statistics count and the determinant of the observed matrix, a table's
// rows, columns and total, an interval's critical value beside another
// percentage.  Random damage (flipped bits, words overwritten with NaN,
// infinities, huge, negative and fractional values) ends refused; sealed
// again, it ends refused (as damaged, or for a version stamp not this
// program's), with another reported error or completed, never cut off, and
// damage to the labels alone leaves the fit's value as it was.  The
// sanitizer build runs this table too.
TEST_F(SaveRestoreJobTest, DamagedCopiesOfSavedModelsAreRefusedOrGiveTheUndamagedFigures) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double snan = std::bit_cast<double>(std::uint64_t{0x7FF0000000000001});
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<double> bad_words = {nan, inf, -inf, 1e9, -1.0, 2.5, 2147483648.0};
  struct Seed {
    const char* what;
    std::string job;
  };
  const Seed seeds[] = {{"records", kTwoRecordGroups},
                        {"labelled factor", kLabelledFactor},
                        {"ordinal pair", kOrdinalPair},
                        {"table", kTable},
                        {"raw records", kRawRecords},
                        {"mixture of records", kRecordMixture},
                        {"large units", kLargeUnits},
                        {"ordinal counts given", kOrdinalCounts},
                        {"computed and equated matrices", kAlgebraGroups},
                        {"raw letter", kRawLetter}};
  std::mt19937 rng(20240517);
  for (const Seed& s : seeds) {
    const std::string saved = std::string("seed_") + std::to_string(&s - seeds) + ".bin";
    fit_and_save(s.job, saved);
    ASSERT_TRUE(fs::exists(saved)) << s.what;
    const std::vector<std::uint8_t> good = save_seal::read_bytes(saved);
    const long long recs = static_cast<long long>(good.size()) / BINRECL;
    const int nx = file_int(saved, 2);
    const int ns = file_int(saved, 14);
    const int ng = static_cast<int>(file_x(saved, 1));
    const long long ix0 = static_cast<long long>(nx) + 4LL * ns + 15;  // record of IX(k) is ix0 + k
    auto x_rec = [](double k) { return 15 + static_cast<long long>(k); };  // record of X(k)

    // The undamaged restore, whose figures the harmless damage keeps.
    const std::string undamaged = restore_and_fit(saved);
    ASSERT_EQ(ending(undamaged), Ending::Completed) << s.what << "\n" << undamaged;
    const double F = fit::FITRES.F;
    const std::string fitted = estimates(undamaged);

    // The words that must be refused: record numbers, and what is written.
    struct Damage {
      std::string what;
      long long rec;
      BinRec value;
      std::vector<std::pair<long long, BinRec>> more{};  // other records of the same damage
    };
    std::vector<Damage> refused;
    for (int n : {0, -1, 2000000000}) refused.push_back({"string count", 14, BINPUTI(n)});
    // The header: the iteration limit near 2^31 (its count overflowed), an
    // integer workspace of one word (the integer group table outside it).
    refused.push_back({"iteration limit 2^31-1", 9, BINPUTI(2147483647)});
    refused.push_back({"integers in use 1", 15, BINPUTI(1)});
    // The options fit code (which statistics the report prints) is one
    // that the groups' fit codes give: 7 is none, and 1 (chi-squared) is
    // not that of a job of records alone.
    refused.push_back({"options fit code 7", 12, BINPUTI(7)});
    {
      bool matrix_group = false;
      for (int g = 1; g <= ng; ++g) {
        const int code = static_cast<int>(file_x(saved, 1 + gcol::kFitCode * ng + g));
        if (code != kFitVL && code != kFitRaw && code != kFitOrdMix) matrix_group = true;
      }
      if (!matrix_group) refused.push_back({"options fit code 1 for records", 12, BINPUTI(1)});
    }
    for (int g = 1; g <= ng; ++g) {
      // The sample size: a positive whole number in the script's range.
      for (double v : {-5.0, 0.5, 1e300, nan})
        refused.push_back({"sample size " + std::to_string(v), grptab_rec(ng, gcol::kNobs, g), BINPUTR(v)});
      // The models count of a mixture near 2^31 (its products overflowed),
      // and 2^27 and 2^30 (the formula machine's block offsets overflowed):
      // more models than the workspace holds.
      for (int v : {2147483647, 1 << 27, 1 << 30})
        refused.push_back({"models count " + std::to_string(v), ix0 + 2 + static_cast<long long>(igcol::kModels) * ng + g,
                           BINPUTI(v)});
      // A data group taken as a constraint group (its expected matrix then
      // counted as constraints, none of its statistics).
      const bool data_group = file_x(saved, 1 + gcol::kKind * ng + g) == kKindData;
      if (data_group) {
        refused.push_back({"group kind constraint", grptab_rec(ng, gcol::kKind, g), BINPUTR(kKindConstraint)});
        refused.push_back({"group kind calculation", grptab_rec(ng, gcol::kKind, g), BINPUTR(kKindCalc)});
      }
      const int code = static_cast<int>(file_x(saved, 1 + gcol::kFitCode * ng + g));
      const double obs = file_x(saved, 1 + gcol::kObsData * ng + g);
      if (code == kFitML && obs >= 1.0) {
        // The determinant of the observed matrix and the statistics count
        // derive from the observed matrix.
        const double det = file_x(saved, 1 + gcol::kObsDet * ng + g);
        for (double v : {det * 1.5, det * 0.999, -det, 0.0, inf})
          refused.push_back({"determinant " + std::to_string(v), grptab_rec(ng, gcol::kObsDet, g), BINPUTR(v)});
        for (double v : {100.0, 5.0, 7.0})
          refused.push_back({"statistics count " + std::to_string(v), grptab_rec(ng, gcol::kNstat, g), BINPUTR(v)});
        // Addresses moved into the group table.
        refused.push_back({"observed matrix at 3", grptab_rec(ng, gcol::kObsData, g), BINPUTR(3.0)});
      }
      if (code == kFitTable) {
        // The table's rows and columns (3 by 3): the total no longer that
        // of the counts they cover.
        refused.push_back({"table rows 2", grptab_rec(ng, gcol::kTableRows, g), BINPUTR(2.0)});
        refused.push_back({"table columns 2", grptab_rec(ng, gcol::kTableCols, g), BINPUTR(2.0)});
        refused.push_back({"table rows 1e9", grptab_rec(ng, gcol::kTableRows, g), BINPUTR(1e9)});
        refused.push_back({"total count", grptab_rec(ng, gcol::kNobs, g), BINPUTR(201.0)});
        refused.push_back({"a count NaN", x_rec(obs) + 4, BINPUTR(nan)});
      }
      // A matrix of the group made larger (rows 1 -> 3 of a means vector
      // ended with "STOP 190" and no message) or made a view: its storage
      // no longer that of its declaration.
      {
        const double B0 = file_x(saved, 1 + gcol::kMattab * ng + g);
        for (int L = 1; L <= 26; ++L) {
          int type = static_cast<int>(file_x(saved, static_cast<long long>(B0) + mtab::kType + L - 1));
          if (!parameter_type(type)) continue;
          const double rows = file_x(saved, static_cast<long long>(B0) + mtab::kRows + L - 1);
          const std::string letter(1, static_cast<char>('A' + L - 1));
          refused.push_back({"rows of " + letter + " 2 more", x_rec(B0 + mtab::kRows + L - 1), BINPUTR(rows + 2.0)});
          refused.push_back({"matrix " + letter + " a view", x_rec(B0 + mtab::kType + L - 1), BINPUTR(kTypeViewFull)});
        }
      }
      // A matrix made smaller (a zero matrix, one row fewer of a matrix of
      // free elements) leaves words of its storage that nothing names; one
      // moved by a word leaves a word unnamed before or after it and runs
      // into what follows; one moved into its matrix table overlies it.
      {
        const double B0 = file_x(saved, 1 + gcol::kMattab * ng + g);
        for (int L = 1; L <= 26; ++L) {
          int type = static_cast<int>(file_x(saved, static_cast<long long>(B0) + mtab::kType + L - 1));
          if (!parameter_type(type)) continue;
          const double rows = file_x(saved, static_cast<long long>(B0) + mtab::kRows + L - 1);
          const double cols = file_x(saved, static_cast<long long>(B0) + mtab::kCols + L - 1);
          const double a = file_x(saved, static_cast<long long>(B0) + mtab::kAddr + L - 1);
          const int n = NELEM(type, static_cast<int>(rows), static_cast<int>(cols));
          if (n == 0) continue;
          const std::string letter(1, static_cast<char>('A' + L - 1));
          // (A matrix of fixed zeros made zero is the same matrix.)
          bool zeros = true;
          for (int k = 0; k < 2 * n && zeros; ++k) zeros = file_x(saved, static_cast<long long>(a) + k) == 0.0;
          if (!zeros)
            refused.push_back({"matrix " + letter + " made zero", x_rec(B0 + mtab::kType + L - 1), BINPUTR(kTypeZero)});
          // (The sole matrix of a calculation group may move into the
          // spare word behind it unseen.)
          for (double d : {1.0, -1.0})
            if (data_group)
              refused.push_back({"address of " + letter + " moved by " + std::to_string(d),
                                 x_rec(B0 + mtab::kAddr + L - 1), BINPUTR(a + d)});
          refused.push_back({"address of " + letter + " inside the matrix table", x_rec(B0 + mtab::kAddr + L - 1),
                             BINPUTR(B0 + 10.0)});
          bool all_free = type == kTypeFull && rows >= 2.0;
          for (int k = 0; k < n && all_free; ++k) all_free = file_x(saved, static_cast<long long>(a) + k) != 0.0;
          if (all_free)
            refused.push_back({"rows of " + letter + " 1 fewer", x_rec(B0 + mtab::kRows + L - 1), BINPUTR(rows - 1.0)});
        }
        // The covariance formula's text slot heads its code list, two words
        // before it.
        const double f = file_x(saved, 1 + gcol::kCovFormula * ng + g);
        if (f >= 1.0)
          for (double v : {0.0, f - 1.0})
            refused.push_back({"covariance text slot " + std::to_string(v), x_rec(B0 + mtab::kFormSlots + fslot::kCov),
                               BINPUTR(v)});
      }
      // A computed matrix's order is its result's, and it lies two words
      // past its text slot; a calculation group keeps the statistics of
      // its NI; the raw-data letter is the one viewing the raw data, and a
      // covariance formula naming it is evaluated case by case.
      {
        const double B0 = file_x(saved, 1 + gcol::kMattab * ng + g);
        for (int L = 1; L <= 26; ++L) {
          if (static_cast<int>(file_x(saved, static_cast<long long>(B0) + mtab::kType + L - 1)) != kTypeComputed) continue;
          const std::string letter(1, static_cast<char>('A' + L - 1));
          const double rows = file_x(saved, static_cast<long long>(B0) + mtab::kRows + L - 1);
          refused.push_back({"rows of computed " + letter + " 1 more", x_rec(B0 + mtab::kRows + L - 1), BINPUTR(rows + 1.0)});
          const double h = file_x(saved, static_cast<long long>(B0) + mtab::kFormSlots + L);
          refused.push_back({"text slot of computed " + letter + " 1 later", x_rec(B0 + mtab::kFormSlots + L), BINPUTR(h + 1.0)});
        }
        if (file_x(saved, 1 + gcol::kKind * ng + g) == kKindCalc)
          refused.push_back({"statistics of a calculation group", grptab_rec(ng, gcol::kNstat, g),
                             BINPUTR(file_x(saved, 1 + gcol::kNstat * ng + g) + 1.0)});
        const double R = file_x(saved, 1 + gcol::kRawLetter * ng + g);
        if (R != 0.0) {
          refused.push_back({"raw letter S", grptab_rec(ng, gcol::kRawLetter, g), BINPUTR('S' - 'A' + 1.0)});
          refused.push_back({"no per-case covariances", grptab_rec(ng, gcol::kCaseDepend, g), BINPUTR(0.0)});
        }
      }
      // A simulation group reads no data; a group of raw data keeps NI
      // values per case (the raw data end where the matrix table starts)
      // and reads no more variables than that.
      if (data_group) refused.push_back({"group kind simulation", grptab_rec(ng, gcol::kKind, g), BINPUTR(kKindSim)});
      if (code == kFitRaw) {
        const double ni = file_x(saved, 1 + gcol::kNi * ng + g);
        refused.push_back({"raw NI 1 fewer", grptab_rec(ng, gcol::kNi, g), BINPUTR(ni - 1.0)});
        refused.push_back({"raw variables past NI", grptab_rec(ng, gcol::kNvar, g), BINPUTR(ni + 1.0)});
      }
      // Options fit code 1 (maximum likelihood's statistics) is never left
      // beside a least squares group: the LS word sets it to 0.
      if (code == kFitML && file_int(saved, 12) == 1)
        refused.push_back({"a group made least squares", grptab_rec(ng, gcol::kFitCode, g), BINPUTR(kFitLS)});
      // The matrix table's first storage address moved into the group table.
      {
        const double B0 = file_x(saved, 1 + gcol::kMattab * ng + g);
        for (int L = 1; L <= 26; ++L)
          if (file_x(saved, static_cast<long long>(B0) + mtab::kAddr + L - 1) >= 1.0) {
            refused.push_back({"matrix storage at 3", x_rec(B0 + mtab::kAddr + L - 1), BINPUTR(3.0)});
            break;
          }
      }
      for (double v : bad_words) {
        refused.push_back({"title slot", grptab_rec(ng, gcol::kTitle, g), BINPUTR(v)});
        refused.push_back({"variable label slot", grptab_rec(ng, gcol::kVarLabels, g), BINPUTR(v)});
      }
      // The interval block (its address in the integer group table): a
      // count, then the element's word, critical value, percentage and label
      // slot of each request.
      const int ci = file_int(saved, ix0 + 2 + static_cast<long long>(igcol::kIntervals) * ng + g);
      if (ci >= 1) {
        for (double v : bad_words) {
          refused.push_back({"interval label slot", x_rec(ci) + 4, BINPUTR(v)});
          refused.push_back({"interval element", x_rec(ci) + 1, BINPUTR(v == 1e9 ? nx + 1.0 : v)});
          if (v != 2.5) refused.push_back({"interval count", x_rec(ci), BINPUTR(v)});
        }
        refused.push_back({"interval critical value", x_rec(ci) + 2, BINPUTR(nan)});
        refused.push_back({"interval percentage", x_rec(ci) + 3, BINPUTR(nan)});
        // The critical value derives from the percentage beside it: 6.635,
        // the 1 df chi-squared quantile of 99% (R: qchisq(0.99, 1) =
        // 6.634897), beside 95%; and 95%'s 3.841459 beside 90%.
        refused.push_back({"critical value of 99% beside 95%", x_rec(ci) + 2, BINPUTR(6.634896601021214)});
        refused.push_back({"percentage 90 beside 95%'s critical value", x_rec(ci) + 3, BINPUTR(90.0)});
        refused.push_back({"percentage 100", x_rec(ci) + 3, BINPUTR(100.0)});
        // The interval's label names its matrix, group, row and column: a
        // blank letter (the search read before the workspace), a group
        // past NG, a row past the matrix.
        const long long lab = 15LL + nx + 4LL * static_cast<long long>(file_x(saved, ci + 4)) - 3;
        for (const char* text : {"        ", " A 9999 ", " A   1 9"}) {
          BinRec r{};
          std::memcpy(r.data(), text, BINRECL);
          refused.push_back({std::string("interval label \"") + text + "\"", lab, r});
        }
        refused.push_back({"interval label slot 0", x_rec(ci) + 4, BINPUTR(0.0)});
        // The element's word moved to the next element (another free
        // parameter): the line of the labelled element printed that one.
        refused.push_back({"interval element word of the next element", x_rec(ci) + 1,
                           BINPUTR(file_x(saved, ci + 1) + 1.0)});
      }
      const double B = file_x(saved, 1 + gcol::kMattab * ng + g);
      refused.push_back({"matrix table base", grptab_rec(ng, gcol::kMattab, g), BINPUTR(0.0)});
      for (int L = 1; L <= 26; ++L) {
        const double lab = file_x(saved, static_cast<long long>(B) + mtab::kLabel + L - 1);
        if (lab >= 1.0)
          for (double v : bad_words) refused.push_back({"matrix label slot", x_rec(lab) + 2, BINPUTR(v)});
        // Each free parameter's value: behind the n specification numbers.
        int type = static_cast<int>(file_x(saved, static_cast<long long>(B) + mtab::kType + L - 1));
        if (!parameter_type(type)) continue;
        const double a = file_x(saved, static_cast<long long>(B) + mtab::kAddr + L - 1);
        const int n = NELEM(type, static_cast<int>(file_x(saved, static_cast<long long>(B) + mtab::kRows + L - 1)),
                            static_cast<int>(file_x(saved, static_cast<long long>(B) + mtab::kCols + L - 1)));
        for (int k = 0; k < n; ++k)
          if (file_x(saved, static_cast<long long>(a) + k) != 0.0)
            for (const auto& [v, name] : {std::pair{snan, " := signalling NaN"}, std::pair{nan, " := NaN"}})
              refused.push_back({std::string("value ") + std::to_string(k + 1) + " of the free matrix " +
                                     static_cast<char>('A' + L - 1) + name,
                                 x_rec(a) + n + k, BINPUTR(v)});
      }
      // Each formula's result address: 0, or any word but the one behind its
      // code list and the result's header.
      const std::pair<int, int> formulas[] = {{gcol::kCovFormula, gcol::kCovResult},
                                              {gcol::kMeansFormula, gcol::kMeansResult},
                                              {gcol::kWeightFormula, gcol::kWeightResult}};
      for (const auto& [fk, rk] : formulas) {
        const double f = file_x(saved, 1 + fk * ng + g);
        if (f < 1.0 || file_x(saved, static_cast<long long>(f)) < 1.0) continue;
        const double r = file_x(saved, 1 + rk * ng + g);
        for (double v : {0.0, r + 1.0, r - 1.0}) refused.push_back({"formula result address", grptab_rec(ng, rk, g), BINPUTR(v)});
      }
      const double P = file_x(saved, 1 + gcol::kRecords * ng + g);
      if (P >= 4.0) {
        const long long p = static_cast<long long>(P);
        for (double v : bad_words) {
          refused.push_back({"number of records", 15 + p - 1, BINPUTR(v == 1e9 ? nx : v)});
          refused.push_back({"length of the first record", 15 + p, BINPUTR(v == 1e9 ? nx : v)});
        }
        refused.push_back({"code of the first record", 15 + p + 2, BINPUTR(nan)});
        refused.push_back({"per-case area", 15 + p - 3, BINPUTR(nx)});
        // The first record's first value ([m, flag, m codes, m values]).
        const int m = static_cast<int>(file_x(saved, p));
        for (double v : {nan, inf})
          refused.push_back({"value of the first record " + std::to_string(v), 15 + p + 2 + m, BINPUTR(v)});
        if (code == kFitOrdMix)
          refused.push_back({"category 1.5 in the first record", 15 + p + 2 + m, BINPUTR(1.5)});
        // The identification codes that the fit reads: address 0 or inside
        // the group table.
        for (double v : {0.0, 2.0}) refused.push_back({"id-code address", grptab_rec(ng, gcol::kIdCodes, g), BINPUTR(v)});
        // The first record's pattern flag: 1 (a new pattern) at least; 0
        // had the fit reuse matrices of no record.
        refused.push_back({"pattern flag of the first record 0", 15 + p + 1, BINPUTR(0.0)});
        refused.push_back({"pattern flag of the first record 4", 15 + p + 1, BINPUTR(4.0)});
        // The second record's flag cleared where its codes differ.
        {
          const long long q = p + 2 * static_cast<long long>(file_x(saved, p)) + 2;
          bool differ = file_x(saved, q) != file_x(saved, p);
          for (int e = 0; e < static_cast<int>(file_x(saved, p)) && !differ; ++e)
            if (file_x(saved, q + 2 + e) != file_x(saved, p + 2 + e)) differ = true;
          if (file_x(saved, p - 1) >= 2.0 && differ)
            refused.push_back({"pattern flag of the second record 0", 15 + q + 1, BINPUTR(0.0)});
        }
        // The sample size of records is the number of records.
        if (code == kFitVL || (code >= kFitOrd12 && code <= kFitOrdMix)) {
          // Their statistics count is that of their variables.
          refused.push_back({"statistics count of records", grptab_rec(ng, gcol::kNstat, g),
                             BINPUTR(file_x(saved, 1 + gcol::kNstat * ng + g) + 94.0)});
          const double n = file_x(saved, p - 1);
          for (double v : {n + 1.0, n - 1.0, 2.0 * n})
            refused.push_back({"sample size " + std::to_string(v) + " beside " + std::to_string(n) + " records",
                               grptab_rec(ng, gcol::kNobs, g), BINPUTR(v)});
        }
      }
      // Raw records: NO cases of NI values, inside the model.
      const double raw = file_x(saved, 1 + gcol::kRawData * ng + g);
      if (raw >= 1.0)
        for (double v : {static_cast<double>(nx), 1e6})
          refused.push_back({"raw sample size " + std::to_string(v), grptab_rec(ng, gcol::kNobs, g), BINPUTR(v)});
      // The ordinal fit's summary area: the IWORKS index J of the category
      // counts, the largest category T, the threshold formula's element
      // count.  The first count at 0 has the summary count them all anew;
      // the others at 0 or below (the records reach category 2) and any
      // past T are refused.
      const double A = file_x(saved, 1 + gcol::kRecordBlock * ng + g);
      if (A >= 1.0) refused.push_back({"summary address 2", grptab_rec(ng, gcol::kRecordBlock, g), BINPUTR(2.0)});
      if (A >= 1.0 && code == kFitOrdMix)
        refused.push_back({"summary address 0", grptab_rec(ng, gcol::kRecordBlock, g), BINPUTR(0.0)});
      if (A >= 1.0 && code == kFitOrdMix) {
        const int J = static_cast<int>(file_x(saved, static_cast<long long>(A)));
        const int T = static_cast<int>(file_x(saved, static_cast<long long>(A) + 1));
        const int p = static_cast<int>(file_x(saved, 1 + gcol::kNvar * ng + g));
        ASSERT_GE(J, 1) << s.what;
        for (int k = 0; k < p; ++k) {
          refused.push_back({"category count " + std::to_string(k + 1) + " past the largest", ix0 + J + k, BINPUTI(T + 1)});
          if (k >= 1)
            for (int K : {0, -1}) refused.push_back({"category count " + std::to_string(k + 1), ix0 + J + k, BINPUTI(K)});
        }
        // The category counts' index into IWORKS, moved into the integer
        // group table (the summary wrote the counts over its interval
        // column: the fuzzer's crash).
        for (double v : {4.0, 11.0 * ng + 2.0})
          refused.push_back({"category index " + std::to_string(v), x_rec(A), BINPUTR(v)});
        // The largest category is the largest of the counts, as the summary
        // and an HI statement make it: one more, or every count lowered
        // below it.
        refused.push_back({"largest category one more than the counts", x_rec(A) + 1, BINPUTR(T + 1.0)});
        if (T >= 2) {
          Damage all{"every category count 1 below the largest category " + std::to_string(T), ix0 + J, BINPUTI(1)};
          for (int k = 1; k < p; ++k) all.more.emplace_back(ix0 + J + k, BINPUTI(1));
          refused.push_back(all);
        }
        refused.push_back({"threshold count", x_rec(A) + 2, BINPUTR(file_x(saved, static_cast<long long>(A) + 2) + 1.0)});
      }
      // The bound records: target, lower and upper bound.
      const int nb = static_cast<int>(file_x(saved, 1 + gcol::kBoundCount * ng + g));
      const double b0 = file_x(saved, 1 + gcol::kBounds * ng + g);
      for (int k = 0; k < 3 * nb; ++k) refused.push_back({"bound record word", x_rec(b0) + k, BINPUTR(nan)});
    }

    auto run_copy = [&](const std::vector<std::uint8_t>& bytes) {
      save_seal::write_bytes("m.bin", bytes);
      return restore_and_fit("m.bin");
    };
    // Each damaged copy is sealed again (its checksum made to match, as a
    // file made by hand can be): the checks of the words refuse it.  Not
    // sealed, the checksum refuses it.
    for (const Damage& d : refused) {
      std::vector<std::uint8_t> bytes = good;
      std::memcpy(bytes.data() + (d.rec - 1) * BINRECL, d.value.data(), BINRECL);
      for (const auto& [rec, value] : d.more) std::memcpy(bytes.data() + (rec - 1) * BINRECL, value.data(), BINRECL);
      if (bytes == good) continue;
      const std::string unsealed = run_copy(bytes);
      EXPECT_EQ(ending(unsealed), Ending::Refused) << s.what << ": " << d.what << " (not sealed)\n" << unsealed;
      save_seal::reseal(bytes);
      const std::string out = run_copy(bytes);
      EXPECT_EQ(ending(out), Ending::Refused) << s.what << ": " << d.what << "\n" << out;
      EXPECT_NE(out.find(kDamagedLine), std::string::npos) << s.what << ": " << d.what;
    }
    // Damage that only the checksum finds: a category count of the ordinal
    // fit changed within its range (a statement may set the counts so) and
    // a start value changed.
    {
      std::vector<Damage> summed;
      for (int g = 1; g <= ng; ++g) {
        const double A = file_x(saved, 1 + gcol::kRecordBlock * ng + g);
        const int code = static_cast<int>(file_x(saved, 1 + gcol::kFitCode * ng + g));
        if (A >= 1.0 && code == kFitOrdMix)
          summed.push_back({"category count 2 made 1", ix0 + static_cast<int>(file_x(saved, static_cast<long long>(A))) + 1,
                            BINPUTI(1)});
      }
      if (ns >= 2) {
        BinRec label{};
        for (auto& b : label) b = 'Q';
        summed.push_back({"a label changed", 15LL + nx + 5, label});
      }
      for (const Damage& d : summed) {
        std::vector<std::uint8_t> bytes = good;
        std::memcpy(bytes.data() + (d.rec - 1) * BINRECL, d.value.data(), BINRECL);
        const std::string out = run_copy(bytes);
        EXPECT_EQ(ending(out), Ending::Refused) << s.what << ": " << d.what << "\n" << out;
        EXPECT_NE(out.find(kDamagedLine), std::string::npos) << s.what << ": " << d.what;
      }
    }
    // Cut short, by any number of records or by a part of one: refused.
    for (long long keep : {0LL, 1LL, 14LL, 15LL + nx / 2, 15LL + nx, recs - 20, recs - 2, recs - 1}) {
      for (long long part : {0LL, 3LL}) {
        if (keep + 1 > recs) continue;
        const std::string out = run_copy(std::vector<std::uint8_t>(good.begin(), good.begin() + keep * BINRECL + part));
        EXPECT_EQ(ending(out), Ending::Refused) << s.what << ": " << keep << " records kept\n" << out;
        EXPECT_NE(out.find(kDamagedLine), std::string::npos) << s.what << ": " << keep << " records kept";
      }
    }
    // Random damage anywhere, then in the labels alone.
    const long long first_label = 15LL + nx + 1, last_label = 15LL + nx + 4LL * (ns - 1);
    std::uniform_int_distribution<long long> any_rec(1, recs);
    std::uniform_int_distribution<long long> label_rec(first_label, std::max(first_label, last_label));
    std::uniform_int_distribution<int> any_bit(0, 63);
    const double words[] = {nan, inf, -inf, 1e9, -1.0, 0.0, 1e300, 999999.0, 2147483648.0, 3.5};
    for (int k = 0; k < 160; ++k) {
      // Copies 0..79 keep the checksum they were written with; 80..159 are
      // sealed again after the damage, as by hand.
      const bool sealed = k >= 80;
      const bool labels = k % 80 >= 60;
      if (labels && ns < 2) continue;
      std::vector<std::uint8_t> bytes = good;
      const long long rec = labels ? label_rec(rng) : any_rec(rng);
      std::string what;
      if (k % 2 == 0) {
        const int bit = any_bit(rng);
        bytes[static_cast<std::size_t>((rec - 1) * BINRECL + bit / 8)] ^= static_cast<std::uint8_t>(1U << (bit % 8));
        what = "bit " + std::to_string(bit) + " of record " + std::to_string(rec);
      } else {
        const double w = words[static_cast<std::size_t>(k / 2) % std::size(words)];
        const BinRec r = BINPUTR(w);
        std::memcpy(bytes.data() + (rec - 1) * BINRECL, r.data(), BINRECL);
        what = "record " + std::to_string(rec) + " := " + std::to_string(w);
      }
      if (sealed) save_seal::reseal(bytes);
      const std::string out = run_copy(bytes);
      const Ending e = ending(out);
      SCOPED_TRACE(std::string(s.what) + ": " + what + (sealed ? " (sealed again), " : ", ") + ending_name(e));
      EXPECT_NE(e, Ending::Unfinished) << out;
      if (!sealed && bytes != good) {
        EXPECT_EQ(e, Ending::Refused) << out;
      } else if (bytes == good) {
        EXPECT_EQ(e, Ending::Completed) << out;
        EXPECT_EQ(fit::FITRES.F, F);
      } else if (labels && e != Ending::Refused) {
        EXPECT_EQ(e, Ending::Completed) << out;
        EXPECT_EQ(fit::FITRES.F, F);
      }
    }
  }
}

// An observed matrix that is not positive definite, in a copy sealed again:
// the restore stops as the data reader stops a script with that matrix
// (error 155, the matrix shown); it was fitted to a chi-squared of
// -12578371.390.
TEST_F(SaveRestoreJobTest, AnObservedMatrixNotPositiveDefiniteIsRefusedAsTheReaderRefusesIt) {
  fit_and_save(kLabelledFactor, "factor.bin");
  ASSERT_TRUE(fs::exists("factor.bin"));
  const int ng = static_cast<int>(file_x("factor.bin", 1));
  const double obs = file_x("factor.bin", 1 + gcol::kObsData * ng + 1);
  // S(2,1) = 10 beside variances 2 and 1.5.
  patch("factor.bin", 15 + static_cast<long long>(obs) + 1, BINPUTR(10.0));
  std::vector<std::uint8_t> bytes = save_seal::read_bytes("factor.bin");
  save_seal::reseal(bytes);
  save_seal::write_bytes("factor.bin", bytes);
  const std::string out = restore_and_fit("factor.bin");
  EXPECT_NE(out.find(" Your INPUT data matrix is not positive-definite"), std::string::npos) << out;
  EXPECT_NE(out.find("We have a problem whose error code is  155"), std::string::npos) << out;
  EXPECT_EQ(out.find(" Chi-squared fit of model"), std::string::npos) << out;
}

// Records with a definition variable: the means D*U, D holding the
// definition value of each record.
const char* const kDefinitionMeans =
    "Defvar missing\n Data NGroups=1 NInputvars=3 NObservations=2\n Labels y1 y2 age\n Rectangular\n"
    " 2.5 . 2\n 0.2 0.1 0\n End Rectangular\n Definition age ;\n"
    " Begin Matrices;\n  U FU 1 2\n  V SY 2 2\n  D FU 1 1\n End Matrices;\n Specification D\n  -1\n"
    " Matrix U 1 1\n Matrix V 1 0 1\n Covariance V /\n Means D*U /\n Options Multiple\nEnd\n";

// One record of two variables; the continued job declares a new matrix
// for the means, past the first job's model.
const char* const kContinuedNewMatrix =
    "One record\n Data NGroups=1 NInputvars=2 NObservations=1\n VLength\n 1\n 1 0.5\n End VLength\n"
    " Begin Matrices;\n  S SY 2 2\n  M FU 1 2\n End Matrices;\n Matrix S 1 0 4\n Matrix M 0 3\n"
    " Covariance S /\n Means M /\n Options MUltiple\nEnd\n"
    "#Group 1\n IC 2 1\n Begin Matrices;\n  N FU 1 2\n End Matrices;\n Matrix 1 N 0 3\n"
    " Covariance S /\n Means N /\n Options Multiple\nEnd\n";

// A calculation group whose covariance formula multiplies two matrices.
// Two matrices of fixed zeros in a calculation group without formulas.
const char* const kZeroMatrices =
    "Zero matrices\n Calculation NGroups=1\n Begin Matrices;\n  A FU 2 2\n  B SY 2 2\n End Matrices;\n"
    " Options Multiple\nEnd\n";

// A user-defined fit function summed over three rows of raw data.
const char* const kUserRows =
    "Least squares by rows\n Data NGroups=1 NInputvars=1 NObservations=3\n CMatrix\n  1\n RAwdata\n  1\n  2\n  3\n"
    " Begin Matrices;\n  R FU 1 1 = %R\n  A FU 1 1 Free\n End Matrices;\n Start 0.5 A 1 1\n Means A /\n"
    " Covariance (R-A)*(R-A) /\n Options RU RS Multiple\nEnd\n";

// One factor for three variables fitted by generalised least squares,
// which holds the observed matrix inverted.
const char* const kGlsFactor =
    "GLS factor\n Data NGroups=1 NInputvars=3 NObservations=100\n CMatrix\n 2\n .8 1.5\n .6 .5 1.2\n"
    " Begin Matrices;\n  L FU 3 1 Free\n  E DI 3 3 Free\n End Matrices;\n Start .7 L 1 1 L 2 1 L 3 1\n"
    " Start .5 E 1 1 E 2 2 E 3 3\n Covariance L*L' + E /\n Options GL Multiple\nEnd\n";

// Records whose IC statement gives two members code 2.
const char* const kSharedCodes =
    "VL records with IC 1 2 2\n Data NGroups=1 NInputvars=3 NObservations=4\n VLength\n"
    " 3\n 1 2 2  0.3 1.2 0.8\n 2\n 1 2  -0.4 0.9\n 2\n 2 2  1.5 0.2\n 1\n 2  0.7\n End VLength\n"
    " Begin Matrices;\n  S SY 3 3\n  M FU 1 3\n End Matrices;\n Matrix S 1.2 .5 1 .5 .3 1\n Matrix M .5 1 1\n"
    " IC 1 2 2\n Covariance S /\n Means M /\n Options Multiple\nEnd\n";

// A one-factor model whose options line asks for two output files.
const char* const kOutputFiles =
    "Output files\n Data NGroups=1 NInputvars=2 NObservations=50\n CMatrix\n 2\n .8 1.5\n"
    " Begin Matrices;\n  A FU 2 1 Free\n  E DI 2 2 Free\n End Matrices;\n Start .8 A 1 1 A 2 1\n Start .5 E 1 1 E 2 2\n"
    " Covariance A*A' + E /\n Options QVA=a.mat QVE=e.mat Multiple\nEnd\n";
const char* const kCalculationProduct =
    "A product\n Calculation NGroups=1\n Begin Matrices;\n  A FU 2 2\n  B FU 2 2\n End Matrices;\n"
    " Value 1 A 1 1\n Value 1 B 1 1\n Covariance A*B + A*B /\n Options Multiple\nEnd\n";

// Words that other words of the file derive, damaged in a copy sealed
// again.  A matrix's order changed so that a formula gives a result of
// another order than its stored header: the means of the records (D made
// 0 x 1, -2 ln L 11.814 for 5.814) and a calculation group's covariances
// (B made 2 x 1) were fitted and printed as the formulas gave them.  The
// words a matrix made smaller leaves behind read as the parameter list of
// a first job (U made LO 1 x 2: [1, 22] of a formula's code list taken for
// the list of letter V, while U and D lay before it, which a continued
// job's new letters never do); those of the first job's M made LO read as
// a letter the continued job declared again, where none of the letters its
// first fit listed stands past that list.  A matrix moved one word on, between two
// matrices (the first job's M, whose estimates the report prints: 3 and 1
// for 0 and 3): the spare word Qv leaves ends a group's declarations.  A
// matrix of zeros made smaller, its zeros read as the first storage of a
// matrix declared again where no letter stands past them (B made ST, its
// diagonal then 1).  The list of output requests moved by a word (its
// count then a request's code, its unused entries not zero).  A group's NI
// made 0 beside a row of one variable (the user's rows fit printed another
// observed matrix).  Generalised least squares made maximum likelihood
// while the file holds the observed matrix inverted (the inverse fitted
// as the data: chi-squared 349.573 for 57.950 in a case of six
// indicators).  The numbers of an IC statement moved by a word (1 2 2 read
// as 2 2 and the next item's first word).  All are refused as damaged
// (error 201).
TEST_F(SaveRestoreJobTest, ResealedOrdersAndAddressesThatOtherWordsDeriveAreRefused) {
  struct Case {
    const char* what;
    const char* job;
    char letter;  // a letter of group 1; 0 for a column of its group table, '*' for a word of its matrix table
    int word;     // the matrix-table block (type, rows, columns, address), the column or the word
    double value;
    double shift;  // added to the stored word when value is NaN
  };
  const double keep = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {
      {"D made 0 x 1: the means formula's order", kDefinitionMeans, 'D', mtab::kRows, 0.0, 0.0},
      {"U made LO: its words read as a first job's list", kDefinitionMeans, 'U', mtab::kType, kTypeLower, 0.0},
      {"B made 2 x 1: the covariance formula's order", kCalculationProduct, 'B', mtab::kCols, 1.0, 0.0},
      {"M moved by a word: a spare word before it", kContinuedNewMatrix, 'M', mtab::kAddr, keep, 1.0},
      {"M made LO: its words read as a letter the continued job declared again", kContinuedNewMatrix, 'M',
       mtab::kType, kTypeLower, 0.0},
      {"B of zeros made ST: no letter past its words", kZeroMatrices, 'B', mtab::kType, kTypeStand, 0.0},
      {"the output requests moved by a word", kOutputFiles, 0, gcol::kOutRequests, keep, 1.0},
      {"NI 0 beside one variable", kUserRows, 0, gcol::kNi, 0.0, 0.0},
      {"GLS made ML beside its inverted matrix", kGlsFactor, 0, gcol::kFitCode, kFitML, 0.0},
      {"the IC numbers moved by a word", kSharedCodes, '*', mtab::kIcCs, keep, 1.0},
  };
  for (const Case& c : cases) {
    fit_and_save(c.job, "model.bin");
    ASSERT_TRUE(fs::exists("model.bin")) << c.what;
    const int ng = static_cast<int>(file_x("model.bin", 1));
    if (c.job == kGlsFactor) ASSERT_EQ(file_x("model.bin", 1 + gcol::kObsInverted * ng + 1), 1.0);
    const std::string undamaged = restore_and_fit("model.bin");
    ASSERT_EQ(ending(undamaged), Ending::Completed) << c.what << "\n" << undamaged;
    const double B = file_x("model.bin", 1 + gcol::kMattab * ng + 1);
    const long long k = c.letter == 0     ? 1 + static_cast<long long>(c.word) * ng + 1
                        : c.letter == '*' ? static_cast<long long>(B) + c.word
                                          : static_cast<long long>(B) + c.word + (c.letter - 'A');
    const double v = std::isnan(c.value) ? file_x("model.bin", k) + c.shift : c.value;
    patch("model.bin", 15 + k, BINPUTR(v));
    save_seal::reseal_file("model.bin");
    const std::string out = restore_and_fit("model.bin");
    EXPECT_EQ(ending(out), Ending::Refused) << c.what << "\n" << out;
  }
}

}  // namespace
}  // namespace qv::jobctl
