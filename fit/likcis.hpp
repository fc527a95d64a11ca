// The likelihood-based confidence intervals that the fit driver runs after
// the last restart (likcis_run, behind the driver's LIKCIS) and their
// pieces: the element test CIELEM, the job's table of finished intervals
// CILIST (which spares a repeated request its searches), OFFZER, which moves
// start values away from zero before a search, and the report row of one
// interval.  Each limit itself is cilimit.hpp's.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "fit/cilimit.hpp"
#include "jobbase/workspace.hpp"
#include "runtime/view1.hpp"

namespace qv::fit {

using runtime::Vec1;

// Finished intervals of the job: specification number, percentage,
// estimate, lower and upper limit, and the lower and upper failure codes and
// restart counts.  Cleared at the start of each job's fit.
struct Cilist {
  static constexpr int kMax = 200;
  struct Entry {
    int spec = 0;
    double pct = 0.0, est = 0.0, lower = 0.0, upper = 0.0;
    int lfail = 0, lcount = 0, ufail = 0, ucount = 0;
  };
  std::array<Entry, kMax> E{};
  int NCI = 0;
  void reset_job() { NCI = 0; }
  void reset() { *this = Cilist(); }
};
inline Cilist CITAB;

// One interval request's label decoded: the matrix letter's number (1..26),
// the group, row and column.
struct Cilabel {
  int L = 0, g = 0, i = 0, j = 0;
};
Cilabel cilabel(std::string_view label);

// 1 when the labelled element can be moved by a search: an element of a
// computed matrix, or a free parameter of a matrix type with elements.
int CIELEM(Vec1<double> X, int IGRP, int NG, std::string_view label);

// mode 0: looks the labelled element up by its specification number and the
// percentage p; when found prints the stored row (and its front-end record
// when FEACTV and MACHOUT are set) and returns 1, else 0.  mode 1: stores
// the given results (when the element is eligible and the table has room;
// a full table prints a warning) and returns 1.  Elements of computed
// matrices are never looked up or stored.
int CILIST(Vec1<double> X, int IGRP, int NG, std::string_view label, double p, double estimate, double lower,
           double upper, int Lfail, int Lcount, int Ufail, int Ucount, bool FEACTV, bool MACHOUT, int mode);

// Each x(i) strictly between -0.01 and +0.01 becomes 0.01 with its sign
// (+0.01 for zero); unit 7 gets a record for each one moved.
void OFFZER(Vec1<double> x, int N);

// The report row of one interval: the first 14 characters of the label, the
// percentage, estimate, lower and upper limit and the four codes (a 99 shows
// as "*").  A figure too wide for its field is printed in full.  The
// figures follow the estimates' rule for small values: where one of them,
// other than 0, is below kCirowSmall in size, the row is printed as the
// estimates' matrix then is, in E form (1PE12.4, five significant digits),
// instead of F12.4, which would show 0.0000 - each of its figures below 1
// in size (other than 0); a figure of 1 or more keeps F12.4 (its digits as
// many or more).
constexpr double kCirowSmall = 0.001;
bool cirow_in_e_form(double estimate, double lower, double upper);
// Whether a figure of a row in E form (cirow_in_e_form) is printed in E form.
bool cirow_figure_in_e_form(double v);
void cirow(std::string_view label, double p, double estimate, double lower, double upper, int Lfail,
           int Lcount, int Ufail, int Ucount);

// The entry of CILIST's table for the labelled element and percentage, or
// nullptr (an element that is not eligible, or not stored).
const Cilist::Entry* cilist_find(Vec1<double> X, int NG, std::string_view label, double p);

// The intervals of every group's requests: for each element its lower and
// upper limit (find_limit, each from the fit's optimum with run as the
// optimizer run), then the group's heading and rows.  Leaves the estimates,
// the fit value FOBJ and every matrix as they were at the solution.
void likcis_run(Vec1<double> X, Vec1<int> IX, jobbase::Labtab& LABTAB, Limitrun run);

}  // namespace qv::fit
