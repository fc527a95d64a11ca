#include "jobctl/savefile.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "jobbase/crc32.hpp"
#include "jobbase/errmsg.hpp"
#include "jobbase/lexer.hpp"
#include "jobbase/areas.hpp"
#include "jobbase/fitopt.hpp"
#include "jobctl/datkey.hpp"
#include "jobctl/formstmt.hpp"
#include "jobctl/matdecl.hpp"
#include "jobctl/savecheck.hpp"
#include "jobbase/rdline.hpp"
#include "jobbase/tabnames.hpp"
#include "jobbase/workspace.hpp"
#include "runtime/fixedstr.hpp"
#include "runtime/units.hpp"

namespace qv::jobctl {

using namespace jobbase;
using runtime::kSaveUnit;
using runtime::kStdout;
using runtime::Vec1;
using runtime::write_list;

BinRec BINPUTI(int v) {
  BinRec r{};
  const auto u = static_cast<std::uint32_t>(v);
  for (int i = 0; i < 4; ++i) r[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(u >> (8 * i));
  return r;
}

BinRec BINPUTR(double v) {
  BinRec r{};
  const auto u = std::bit_cast<std::uint64_t>(v);
  for (int i = 0; i < 8; ++i) r[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(u >> (8 * i));
  return r;
}

int BINGETI(const BinRec& r) {
  std::uint32_t u = 0;
  for (int i = 0; i < 4; ++i) u |= static_cast<std::uint32_t>(r[static_cast<std::size_t>(i)]) << (8 * i);
  return static_cast<int>(u);
}

double BINGETR(const BinRec& r) {
  std::uint64_t u = 0;
  for (int i = 0; i < 8; ++i) u |= static_cast<std::uint64_t>(r[static_cast<std::size_t>(i)]) << (8 * i);
  return std::bit_cast<double>(u);
}

namespace {

// Records before the doubles.
constexpr int kHead = 15;

// Opens the save file on kSaveUnit for direct access with the given status;
// a failing open is error 223.
void open_binary(const std::string& name, const char* status) {
  runtime::OpenSpec spec;
  spec.file = name;
  spec.status = status;
  spec.direct = true;
  spec.recl = BINRECL;
  if (runtime::open_unit(kSaveUnit, spec, runtime::OnErr::Return) != runtime::IoStat::Ok) ERRMSG(223);
}

// The save writes its records in increasing order; the checksum runs over
// every byte before its own record, the unwritten records (zeros in the
// file) included.
struct SaveSum {
  std::uint32_t crc = 0;
  long long next = 1;  // the next record the checksum takes
  void reset() { *this = SaveSum(); }
};
SaveSum SAVSUM;

void put(int rec, const BinRec& r) {
  const BinRec zero{};
  for (; SAVSUM.next < rec; ++SAVSUM.next) SAVSUM.crc = crc32_update(SAVSUM.crc, zero);
  if (rec == SAVSUM.next) {
    SAVSUM.crc = crc32_update(SAVSUM.crc, r);
    ++SAVSUM.next;
  }
  runtime::write_direct(kSaveUnit, rec, r);
}

BinRec get(int rec) {
  BinRec r{};
  runtime::read_direct(kSaveUnit, rec, r);
  return r;
}

// The checksum record: the CRC-32 of every byte before it, as an unsigned
// 32-bit value in the first 4 bytes (the other 4 zero).  A file that carries
// it says so in the last 4 bytes of its stamp record (kSumMark); files
// written before hold zeros there and no checksum.
constexpr std::array<std::uint8_t, 4> kSumMark = {'C', 'K', '3', '2'};

BinRec checksum_record(std::uint32_t crc) {
  BinRec r{};
  for (int i = 0; i < 4; ++i) r[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(crc >> (8 * i));
  return r;
}

// A file too short for the counts it gives, or with counts that no saved
// model has: it is refused before anything is read into the workspaces.
void damaged() {
  runtime::close_unit(kSaveUnit);
  write_list(kStdout, {});
  write_list(kStdout, {" QV binary file is damaged or is not a QV binary file"});
  ERRMSG(201);
}

// Record numbers of the layout (see savefile.hpp), in 64 bits so that
// absurd counts from a foreign file cannot overflow.
long long rec_string(long long nx, long long k) { return nx + 4 * k + 12; }
long long rec_int(long long nx, long long ns, long long k) { return nx + 4 * ns + kHead + k; }
long long rec_trailer(long long nx, long long ns, long long niw) { return nx + 4 * ns + niw + 16; }

// The next number of UN elements for a file that does not carry it: one
// past the largest specification number of the restored matrices (10000 when
// none reaches it), so that new unique numbers never meet restored ones.
int unique_counter(Vec1<double> X, int nx, int ng) {
  double top = 10000.0;
  for (int g = 1; g <= ng; ++g) {
    const double base = GRPTAB(X, ng, gcol::kMattab, g);
    if (!(base >= 1.0) || base + kMattabWords - 1 > nx) continue;
    for (int L = 1; L <= 26; ++L) {
      int addr = 0, type = 0, rows = 0, cols = 0, nel = 0, fifth = 0;
      MATDSC(X, g, ng, L, addr, type, rows, cols, nel, fifth, 0);
      if (type < kTypeZero || type > kTypeCo || nel <= 0 || addr < 1 || static_cast<long long>(addr) + nel - 1 > nx) continue;
      for (int i = 0; i < nel; ++i) {
        const double s = X(addr + i);
        if (s > top && s < 2147483647.0) top = std::floor(s);
      }
    }
  }
  return static_cast<int>(top);
}

// The observed means of a group of record data are the data summary's: every
// fit builds them anew above the end of the model (the workspace top of the
// fit) and points column 21 at them.  A model saved after a fit therefore
// ends below them; the saved group table must not point there.  True when
// group g's column 21 is such a pointer: a group of record data whose means
// vector does not lie inside the model's nx words.
bool summary_means_outside(Vec1<double> X, int nx, int ng, int g) {
  if (GRPTAB(X, ng, gcol::kRecords, g) == 0.0) return false;
  const double a = GRPTAB(X, ng, gcol::kObsMeans, g);
  if (a == 0.0) return false;
  const double ni = GRPTAB(X, ng, gcol::kNvar, g);
  return !(a >= 1.0 && ni >= 0.0 && a + ni - 1.0 <= nx);
}

// The words of the group table that a save writes as 0: the pointers to the
// data summary's means above the model (the next fit's summary rebuilds them
// from the saved records).
std::vector<int> summary_pointers(Vec1<double> X, int nx) {
  std::vector<int> words;
  const double xng = X(1);
  if (!(xng >= 1.0) || xng != std::floor(xng) || kGrpCols * xng + 1.0 > nx) return words;
  const int ng = static_cast<int>(xng);
  for (int g = 1; g <= ng; ++g)
    if (summary_means_outside(X, nx, ng, g)) words.push_back(1 + gcol::kObsMeans * ng + g);
  return words;
}

void save(Vec1<double> X, int NX, Vec1<int> IX, int NIW, int NS) {
  const std::string name(runtime::trim_right(INCSTK.FILNAM));
  // A file saved over a longer one must not keep the old tail.
  open_binary(name, "REPLACE");

  const auto& o = FITOPT;
  SAVSUM.reset();
  BinRec stamp = BINPUTI(BINSAV.BINVER);
  std::copy(kSumMark.begin(), kSumMark.end(), stamp.begin() + 4);
  put(1, stamp);
  put(2, BINPUTI(NX));
  put(3, BINPUTR(o.FE));
  put(4, BINPUTR(o.OP));
  put(5, BINPUTR(o.LI));
  put(6, BINPUTR(o.STE));
  put(7, BINPUTR(o.FU));
  put(8, BINPUTR(o.TH));
  put(9, BINPUTI(o.IT));
  put(10, BINPUTI(o.NA));
  put(11, BINPUTI(o.DE));
  put(12, BINPUTI(o.OPTFIT));
  put(13, BINPUTI(MAINPR.NFREE));
  put(14, BINPUTI(NS));
  put(15, BINPUTI(NIW));
  const std::vector<int> cleared = summary_pointers(X, NX);
  for (int k = 1; k <= NX; ++k)
    put(kHead + k, BINPUTR(std::find(cleared.begin(), cleared.end(), k) != cleared.end() ? 0.0 : X(k)));
  for (int k = 1; k <= NS - 1; ++k) {
    const std::string s = LABTAB.get(k);
    for (int p = 0; p < 4; ++p) {
      BinRec r{};
      std::memcpy(r.data(), s.data() + 8 * p, BINRECL);
      put(static_cast<int>(rec_string(NX, k)) + p, r);
    }
  }
  for (int k = 1; k <= NIW; ++k) put(static_cast<int>(rec_int(NX, NS, k)), BINPUTI(IX(k)));
  const auto trailer = static_cast<int>(rec_trailer(NX, NS, NIW));
  put(trailer, BINPUTI(MAINPR.NUNCNT));
  put(trailer + 1, checksum_record(SAVSUM.crc));
  runtime::close_unit(kSaveUnit);
}

void restore(Vec1<double> X, int& NX, Vec1<int> IX, int& NIW, int& IGRP, int& NG, int& NS, int& TOP) {
  auto& m = MAINPR;
  const std::string name(runtime::trim_right(INCSTK.FILNAM));
  if (!runtime::file_exists(name)) ERRMSG(169);
  open_binary(name, "OLD");
  std::error_code ec;
  const auto bytes = std::filesystem::file_size(name, ec);
  const long long records = ec ? 0 : static_cast<long long>(bytes / BINRECL);

  if (records < 1) damaged();
  const BinRec stamp = get(1);
  const int w = BINGETI(stamp);
  // A file that carries a checksum is used only when every byte is as it
  // was written (a changed stamp too: the stamp is judged after the sum).
  // The last 4 bytes of the stamp record are zero in files written before
  // the checksum; anything else there is damage.
  const bool summed = std::equal(kSumMark.begin(), kSumMark.end(), stamp.begin() + 4);
  if (summed) {
    if (records < kHead || ec || bytes % BINRECL != 0) damaged();
    const long long trailer = rec_trailer(BINGETI(get(2)), BINGETI(get(14)), BINGETI(get(15)));
    if (trailer + 1 != records) damaged();
    std::uint32_t crc = 0;
    for (long long k = 1; k <= trailer; ++k) crc = crc32_update(crc, get(static_cast<int>(k)));
    if (get(static_cast<int>(records)) != checksum_record(crc)) damaged();
  } else if (std::any_of(stamp.begin() + 4, stamp.end(), [](std::uint8_t b) { return b != 0; })) {
    damaged();
  }
  if (w != BINSAV.BINVER && (w <= BINOLD || w > BINSAV.BINVER)) {
    runtime::close_unit(kSaveUnit);
    write_list(kStdout, {});
    write_list(kStdout, {" QV binary file was written with incompatible earlier version"});
    ERRMSG(201);
  }
  if (w != BINSAV.BINVER) {
    BINSAV.BINVER = w;
    write_list(kStdout, {});
    // The version is shown as the single-precision value w/100.
    write_list(kStdout, {" NOTE: QV binary file was written with version",
                         static_cast<double>(static_cast<float>(w) / 100.0f)});
    write_list(kStdout, {});
  }

  // The counts are checked against the file and the workspaces first.
  if (records < kHead) damaged();
  const int nx = BINGETI(get(2));
  const int ns = BINGETI(get(14));
  const int niw = BINGETI(get(15));
  if (nx < 1 || ns < 1 || niw < 0) damaged();
  long long last = kHead + static_cast<long long>(nx);
  if (ns > 1) last = rec_string(nx, ns - 1) + 3;
  if (niw > 0) last = rec_int(nx, ns, niw);
  if (records < last) damaged();
  const int oldmaxd = m.WSMAXD;
  const int oldmaxi = m.WSMAXI;
  CHKMEM(nx);
  CHKIMEM(niw);
  if (ns > 1) CHKLAB(ns - 1);
  if (nx > kWsWords || niw > kWsWords) damaged();

  // X(1) is the number of groups; the group table must lie inside the model.
  const double xng = BINGETR(get(kHead + 1));
  if (!(xng >= 1.0) || xng != std::floor(xng) || 43.0 * xng + 1.0 > nx) damaged();
  const int ng = static_cast<int>(xng);

  for (int k = 1; k <= nx; ++k) X(k) = BINGETR(get(kHead + k));
  for (int k = nx + 1; k <= oldmaxd; ++k) X(k) = 0.0;
  // Files saved after a fit by earlier versions point at the data summary's
  // means above the model: the pointer is dropped, as a save now drops it.
  for (int k : summary_pointers(X, nx)) X(k) = 0.0;
  for (int k = 1; k <= ns - 1; ++k) {
    std::string s(static_cast<std::size_t>(kLabLen), ' ');
    for (int p = 0; p < 4; ++p) {
      const BinRec r = get(static_cast<int>(rec_string(nx, k)) + p);
      std::memcpy(s.data() + 8 * p, r.data(), BINRECL);
    }
    LABTAB.put(k, s);
  }
  for (int k = 1; k <= niw; ++k) IX(k) = BINGETI(get(static_cast<int>(rec_int(nx, ns, k))));
  for (int k = niw + 1; k <= oldmaxi; ++k) IX(k) = 0;
  if (!restored_model_sound(X, nx, IX, niw, ns, ng)) damaged();
  // An observed matrix that the data reader refuses is refused as it is.
  if (const int g = observed_not_positive_definite(X, ng); g != 0) {
    runtime::close_unit(kSaveUnit);
    report_not_positive_definite(X, icell(GRPTAB(X, ng, gcol::kObsData, g)), icell(GRPTAB(X, ng, gcol::kNvar, g)));
    ERRMSG(155);
  }

  auto& o = FITOPT;
  o.FE = BINGETR(get(3));
  o.OP = BINGETR(get(4));
  o.LI = BINGETR(get(5));
  o.STE = BINGETR(get(6));
  o.FU = BINGETR(get(7));
  o.TH = BINGETR(get(8));
  o.IT = BINGETI(get(9));
  o.NA = BINGETI(get(10));
  o.DE = BINGETI(get(11));
  o.OPTFIT = BINGETI(get(12));
  // The options line sets TH from a whole number and the tolerances from
  // numbers: a NaN, or a TH beyond the integers (restarts counted up to it),
  // comes from a damaged file.
  for (double v : {o.FE, o.OP, o.LI, o.STE, o.FU})
    if (std::isnan(v)) damaged();
  if (!in_int_range(o.TH) || o.TH != std::floor(o.TH)) damaged();
  // IT, NA and DE are whole numbers of the options line, in the script's
  // integer range (an iteration limit near 2^31 overflowed the count).
  for (int v : {o.IT, o.NA, o.DE, o.OPTFIT})
    if (!in_int_range(v)) damaged();
  if (!options_fit_sound(X, ng, o.OPTFIT)) damaged();
  m.NFREE = BINGETI(get(13));
  const long long trailer = rec_trailer(nx, ns, niw);
  m.NUNCNT = records >= trailer ? std::max(10000, BINGETI(get(static_cast<int>(trailer))))
                                : unique_counter(X, nx, ng);
  // Both counters number further parameters one by one: past the script's
  // integer range they would overflow.
  if (m.NFREE < 0 || m.NFREE > kIntCap || m.NUNCNT > kIntCap) damaged();

  write_list(kStdout, {" Note: ", kHead + nx + 4 * ns + niw, " binary records read"});
  NX = nx;
  NIW = niw;
  NS = ns;
  IGRP = ng;
  NG = ng;
  TOP = nx;
  GRPTAB(X, ng, gcol::kModelEnd, 1) = nx;
  // The orders of the formulas' results derive from the matrices: a
  // shape-only evaluation of each group's formulas checks them.  The words
  // it writes (results, temporaries past the model) are put back as the
  // file and the restore left them.
  {
    const std::vector<double> held(X.ptr(1), X.ptr(1) + nx);
    const int high = MAINPR.WSMAXD;
    bool hold = true;
    for (int g = 1; g <= ng && hold; ++g) hold = stored_orders_hold(g);
    std::copy(held.begin(), held.end(), X.ptr(1));
    for (int k = nx + 1; k <= MAINPR.WSMAXD; ++k) X(k) = 0.0;
    MAINPR.WSMAXD = high;
    if (!hold) damaged();
  }
  runtime::close_unit(kSaveUnit);
}

}  // namespace

void BINOPN(Vec1<double> X, int& NX, Vec1<int> IX, int& NIW, int MODE, int& MULFIT, int& IGRP, int& NG, int& NS,
            int& TOP) {
  auto& c = CURSOR;
  MULFIT = 1;
  // The file name must be on this line: the word skip does not fetch another.
  const double noread = MAINPR.NOREAD;
  MAINPR.NOREAD = 1.0;
  NEXTWD();
  MAINPR.NOREAD = noread;
  if (c.NEWLIN) ERRMSG(134);
  INCSTK.FILNAM =
      runtime::fpad(std::string_view(LINBUF.RAWLIN).substr(c.ICOL - 1, static_cast<std::size_t>(c.LLEN - c.ICOL + 1)), 80);
  if (MODE == 1)
    save(X, NX, IX, NIW, NS);
  else
    restore(X, NX, IX, NIW, IGRP, NG, NS, TOP);
}

}  // namespace qv::jobctl
