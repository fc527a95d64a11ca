// The identification check (Options CHeck) on whole fits in four units of
// the data (1e-4, 1, 1000 and 1e6 times the examples' unit, start values
// and bounds of the data's size): the ACE model on MZ pairs alone and a
// three-factor model with free factor variances and loadings (no scale)
// are not identified and are flagged in every unit; the ACE model on MZ
// and DZ pairs and the factor model with standardised factors are
// identified and pass in every unit.
//
// References: refs/ident_refs.R (output refs/ident_refs.txt), on
// examples/ace_mz.dat, ace_dz.dat and hs9.cov times 10^p: the optimum by
// optim, and the eigenvalues of the Hessian by central differences written
// there, scaled to a unit diagonal (the ratio smallest / largest, 0.0517 for
// the ACE model and 0.0746 for the factor model in every unit; 1e-7 to 1e-6
// for the two that are not identified).  The unscaled ratio (0.042 for the
// factor model in the examples' unit, 1e-13 at 1000 and 1e-25 at 1e6) is
// what the check judged before, and it flagged the factor model in the
// other units; on the MZ pairs alone its difference Hessian, good to a
// percent, gave 0.0017 and passed.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "fit/fitstat.hpp"
#include "fit/hessian.hpp"
#include "ref_check.hpp"
#include "support/script_dir.hpp"

namespace qv::fit {
namespace {

namespace fs = std::filesystem;

const fs::path kExamples = fs::path(QV_FAMILIES_DIR) / ".." / ".." / ".." / "examples";

std::string num(double v) {
  char b[40];
  std::snprintf(b, sizeof b, "%.17g", v);
  return b;
}

// The data file of the examples with every number times f, into the
// scratch directory under the same name.
void scaled_copy(const char* name, double f) {
  std::ifstream in(kExamples / name);
  std::ofstream out(name);
  std::string line;
  while (std::getline(in, line)) {
    if (line.find('*') != std::string::npos) {
      out << line << "\n";
      continue;
    }
    std::istringstream s(line);
    double v = 0.0;
    std::string row;
    while (s >> v) row += (row.empty() ? "" : " ") + num(v * f);
    out << row << "\n";
  }
}

std::string ace(double k, bool dz) {
  const std::string lim = num(-10 * k) + " " + num(10 * k);
  const std::string group1 =
      " Data NGroups=" + std::string(dz ? "2" : "1") +
      " NInputvars=2 NObservations=150\n RAw File=ace_mz.dat\n"
      " Begin Matrices;\n  X LO 1 1 Free\n  Y LO 1 1 Free\n  Z LO 1 1 Free\n  H FU 1 1\n  M FU 1 1 Free\n"
      " End Matrices;\n Matrix H 0.5\n Start " + num(0.6 * k) + " X 1 1 Y 1 1 Z 1 1\n"
      " Bound " + lim + " X 1 1 1 Y 1 1 1 Z 1 1 1 M 1 1 1\n"
      " Covariance X*X'+Y*Y'+Z*Z' | X*X'+Y*Y' _\n            X*X'+Y*Y'      | X*X'+Y*Y'+Z*Z' /\n"
      " Means M | M /\n";
  if (!dz) return "MZ pairs alone\n" + group1 + " Options RM CHeck\nEnd\n";
  return "MZ pairs\n" + group1 + " Options RM\nEnd\nDZ pairs\n Data NInputvars=2 NObservations=150\n"
         " RAw File=ace_dz.dat\n Matrices = Group 1\n"
         " Covariance X*X'+Y*Y'+Z*Z' | H@X*X'+Y*Y' _\n            H@X*X'+Y*Y'    | X*X'+Y*Y'+Z*Z' /\n"
         " Means M | M /\n Options RM CHeck\nEnd\n";
}

// Three factors of hs9.cov: standardised (P ST, the scale set) or with
// free variances (P SY, no scale).
std::string cfa(double k, bool scale) {
  std::string s =
      "Three factors\n Data NGroups=1 NInputvars=9 NObservations=301\n CMatrix File=hs9.cov\n"
      " Begin Matrices;\n  L FU 9 3\n  P " + std::string(scale ? "ST" : "SY") +
      " 3 3 Free\n  E DI 9 9 Free\n End Matrices;\n"
      " Pattern L\n  1 0 0\n  1 0 0\n  1 0 0\n  0 1 0\n  0 1 0\n  0 1 0\n  0 0 1\n  0 0 1\n  0 0 1\n"
      " Start " + num(0.5 * k) + " L 1 1 TO L 9 3\n Start " + num(0.5 * k * k) + " E 1 1 TO E 9 9\n"
      " Start 0.3 P 2 1 P 3 1 P 3 2\n"
      " Bound " + num(-10 * k) + " " + num(10 * k) + " L 1 1 1 TO L 1 9 3\n"
      " Bound 0 " + num(10 * k * k) + " E 1 1 1 TO E 1 9 9\n";
  if (!scale) s += " Start 1 P 1 1 P 2 2 P 3 3\n Bound 0 10 P 1 1 1 P 1 2 2 P 1 3 3\n Bound -10 10 P 1 2 1 P 1 3 1 P 1 3 2\n";
  return s + " Covariance L*P*L' + E /\n Options CHeck\nEnd\n";
}

using IdentTest = testing_support::ScriptDirTest;

TEST_F(IdentTest, TheVerdictIsTheSameInEveryUnit) {
  struct Case {
    const char* name;
    std::string (*script)(double k);
    double value0;      // the fit value in the examples' unit (chi-squared or -2 ln L)
    double jacobian;    // -2 ln L rises by jacobian * ln 10 per power of ten (0: chi-squared)
    bool identified;
    double ratio;       // the scaled ratio (identified models)
  };
  const Case cases[] = {
      {"ACE, MZ pairs alone", [](double k) { return ace(k, false); }, 743.002132, 2.0 * 150 * 2, false, 0.0},
      {"ACE, MZ and DZ pairs", [](double k) { return ace(k, true); }, 1528.275107, 2.0 * 300 * 2, true, 0.0517},
      {"factor model, no scale", [](double k) { return cfa(k, false); }, 85.022053, 0.0, false, 0.0},
      {"factor model, standardised factors", [](double k) { return cfa(k, true); }, 85.022053, 0.0, true, 0.0746},
  };
  for (const Case& c : cases) {
    for (int p : {-4, 0, 3, 6}) {
      SCOPED_TRACE(std::string(c.name) + " in unit 1e" + std::to_string(p));
      const double k = std::pow(10.0, p);
      scaled_copy("ace_mz.dat", k);
      scaled_copy("ace_dz.dat", k);
      scaled_copy("hs9.cov", k * k);
      const std::string out = run_script(c.script(k));
      EXPECT_TRUE(testing_support::near_ref(FITRES.F, c.value0 + c.jacobian * p * std::log(10.0), 2e-6, 2e-4));
      const bool passed = out.find(" Eigenvalue test suggests model is identified") != std::string::npos;
      const bool flagged = out.find(" Eigenvalue check indicates ill-conditioning") != std::string::npos;
      EXPECT_EQ(passed, c.identified) << out;
      EXPECT_EQ(flagged, !c.identified) << out;
      if (c.identified) {
        EXPECT_TRUE(testing_support::near_ref(SECOV.IDRATIO, c.ratio, 0.03));
      } else {
        EXPECT_LT(std::abs(SECOV.IDRATIO), 1e-4);
      }
    }
  }
}

}  // namespace
}  // namespace qv::fit
