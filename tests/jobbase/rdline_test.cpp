#include <filesystem>
#include <string>

#include "script_fixture.hpp"
#include "support/failing_input.hpp"

namespace qv::jobbase {
namespace {

using testing_support::capture;
using testing_support::write_file;

class RdlineTest : public testing_support::ScriptTest {};

TEST(RdlineStrings, LentrmCountsTrailingBlanksAndControls) {
  EXPECT_EQ(LENTRM("abc  "), 3);
  EXPECT_EQ(LENTRM("abc\r\t \x01"), 3);
  EXPECT_EQ(LENTRM("    "), 0);
  EXPECT_EQ(LENTRM(""), 0);
  EXPECT_EQ(LENTRM("ab\xe9"), 3);  // bytes above 127 are ordinary characters
}

TEST(RdlineStrings, LjustMovesTextLeftInPlace) {
  std::string s = "   ab c  ";
  const std::string r = LJUST(s);
  EXPECT_EQ(s, "ab c     ");
  EXPECT_EQ(r.size(), 1200u);
  EXPECT_EQ(r.substr(0, 5), "ab c ");
  std::string t = "\tab";  // only the blank counts as leading
  LJUST(t);
  EXPECT_EQ(t, "\tab");
}

TEST(RdlineStrings, UpcaseLettersAndControls) {
  std::string s = "ab\tc!d";
  EXPECT_EQ(UPCASE(s, 4), 0);
  EXPECT_EQ(s, "AB C!d");
  std::string t = "abc";
  UPCASE(t, 0);
  EXPECT_EQ(t, "abc");
}

TEST_F(RdlineTest, LineIsJustifiedUpcasedAndCounted) {
  feed("\n   \n   Title of My Job  \n");
  RDLINE();
  EXPECT_EQ(line(), "TITLE OF MY JOB");
  EXPECT_EQ(LINBUF.RAWLIN.substr(0, 15), "Title of My Job");
  EXPECT_EQ(CURSOR.ICOL, 1);
  EXPECT_EQ(CURSOR.LLEN, 15);
  EXPECT_TRUE(CURSOR.NEWLIN);
  EXPECT_EQ(MAINPR.LINENO, 3);  // the blank lines count
  RDLINE();
  EXPECT_EQ(CURSOR.ICOL, 0);  // end of input
  EXPECT_TRUE(CURSOR.NEWLIN);
  EXPECT_EQ(LINBUF.PRVLIN.substr(0, 15), "TITLE OF MY JOB");
}

TEST_F(RdlineTest, CommentLinesAreShownEvenWithoutEcho) {
  feed("   ! a Comment\nnext\n");
  const std::string out = capture([] { RDLINE(); });
  EXPECT_EQ(out, " ! a Comment\n");
  EXPECT_EQ(line(), "NEXT");
  EXPECT_EQ(MAINPR.LINENO, 2);
}

TEST_F(RdlineTest, TrailingCommentIsBlankedInBothBuffers) {
  MAINPR.ECHOLN = true;
  feed("a b ! Note\n");
  const std::string out = capture([] { RDLINE(); });
  EXPECT_EQ(out, " A B ! NOTE\n");  // the echo shows the line before the comment is cut
  EXPECT_EQ(CURSOR.LLEN, 3);
  EXPECT_EQ(line(), "A B");
  EXPECT_EQ(LINBUF.RAWLIN.substr(0, 10), "a b       ");
}

TEST_F(RdlineTest, LineOfOnlyCommentAfterControlIsEchoedBlankAndSkipped) {
  MAINPR.ECHOLN = true;
  feed("\t! hidden\nnext\n");
  const std::string out = capture([] { RDLINE(); });
  EXPECT_EQ(out, "  ! HIDDEN\n" + std::string(10, ' ') + "\n NEXT\n");
  EXPECT_EQ(line(), "NEXT");
}

TEST_F(RdlineTest, MetaLineKeepsItsExclamationMarks) {
  feed("!@hello there ! not a comment\n");
  const std::string out = capture([] { RDLINE(); });
  EXPECT_TRUE(LINBUF.META);
  EXPECT_EQ(line(), "!@HELLO THERE ! NOT A COMMENT");
  RDLINE();
  EXPECT_EQ(CURSOR.ICOL, 0);
}

TEST_F(RdlineTest, OrdinaryLineClearsTheMetaFlag) {
  feed("!@x\ny\n");
  RDLINE();
  EXPECT_TRUE(LINBUF.META);
  RDLINE();
  EXPECT_FALSE(LINBUF.META);
}

TEST_F(RdlineTest, MixedCaseIncludeIsAnOrdinaryLine) {
  feed("#Include somefile\n");
  RDLINE();
  EXPECT_EQ(line(), "#INCLUDE SOMEFILE");
  EXPECT_EQ(INCSTK.INCDEP, 1);
}

TEST_F(RdlineTest, ControlCharactersBecomeBlanksInLineOnly) {
  feed("a\tb\r\n");
  RDLINE();
  EXPECT_EQ(line(), "A B");
  EXPECT_EQ(LINBUF.RAWLIN.substr(0, 3), "a\tb");
  EXPECT_EQ(CURSOR.LLEN, 3);
}

// A record keeps its first 1200 characters.  Text lost past the cut is
// said where it could matter: a warning naming the line when the cut falls
// between words; nothing when what is lost is blank or inside a comment.
TEST_F(RdlineTest, LongLinesAreCutAt1200) {
  struct Case {
    const char* what;
    std::string record;
    bool warned;
  };
  const std::string words = std::string(1199, 'x') + " yy";
  const Case cases[] = {
      {"a word past the cut", words, true},
      {"blanks past the cut", std::string(1200, 'x') + "    ", false},
      {"a comment begun before the cut", "a ! " + std::string(1300, 'c'), false},
      {"a comment line", "! " + std::string(1300, 'c'), false},
  };
  for (const Case& c : cases) {
    feed("first\n" + c.record + "\nlast\n");
    RDLINE();
    const std::string out = capture([] { RDLINE(); });
    const bool warned = out.find(" *** WARNING! ***\n Line 2 of your input script is longer than 1200 "
                                 "characters:\n what follows column 1200 is not read.\n") != std::string::npos;
    EXPECT_EQ(warned, c.warned) << c.what << out;
    EXPECT_LE(CURSOR.LLEN, 1200) << c.what;
    EXPECT_EQ(LINBUF.LINE.size(), 1200u) << c.what;
  }
}

TEST_F(RdlineTest, EchoFollowsEcholn) {
  feed("one\ntwo\n");
  MAINPR.ECHOLN = true;
  EXPECT_EQ(capture([] { RDLINE(); }), " ONE\n");
  MAINPR.ECHOLN = false;
  EXPECT_EQ(capture([] { RDLINE(); }), "");
}

TEST_F(RdlineTest, NestedIncludesWithNotesAndLineNumbers) {
  const std::string f2 = write_file("inc2.qv", "inner\n");
  const std::string f1 = write_file("inc1.qv", "first\n#include " + f2 + "\nlast of one\n");
  feed("top\n\n#include " + f1 + "\nafter\n");
  auto pad80 = [](const std::string& s) { return s + std::string(80 - s.size(), ' '); };

  RDLINE();
  EXPECT_EQ(line(), "TOP");
  std::string out = capture([] { RDLINE(); });
  EXPECT_EQ(out, "\n Note: Opening #include file   1 " + pad80(f1) + "\n\n");
  EXPECT_EQ(line(), "FIRST");
  EXPECT_EQ(MAINPR.LINENO, 1);
  EXPECT_EQ(INCSTK.INCDEP, 2);
  EXPECT_EQ(INCSTK.INUNIT, 15);
  EXPECT_EQ(runtime::trim_right(INCSTK.INCNAM), f1);

  out = capture([] { RDLINE(); });
  EXPECT_EQ(out, "\n Note: Opening #include file   2 " + pad80(f2) + "\n\n");
  EXPECT_EQ(line(), "INNER");
  EXPECT_EQ(INCSTK.INCDEP, 3);
  EXPECT_EQ(INCSTK.INUNIT, 16);

  out = capture([] { RDLINE(); });
  EXPECT_EQ(out, "\n Note: Closing #include file 2\n\n");
  EXPECT_EQ(line(), "LAST OF ONE");
  EXPECT_EQ(MAINPR.LINENO, 3);  // resumes after the include line

  out = capture([] { RDLINE(); });
  EXPECT_EQ(out, "\n Note: Closing #include file 1\n\n");
  EXPECT_EQ(line(), "AFTER");
  EXPECT_EQ(MAINPR.LINENO, 4);
  EXPECT_EQ(INCSTK.INCDEP, 1);
  EXPECT_EQ(INCSTK.INUNIT, testing_support::kScriptUnit);

  RDLINE();
  EXPECT_EQ(CURSOR.ICOL, 0);
}

TEST_F(RdlineTest, IncludeAtEndOfFileReturnsToParentEnd) {
  const std::string f1 = write_file("inc3.qv", "only\n");
  feed("#include " + f1 + "\n");
  capture([] { RDLINE(); });
  EXPECT_EQ(line(), "ONLY");
  capture([] { RDLINE(); });
  EXPECT_EQ(CURSOR.ICOL, 0);
  EXPECT_EQ(INCSTK.INCDEP, 1);
}

using RdlineDeathTest = RdlineTest;

TEST_F(RdlineDeathTest, IncludeErrors) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Standard output goes to standard error inside the dying child so that
  // the report can be matched.
  feed("#include\n");
  EXPECT_EXIT({ dup2(2, 1); RDLINE(); }, ::testing::ExitedWithCode(1),
              "error code is  199.*filename on the same line when using #include.*STOP 911");
  feed("#include /no/such/file.qv\n");
  EXPECT_EXIT({ dup2(2, 1); RDLINE(); }, ::testing::ExitedWithCode(1),
              "error code is  169.*Error: file not found:\n /no/such/file.qv.*Remember that UNIX");
  const std::string self = testing_support::temp_path("self.qv");
  write_file("self.qv", "#include " + self + "\n");
  feed("#include " + self + "\n");
  EXPECT_EXIT({ dup2(2, 1); for (;;) RDLINE(); }, ::testing::ExitedWithCode(1),
              "error code is  213.*over 100 times");
}

// A cut that splits a word (a number read short) stops the run at its line.
TEST_F(RdlineDeathTest, CutInsideAWordStopsTheRun) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  feed("title\n" + std::string(1195, ' ') + "M 2.75\n");
  EXPECT_EXIT({ dup2(2, 1); RDLINE(); RDLINE(); }, ::testing::ExitedWithCode(1),
              " Line 2 of your input script is longer than 1200 characters\n and the cut at column 1200 falls "
              "inside a number or a name.\n\n  We have a problem whose error code is  175\n  and which I ran "
              "across at line number    2\n");
}

