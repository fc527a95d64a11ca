// The binary save file with whole scripts run in-process by the main
// program: a model saved after its fit is restored with the same figures,
// and damaged copies of saved models end with an error or a fit, never with
// a crash (the sanitizer build runs this table too).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "fit/fitstat.hpp"
#include "jobctl/mainprog.hpp"
#include "jobctl/savefile.hpp"
#include "jobbase/tabnames.hpp"
#include "jobbase/workspace.hpp"
#include "support/reset.hpp"
#include "support/script_dir.hpp"
#include "support/script_unit.hpp"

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
  struct Case {
    const char* what;
    std::string job;
    double m2ll;  // closed form of -2 ln L, 0 when none
  };
  const Case cases[] = {
      {"two groups of five records", kTwoRecordGroups, kTwoRecordGroupsM2LL},
      {"the two schools' records", schools, 0.0},
  };
  for (const Case& c : cases) {
    const std::string first = fit_and_save(c.job, "model.bin");
    const double F = fit::FITRES.F;
    if (c.m2ll != 0.0) EXPECT_NEAR(F, c.m2ll, 1e-6) << c.what;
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
    for (int g = 1; g <= ng; ++g) patch("model.bin", grptab_rec(ng, gcol::kObsMeans, g), BINPUTR(nx + 9.0 * (g - 1)));
    const std::string old = restore_and_fit("model.bin");
    EXPECT_EQ(old.find("error code"), std::string::npos) << c.what << "\n" << old;
    EXPECT_EQ(fit::FITRES.F, F) << c.what;
    EXPECT_EQ(estimates(old), fitted) << c.what;
  }
}

// Damaged copies of saved models: truncations, flipped bytes and words
// overwritten with NaN, infinities, huge, negative and fractional values,
// among them the string count, the label slots of the titles, variable and
// matrix labels and intervals, and the words of the record data.  Each run
// ends with an error (the program's stop) or a fit; the table names the
// words that must be refused as damaged.
TEST_F(SaveRestoreJobTest, DamagedCopiesOfSavedModelsEndWithAnErrorNeverACrash) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<double> bad_words = {nan, inf, -inf, 1e9, -1.0, 2.5, 2147483648.0};
  struct Seed {
    const char* what;
    std::string job;
  };
  const Seed seeds[] = {{"records", kTwoRecordGroups}, {"labelled factor", kLabelledFactor}};
  std::mt19937 rng(20240517);
  int runs = 0;
  for (const Seed& s : seeds) {
    const std::string saved = std::string("seed_") + std::to_string(&s - seeds) + ".bin";
    fit_and_save(s.job, saved);
    ASSERT_TRUE(fs::exists(saved)) << s.what;
    const std::vector<char> good = [&] {
      std::ifstream in(saved, std::ios::binary);
      return std::vector<char>(std::istreambuf_iterator<char>(in), {});
    }();
    const long long recs = static_cast<long long>(good.size()) / BINRECL;
    const int nx = file_int(saved, 2);
    const int ng = static_cast<int>(file_x(saved, 1));

    // The words that must be refused: record numbers, and what is written.
    struct Damage {
      std::string what;
      long long rec;
      BinRec value;
    };
    std::vector<Damage> refused;
    for (int ns : {0, -1, 2000000000}) refused.push_back({"string count", 14, BINPUTI(ns)});
    for (int g = 1; g <= ng; ++g) {
      for (double v : bad_words) {
        refused.push_back({"title slot", grptab_rec(ng, gcol::kTitle, g), BINPUTR(v)});
        refused.push_back({"variable label slot", grptab_rec(ng, gcol::kVarLabels, g), BINPUTR(v)});
      }
      // The interval block (its address in the integer group table): a
      // count, then the element's word, critical value, percentage and label
      // slot of each request.
      const int ns = file_int(saved, 14);
      const long long ix0 = static_cast<long long>(nx) + 4LL * ns + 15;  // record of IX(k) is ix0 + k
      const int ci = file_int(saved, ix0 + 2 + static_cast<long long>(igcol::kIntervals) * ng + g);
      if (ci >= 1) {
        for (double v : bad_words) {
          refused.push_back({"interval label slot", 15 + static_cast<long long>(ci) + 4, BINPUTR(v)});
          refused.push_back({"interval element", 15 + static_cast<long long>(ci) + 1, BINPUTR(v == 1e9 ? nx + 1.0 : v)});
          if (v != 2.5) refused.push_back({"interval count", 15 + static_cast<long long>(ci), BINPUTR(v)});
        }
      }
      const double B = file_x(saved, static_cast<long long>(1 + gcol::kMattab * ng + g));
      for (int L = 1; L <= 26; ++L) {
        const double lab = file_x(saved, static_cast<long long>(B) + mtab::kLabel + L - 1);
        if (lab >= 1.0)
          for (double v : bad_words) refused.push_back({"matrix label slot", 15 + static_cast<long long>(lab) + 2, BINPUTR(v)});
      }
      const double P = file_x(saved, static_cast<long long>(1 + gcol::kRecords * ng + g));
      if (P >= 4.0) {
        const long long p = static_cast<long long>(P);
        for (double v : bad_words) {
          refused.push_back({"number of records", 15 + p - 1, BINPUTR(v == 1e9 ? nx : v)});
          refused.push_back({"length of the first record", 15 + p, BINPUTR(v == 1e9 ? nx : v)});
        }
        refused.push_back({"code of the first record", 15 + p + 2, BINPUTR(nan)});
        refused.push_back({"per-case area", 15 + p - 3, BINPUTR(nx)});
      }
    }

    auto run_copy = [&](const std::vector<char>& bytes) {
      std::ofstream("m.bin", std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
      ++runs;
      return restore_and_fit("m.bin");
    };
    for (const Damage& d : refused) {
      std::vector<char> bytes = good;
      std::memcpy(bytes.data() + (d.rec - 1) * BINRECL, d.value.data(), BINRECL);
      const std::string out = run_copy(bytes);
      EXPECT_NE(out.find(" QV binary file is damaged or is not a QV binary file\n"), std::string::npos)
          << s.what << ": " << d.what << "\n" << out;
    }
    // Truncations and random damage: an error or a fit, whichever.
    for (long long keep : {0LL, 1LL, 14LL, 15LL + nx / 2, 15LL + nx, recs - 20, recs - 1}) {
      std::vector<char> bytes(good.begin(), good.begin() + keep * BINRECL);
      run_copy(bytes);
    }
    std::uniform_int_distribution<long long> any_rec(1, recs);
    std::uniform_int_distribution<int> any_bit(0, 63);
    const double words[] = {nan, inf, -inf, 1e9, -1.0, 0.0, 1e300, 999999.0, 2147483648.0, 3.5};
    for (int k = 0; k < 60; ++k) {
      std::vector<char> bytes = good;
      const long long rec = any_rec(rng);
      if (k % 2 == 0) {
        const int bit = any_bit(rng);
        bytes[static_cast<std::size_t>((rec - 1) * BINRECL + bit / 8)] ^= static_cast<char>(1 << (bit % 8));
      } else {
        const BinRec r = BINPUTR(words[static_cast<std::size_t>(k / 2) % std::size(words)]);
        std::memcpy(bytes.data() + (rec - 1) * BINRECL, r.data(), BINRECL);
      }
      run_copy(bytes);
    }
  }
  EXPECT_GT(runs, 200);
}

}  // namespace
}  // namespace qv::jobctl
