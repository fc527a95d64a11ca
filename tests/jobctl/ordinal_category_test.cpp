// Ordinal records hold categories, whole numbers: a fraction is an error when
// the data section ends (error 175, as a value that is not a number), while
// the values of the definition variables may be any numbers.
#include <gtest/gtest.h>

#include <string>

#include "support/script_dir.hpp"

namespace qv::jobctl {
namespace {

using OrdinalCategoryTest = testing_support::ScriptDirTest;

// Two ordinal items and one more variable, which the case makes a
// definition variable or leaves an item; correlations and thresholds fixed
// (the data section's check is what is tested, not the fit).
std::string ordinal_job(const std::string& records, bool definition) {
  const std::string p = definition ? "2" : "3";
  return "Ordinal items\n Data NGroups=1 NInputvars=3 NObservations=4\n Labels y1 y2 x\n Ordinal\n" + records +
         " End\n" + (definition ? " Definition x ;\n" : std::string()) + " Begin Matrices;\n  R ST " + p + " " + p +
         "\n  T FU 1 " + p + "\n End Matrices;\n Matrix R .2 .2 .2\n"
         " Covariance R /\n Thresholds T /\nEnd\n";
}

TEST_F(OrdinalCategoryTest, ACategoryThatIsNotAWholeNumberIsAnError) {
  struct Case {
    const char* what;
    std::string records;
    bool definition;
    const char* message;  // the record's note before error 175; empty: no error
    const char* value;
  };
  const Case cases[] = {
      {"1.5 as a category", " 0 1 1\n 1 1.5 0\n 1 0 1\n 0 0 0\n", false,
       " Ordinal data: record 2 holds a category that is not a whole number:", "1.50000000"},
      {"-0.25 as a category", " -0.25 1 1\n 1 1 0\n 1 0 1\n 0 0 0\n", false,
       " Ordinal data: record 1 holds a category that is not a whole number:", "-0.250000000"},
      {"a fraction in the third item", " 0 1 1\n 1 1 0\n 1 0 0.5\n 0 0 0\n", false,
       " Ordinal data: record 3 holds a category that is not a whole number:", "0.500000000"},
      {"the same fraction as a definition value", " 0 1 1\n 1 1 0\n 1 0 0.5\n 0 0 0\n", true, "", ""},
      {"whole categories", " 0 1 1\n 1 1 0\n 1 0 1\n 0 0 0\n", false, "", ""},
  };
  for (const Case& c : cases) {
    const std::string out = run_script(ordinal_job(c.records, c.definition));
    const std::size_t e = out.find("We have a problem whose error code is");
    if (*c.message != '\0') {
      ASSERT_NE(e, std::string::npos) << c.what << "\n" << out;
      const std::size_t m = out.find(c.message);
      ASSERT_NE(m, std::string::npos) << c.what << "\n" << out;
      EXPECT_LT(out.find(c.value, m), e) << c.what << "\n" << out;
      EXPECT_EQ(out.compare(e, 42, "We have a problem whose error code is  175"), 0) << c.what << "\n" << out;
      EXPECT_NE(out.find(" The run-time input system reported a read error; please check your data file", e),
                std::string::npos)
          << c.what;
    } else {
      EXPECT_EQ(e, std::string::npos) << c.what << "\n" << out;
      EXPECT_NE(out.find("Summary of VL file data for group 1"), std::string::npos) << c.what << "\n" << out;
    }
  }
}

}  // namespace
}  // namespace qv::jobctl