// A record that cannot be read is a read error, never the end of the file:
// the run stops with error 175, the line number counting the record that
// failed and the line before it saying where and why.  Standard input here
// is a pipe that holds the text and then fails; "dir" stands for a
// directory, whose reading fails at once.
TEST_F(RdlineDeathTest, ReadErrorsStopTheRun) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string dir = testing_support::temp_path("dir");
  std::filesystem::create_directories(dir);
  struct Case {
    const char* name;
    std::string stdin_text;  // standard input, which then fails
    std::string script;      // or a script file, read in its place
    std::string report;
  };
  const std::string again = "Resource temporarily unavailable";
  const Case cases[] = {
      {"nothing readable on standard input", "", "",
       "\n Read error at line 1 of your input script: " + again +
           "\n\n  We have a problem whose error code is  175\n  and which I ran across at line number    1\n"
           " of your input script\n \n \n  The run-time input system reported a read error;"},
      {"standard input fails after two lines", "title\n\nsecond\n", "",
       "Read error at line 4 of your input script: " + again + "\n(.*\n)*.*line number    4\n"},
      // A line cut short by the error is not taken for the last line.
      {"standard input fails inside a line", "title\npart of a li", "",
       "Read error at line 2 of your input script: " + again + "\n(.*\n)*.*line number    2\n"},
      {"include of a directory", "", "one\n#include " + dir + "\n",
       "Read error at line 1 of your include file: Is a directory\n(.*\n)*.*line number    1\n"
       " of your include file: \n /[^\n]*_dir +\n"},  // the dying child's own directory
      {"include file that ends, then standard input fails", "#include INC\nafter\n", "",
       "Closing #include file 1\n\n Read error at line 3 of your input script: " + again},
  };
  const std::string inc = write_file("inc_ok.qv", "inner\n");
  for (const Case& c : cases) {
    std::string text = c.stdin_text;
    if (const auto at = text.find("INC"); at != std::string::npos) text.replace(at, 3, inc);
    if (!c.script.empty()) feed(c.script);
    EXPECT_EXIT(
        {
          if (c.script.empty() && !::qv::testing_support::stdin_fails_after(text)) _exit(3);
          ::dup2(2, 1);
          do RDLINE();
          while (CURSOR.ICOL != 0);
          _exit(0);  // taken for the end of the input
        },
        ::testing::ExitedWithCode(1), ::testing::ContainsRegex(c.report + "(.*\n)*STOP 911"))
        << c.name;
    if (!c.script.empty()) SetUp();
  }
}

}  // namespace
}  // namespace qv::jobbase
