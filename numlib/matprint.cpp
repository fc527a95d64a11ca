/*
 * Prints a real or integer matrix, general or upper or lower triangular, as blocks of columns that
 * fit a record width, with an optional title and optional integer or character labels for rows and
 * columns. X04CBF and X04EBF each fill a Printer with their arguments and call run. It checks the
 * arguments and hands each failure, with its code and message records, to ERREXIT. It then chooses
 * an element format (given, full precision or derived from the values), measures the column width
 * by formatting trial values, and writes the title and every block through WRTREC. DIGVAL stands
 * apart and reads a decimal field.
 */
#include "numlib/matprint.hpp"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "numlib/errexit.hpp"
#include "runtime/fixedstr.hpp"
#include "runtime/format.hpp"
#include "runtime/units.hpp"

namespace qv::numlib {

namespace {

using runtime::Out;
using Recs = std::vector<std::string>;

// The cast to unsigned char keeps negative char values out of std::toupper, where they would be
// undefined.
char up(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

// Text without leading and trailing blanks; a blank text is one blank.
std::string trimmed(std::string_view s) {
  // f and l are used as 1-based positions of the first and last non-blank character, with f of 0
  // for a blank text.
  int f = 0, l = 0;
  TXTSPAN(s, f, l);
  if (f == 0) return " ";
  return std::string(s.substr(static_cast<std::size_t>(f - 1), static_cast<std::size_t>(l - f + 1)));
}

// A value right-justified in 16 characters, for the numbers in error messages.
std::string i16(long long v) { return runtime::write_internal("(I16)", {v}); }

// Writes items with a record format into a scratch record; false when the
// format cannot be used or the text does not fit in `room` characters of one record.
bool scratch_write(const std::string& fmt, std::span<const Out> items, std::size_t room, std::string& out) {
  try {
    out = runtime::write_internal(fmt, items);
  } catch (const std::exception&) {
    return false;
  }
  // A newline means the format broke the text into more than one record, which the width
  // measurement cannot use.
  return out.find('\n') == std::string::npos && out.size() <= room;
}

// One call's arguments plus the uppercased letters; the aggregate initialisers follow the member
// order, so the last three values fill matrix_in, labrow_in and labcol_in.
template <class T>
struct Printer {
  bool real;  // X04CBF (true) or X04EBF
  const char* name;
  char matrix, diag;
  int m, n;
  std::span<const T> a;
  int lda;
  std::string_view format, title;
  char labrow;
  std::span<const std::string> rlabs;
  char labcol;
  std::span<const std::string> clabs;
  int ncols, indent;

  // Column-major and 1-based: with lda 5, element (2, 3) is a[11].
  T elem(int i, int j) const { return a[static_cast<std::size_t>((j - 1) * lda + (i - 1))]; }

  // Is element (i, j) printed (diagonal excluded from the triangles unless DIAG is N)?
  template <class F>
  void scan(F&& see) const {
    for (int j = 1; j <= n; ++j)
      for (int i = 1; i <= m; ++i) {
        bool printed;
        if (matrix == 'G') printed = true;
        else if (i == j) printed = diag == 'N';
        else printed = matrix == 'L' ? i > j : i < j;
        if (printed) see(elem(i, j));
      }
  }

  std::string auto_format() const {
    if (real) {
      // Both extremes start at 1 and zeros are skipped for the minimum, so a matrix of zeros gets
      // F8.4; a largest magnitude of 250 with a smallest of 0.5 gives F11.4, a smallest of 0.0005
      // gives 1PE13.4.
      double amax = 1.0, amin = 1.0;
      scan([&](double v) {
        const double av = std::fabs(static_cast<double>(v));
        if (av > amax) amax = av;
        if (av != 0.0 && av < amin) amin = av;
      });
      if (amin >= 0.001 && amax < 9999.99991) return amax <= 1.0 ? "F8.4" : "F11.4";
      return "1PE13.4";
    }
    // Starting both at 0 makes an empty or all-zero scan give width 2.
    long long imax = 0, imin = 0;
    scan([&](T v) {
      const long long iv = static_cast<long long>(v);
      if (iv > imax) imax = iv;
      if (iv < imin) imin = iv;
    });
    const std::size_t wmax = trimmed(runtime::write_internal("(I40)", {imax})).size();
    const std::size_t wmin = trimmed(runtime::write_internal("(I40)", {imin})).size();
    // One more than the wider of the two extremes as written: values -123 and 45 give widths 4 and
    // 2, so w is 5.
    const int w = static_cast<int>(std::max(wmax, wmin)) + 1;
    // The width (at most 41) appended to the letter: prefixing a literal to
    // the temporary (inserting at its front) draws a false overlap warning
    // from GCC's string inlining.
    std::string edit = "I";
    edit += runtime::write_internal("(I2)", {w});
    return edit;
  }

  Out value(T v) const { return real ? Out(static_cast<double>(v)) : Out(static_cast<int>(v)); }
  Out unit_value() const { return real ? Out(1.0) : Out(1); }

  int run(int ifail_in) {
    // An out-of-range NCOLS falls back to 80 and an out-of-range INDENT to 0; V is the width left
    // after the indent.
    const int W = (ncols >= 1 && ncols <= 132) ? ncols : 80;
    const int I = (indent >= 0 && indent < W) ? indent : 0;
    const int V = W - I;
    matrix = up(matrix);
    labrow = up(labrow);
    labcol = up(labcol);
    // The letter as given is kept for the DIAG message before it is uppercased.
    const char diag_in = diag;
    diag = up(diag);
    auto fail = [&](int err, Recs recs) { return ERREXIT(ifail_in, err, name, recs); };
    if (matrix != 'G' && matrix != 'L' && matrix != 'U')
      return fail(1, {std::string(" ** On entry, MATRIX is not valid : MATRIX = '") + matrix_in + "'"});
    auto lab_ok = [](char c) { return c == 'N' || c == 'I' || c == 'C'; };
    if (!lab_ok(labrow) || !lab_ok(labcol))
      // The whole first record as one literal: appending the colon to a
      // temporary drew GCC's false overflow warning once inlined at link time.
      return fail(6, {real ? " ** On entry, either LABROW or LABCOL is not valid :"
                           : " ** On entry, either LABROW or LABCOL is not valid",
                      std::string("    LABROW = '") + labrow_in + "', LABCOL = '" + labcol_in + "'."});
    if (m > lda) return fail(3, {" ** On entry, M.gt.LDA: M = " + i16(m) + ", LDA = " + i16(lda)});
    // DIAG is only checked for triangular matrices; a general matrix ignores it.
    if (matrix != 'G' && diag != 'B' && diag != 'N' && diag != 'U')
      return fail(2, {std::string(" ** On entry, MATRIX = '") + matrix_in + "', but DIAG is not valid : DIAG = '" +
                      diag_in + "'"});
    // Element format.
    int f1 = 0, f2 = 0;
    TXTSPAN(format, f1, f2);
    std::string F;
    if (real && f1 != 0 && f1 == f2 && format[static_cast<std::size_t>(f1 - 1)] == '*') {
      // Full precision for 56 binary digits and exponents up to 127: 1P,E24.16.
      const int d = 17, e = 4;
      F = "1P,E" + runtime::write_internal("(I3)", {d + e + 3}) + "." + runtime::write_internal("(I3)", {d - 1});
    } else if (f1 == 0) {
      F = auto_format();
    } else {
      F = std::string(format.substr(static_cast<std::size_t>(f1 - 1), static_cast<std::size_t>(f2 - f1 + 1)));
      if (F.size() > 80)
        return fail(4, {" ** On entry, FORMAT has more than 80 characters: the first 75 are",
                        "    " + F.substr(0, 75)});
    }
    // The colon in the real form stops the format at the last item instead of running on to the
    // next edit descriptor.
    const std::string recfmt = real ? "(999(:," + F + "))" : "(999(" + F + "))";
    // Column width: the growth of the record from one value to two.
    int P = 0;
    {
      // Zero values are enough: only the field width matters. With F8.4 one value trims to 8
      // characters and two to 16, so P is 8.
      const Out one[] = {value(T{})};
      const Out two[] = {value(T{}), value(T{})};
      std::string s1, s2;
      bool ok = scratch_write(recfmt, one, 133, s1) && scratch_write(recfmt, two, 266, s2);
      if (ok) P = static_cast<int>(runtime::len_trim(s2)) - static_cast<int>(runtime::len_trim(s1));
      if (!ok || P <= 0)
        return fail(5, {" ** The format specifier in FORMAT cannot be used to print a number: FORMAT =",
                        "    " + std::string(format.substr(0, 75))});
    }
    // col_label cuts column labels to P characters, so this must be set before any label is read.
    col_width_for_labels = P;
    // Row labels.
    int R = 1;
    std::string rowfmt;
    if (labrow == 'I') {
      // Row numbers get the digits of m plus one blank: m = 150 gives R = 4.
      R = static_cast<int>(trimmed(runtime::write_internal("(I16)", {m})).size()) + 1;
      rowfmt = "(I" + runtime::write_internal("(I4)", {R}) + ")";
    } else if (labrow == 'C') {
      std::size_t longest = 0;
      for (int i = 1; i <= m; ++i) longest = std::max(longest, trimmed(row_label(i)).size());
      R = std::max(1, static_cast<int>(longest) + 1);
    }
    const std::string colfmt = "(999I" + runtime::write_internal("(I4)", {P}) + ")";
    // Columns per block, leaving room for the indent, the row label and the blank after it: W =
    // 80, I = 0, R = 4, P = 11 give K = 6.
    const int K = (V - R - 1) / P;
    if (K <= 0)
      return fail(7, {" ** On entry, NCOLS-INDENT is not wide enough to hold at least one matrix",
                      "    column: NCOLS = " + i16(W) + ", INDENT = " + i16(I)});
    int unit = 0;
    ADVUNIT(0, unit);
    // Title.
    const int L = static_cast<int>(runtime::len_trim(title));
    if (L > 0) {
      // Titles wrap every V - 1 characters after I + 1 blanks: 170 characters with V = 80 give
      // lines of 79, 79 and 12.
      const int chunk = V - 1;
      for (int j = 0; j * chunk < L; ++j) {
        const int len = std::min(chunk, L - j * chunk);
        WRTREC(unit, std::string(static_cast<std::size_t>(I + 1), ' ') +
                         std::string(title.substr(static_cast<std::size_t>(j * chunk), static_cast<std::size_t>(len))));
      }
    }
    if (m > 0 && n > 0) {
      // Ceiling of n / K: n = 14 with K = 6 gives blocks of columns 1-6, 7-12 and 13-14.
      const int blocks = (n - 1) / K + 1;
      std::vector<Out> items;
      for (int b = 1; b <= blocks; ++b) {
        const int first = (b - 1) * K + 1, last = std::min(b * K, n);
        if (labcol == 'I') {
          std::vector<Out> nums;
          for (int j = first; j <= last; ++j) nums.emplace_back(j);
          WRTREC(unit, std::string(static_cast<std::size_t>(I + R + 1), ' ') + safe_write(colfmt, nums));
        } else if (labcol == 'C') {
          std::string rec(static_cast<std::size_t>(I + R + 1 + (last - first + 1) * P), ' ');
          for (int j = first; j <= last; ++j) {
            const std::string lab = trimmed(col_label(j));
            const std::size_t end = static_cast<std::size_t>(I + R + 1 + (j - first + 1) * P);
            // Each label ends at the right edge of its column's field; since col_label keeps it to
            // P characters it never reaches the previous field.
            rec.replace(end - lab.size(), lab.size(), lab);
          }
          WRTREC(unit, rec);
        }
        for (int i = 1; i <= m; ++i) {
          std::string rec(static_cast<std::size_t>(I), ' ');
          if (labrow == 'I') {
            rec += safe_write(rowfmt, std::vector<Out>{Out(i)});
          } else if (labrow == 'C') {
            const std::string lab = trimmed(row_label(i));
            rec += std::string(static_cast<std::size_t>(R) - lab.size(), ' ') + lab;
          } else {
            rec += std::string(static_cast<std::size_t>(R), ' ');
          }
          rec += ' ';
          items.clear();
          int start = first;  // column whose field the written items begin in
          // The diagonal is printed in a block only when its column lies there; DIAG B leaves it
          // blank.
          const bool diag_here = matrix != 'G' && diag != 'B' && i >= first && i <= last;
          // DIAG U prints 1 whatever is stored; DIAG N prints the stored element.
          const Out dval = !diag_here ? Out(0) : diag == 'U' ? unit_value() : value(elem(i, i));
          if (matrix == 'G') {
            for (int j = first; j <= last; ++j) items.push_back(value(elem(i, j)));
          } else if (matrix == 'L') {
            for (int j = first; j <= std::min(last, i - 1); ++j) items.push_back(value(elem(i, j)));
            if (diag_here) items.push_back(dval);
          } else {
            // Blank fields fill the columns left of the first value: with first = 7 and row 9
            // under DIAG B, values start at column 10 after 3 * P blanks.
            start = diag_here ? i : std::max(i + 1, first);
            if (diag_here) items.push_back(dval);
            for (int j = std::max(i + 1, first); j <= last; ++j) items.push_back(value(elem(i, j)));
          }
          if (!items.empty()) {
            rec += std::string(static_cast<std::size_t>((start - first) * P), ' ');
            const std::string body = safe_write(recfmt, items);
            // A format with record breaks of its own gives further records.
            std::size_t pos = 0, nl;
            while ((nl = body.find('\n', pos)) != std::string::npos) {
              // Only the first piece carries the row label and padding; later pieces start from an
              // empty record.
              WRTREC(unit, rec + body.substr(pos, nl - pos));
              rec.clear();
              pos = nl + 1;
            }
            rec += body.substr(pos);
          }
          WRTREC(unit, rec);
        }
        // A blank record separates blocks but does not follow the last one.
        if (b < blocks) WRTREC(unit, " ");
      }
    }
    return 0;
  }

  // The original characters, for the messages.
  char matrix_in, labrow_in, labcol_in;

  std::string_view row_label(int i) const {
    // Indices beyond the label list give an empty label, which trimmed prints as a blank.
    if (i < 1 || i > static_cast<int>(rlabs.size())) return {};
    return rlabs[static_cast<std::size_t>(i - 1)];
  }
  std::string_view col_label(int j) const {
    if (j < 1 || j > static_cast<int>(clabs.size())) return {};
    std::string_view s = clabs[static_cast<std::size_t>(j - 1)];
    return s.substr(0, std::min(s.size(), static_cast<std::size_t>(col_width_for_labels)));
  }
  int col_width_for_labels = 0;

  // Writes of the matrix itself: their failures are ignored (the format has
  // been tried already).
  static std::string safe_write(const std::string& fmt, const std::vector<Out>& items) {
    // Formats were already tried in run, so a failure here yields an empty text instead of an
    // error.
    try {
      return runtime::write_internal(fmt, std::span<const Out>(items.data(), items.size()));
    } catch (const std::exception&) {
      return {};
    }
  }
};

}  // namespace

void X04CBF(char matrix, char diag, int m, int n, std::span<const double> a, int lda, std::string_view format,
            std::string_view title, char labrow, std::span<const std::string> rlabs, char labcol,
            std::span<const std::string> clabs, int ncols, int indent, int& ifail) {
  // MATRIX, LABROW and LABCOL are passed twice: run uppercases the first copies and quotes the
  // second ones in messages.
  Printer<double> p{true, "X04CBF", matrix, diag, m, n, a, lda, format, title, labrow, rlabs, labcol, clabs,
                    ncols, indent, matrix, labrow, labcol};
  // IFAIL becomes run's result: 0 after printing, otherwise what ERREXIT returns for the error
  // code.
  ifail = p.run(ifail);
}

void X04EBF(char matrix, char diag, int m, int n, std::span<const int> a, int lda, std::string_view format,
            std::string_view title, char labrow, std::span<const std::string> rlabs, char labcol,
            std::span<const std::string> clabs, int ncols, int indent, int& ifail) {
  Printer<int> p{false, "X04EBF", matrix, diag, m, n, a, lda, format, title, labrow, rlabs, labcol, clabs,
                 ncols, indent, matrix, labrow, labcol};
  ifail = p.run(ifail);
}

int DIGVAL(std::string_view text, int length) {
  std::int64_t v = 0;
  // At most length characters are read; a shorter text ends the field early.
  for (int i = 0; i < length && i < static_cast<int>(text.size()); ++i) {
    const char c = text[static_cast<std::size_t>(i)];
    int d;
    // Blanks count as zero digits, so "1 2" reads as 102 and "12 " as 120.
    if (c == ' ') d = 0;
    else if (c >= '0' && c <= '9') d = c - '0';
    else return 0;
    v = v * 10 + d;
    // Kept in 64 bits, v * 10 + d cannot overflow before this check; a value above the int range,
    // like any non-digit, gives 0.
    if (v > 2147483647) return 0;
  }
  return static_cast<int>(v);
}

}  // namespace qv::numlib
