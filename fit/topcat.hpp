// Ordinal variables whose records stop below the thresholds' rows.
//
// The categories of an ordinal variable are counted from its own records:
// its highest code c among the records is its top category, open above, and
// the rows of the thresholds result below row c are not used for it (a
// binary item beside items of three categories relies on that).  Where those
// rows carry something the model means - a free parameter, or a value that
// another variable uses (thresholds equated for the members of a pair) - the
// model fitted is not the one written, and the fit set-up says so: one
// warning block per group, one line per such variable.
#pragma once

#include <vector>

#include "runtime/view1.hpp"

namespace qv::fit {

// A variable whose top category is read as open above although its unused
// thresholds rows carry parameters or shared values: group, the variable's
// code k (as the records name it) and its top category c (as coded, from 0).
struct OpenTop {
  int g = 0;
  int k = 0;
  int c = 0;
  bool operator==(const OpenTop&) const = default;
};

// The variables of the job's ordinal record groups (fit codes 12 to 14)
// whose top category c, 1 <= c < T (T the thresholds result's rows a model),
// is read as open above while some word of their rows c + 1 .. T (of any
// model) depends on a free parameter, or on a matrix element that a used
// word of another variable (its rows 1 .. max(c', 1)) depends on as well.
// What a word depends on is found by moving one stored element at a time
// and evaluating the group's computed matrices and thresholds formula again
// (matrices that do not reach the thresholds are passed over after one
// evaluation); every value is put back and the formulas evaluated again at
// the end.  A variable whose records all hold 0 keeps the category below
// threshold 1, as written, and is never named.
std::vector<OpenTop> open_top_categories(runtime::Vec1<double> X, runtime::Vec1<int> IX);

// Writes the warning of each group that has such variables (found in group
// order): the heading, " Group g: category c of variable k is read as open
// above; its thresholds beyond row c are not used" for each, and two lines
// on how to read the records by the thresholds as written (HIstogram).
void top_category_warnings(const std::vector<OpenTop>& found);

}  // namespace qv::fit
