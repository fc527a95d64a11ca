// The ordinal record likelihood (fit codes 12 to 14): minus twice the log of
// each record's multivariate normal probability of the box its observed
// categories give, summed over the records; code 14 mixes component models.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "jobbase/tabnames.hpp"
#include "runtime/view1.hpp"

namespace qv::fit {

// Whether fit code `code` is one of the ordinal records' (12 to 14).
constexpr bool ordinal_code(int code) {
  return code == jobbase::kFitOrd12 || code == jobbase::kFitOrd13 || code == jobbase::kFitOrdMix;
}

// The pair at an ordinal group's record summary (gcol::kRecordBlock): where
// the per-variable threshold counts start in IWORKS (one per identification
// code; 0 when the group has no summary) and T, the thresholds rows a model
// (at least 1).  Variable f's count is IX(counts + id_f - 1).
struct ThresholdPair {
  int counts = 0;
  int T = 1;
};
ThresholdPair threshold_pair(const jobbase::GroupView& G);

// Settings of the box integrals (MVNADP's arguments).  The error tolerances
// the ordinal records were first given, one rule evaluation in effect:
// absolute 1e-6 held in single precision, relative 1.0.
constexpr double kOrdAbsSingle = 9.999999974752427e-07;
constexpr double kOrdRelLoose = 1.0;
// The tolerances in use (see fit/README.md, "Ordinal records"): relative
// 3e-6 of the probability, absolute 1e-12, with the box's last pair
// integrated exactly, so that -2 ln L of a few thousand distinct records is
// right to well under 1e-3.
constexpr double kOrdAbsTight = 1e-12;
constexpr double kOrdRelTight = 3e-6;
// A pattern of c records is integrated at relative min(RELERR, kOrdPatternRel
// / c), so that its share of the error of -2 ln L (c times twice its
// relative error) stays under 2 kOrdPatternRel however many records repeat
// it (see fit/README.md, "Ordinal records").
constexpr double kOrdPatternRel = 1e-5;

// The relative precision of the objective that the optimizer is told for a
// job whose ordinal records are integrated (ordinal_boxes_integrated), when
// the script gives none (FU).
// -2 ln L is then smooth to rounding only between the points where an
// integral's adaptive subdivision changes, and steps there by up to about
// 1e-8 of its value (see fit/README.md, "Ordinal records").  At the
// optimizer's own default (near the rounding of a double) its difference
// intervals are so short that a difference across such a step gives a
// gradient wrong by tens, the last line searches fail and the search ends
// with result code 6; the difference intervals, the line search and the
// optimality test follow from this value instead.  Looser values stop the
// search short of the estimates' fourth decimal.
constexpr double kOrdFunctionPrecision = 1e-12;
// The size of those steps relative to the value: the noise the check of a
// claimed minimum (fit/newtchk.cpp) sizes its differences for.
constexpr double kOrdSubdivisionSteps = 1e-8;

// Whether some record of the job's ordinal groups (fit codes 12 to 14) has
// three members or more, its definition values not counted: the boxes that
// may be integrated (those of one or two members are exact, the closed forms
// and the exact bivariate rectangle).
bool ordinal_boxes_may_be_integrated(runtime::Vec1<double> X, runtime::Vec1<int> IX);

// Whether some such record has its box integrated at the models' present
// covariances (each group's result): two of its members correlated in some
// model, or a covariance formula that follows the records' definition
// values.  Members all uncorrelated (a latent class model's identity matrix
// per class) have the product of their own probabilities, exact
// (algebra::mvn_independent_box), and nothing is integrated.  The fit
// driver sends kOrdFunctionPrecision where this holds at the start values
// or at a point where every free parameter has moved.
bool ordinal_boxes_integrated(runtime::Vec1<double> X, runtime::Vec1<int> IX);

// The integrator's settings, for the tests and the accuracy study (run
// lifetime): points allowed per member, absolute and relative error, and
// the numerator of a repeated pattern's relative error.  PDCHECK, for the
// benchmarks only: off, the models' matrices are not checked for positive
// definiteness, so that the check's cost can be measured against the same
// evaluation without it.
struct Ordcel {
  int PTSPER = 5000;
  double ABSERR = kOrdAbsTight;
  double RELERR = kOrdRelTight;
  double PATREL = kOrdPatternRel;
  bool PDCHECK = true;
  void reset() { *this = Ordcel(); }
};
inline Ordcel ORDCEL;

// The box integrals of each ordinal group's patterns, kept from one
// evaluation to the next (run lifetime; a group's are laid out afresh with
// its pattern index, at its first evaluation in a job).  An integral is a
// function of its arguments alone (the number of members, the kinds, the
// limits, the correlations, the point budget and the tolerances): where a
// pattern's arguments are those of one of its kept integrals, to the bit,
// that integral's value, error and status serve again; they are the ones the
// integrator would give.  A step of one parameter changes the boxes of the
// patterns that hold its variable only (a threshold: those whose category
// is bounded by it), so the search's difference steps and the Hessian's
// points integrate those patterns alone.  Each pattern keeps kMemoSlots
// integrals per model (kMemoSlotsClosed of one or two members, fewer for a
// group of many large patterns), the least recently used making way.  ON, for the
// tests and benchmarks: off, every pattern is integrated at every
// evaluation.  HITS and MISSES count the integrals served and made.
struct Ordmemo {
  // Slots per pattern and model: an integral of three members or more is
  // adaptive and costly, one or two members have theirs in closed form.
  static constexpr int kMemoSlots = 16;
  static constexpr int kMemoSlotsClosed = 4;
  // The words a group's slots may take at most (32 MB): a group of many
  // large patterns keeps fewer slots per pattern, and none where one slot
  // each would not fit.
  static constexpr std::size_t kMemoWords = std::size_t{1} << 22;
  struct Group {
    int np = 0;
    int nmodel = 0;
    // Pattern k's slots (k from 1): model e's from word at[k] + e slots w
    // of words (w = ordinal_memo_words(J), slots = (tagat[k + 1] - tagat[k])
    // / (2 nmodel)), and their tags from tagat[k] + 2 e slots of tags, two
    // per slot: a fingerprint of its arguments and its last use (0: empty),
    // so that the search through a pattern's slots reads the tags alone
    // until a fingerprint agrees.
    std::vector<std::size_t> at;
    std::vector<std::size_t> tagat;
    std::vector<double> words;
    std::vector<std::uint64_t> tags;
    std::uint64_t tick = 0;
  };
  std::vector<Group> GROUPS;  // by group number, from 1
  bool ON = true;
  long long HITS = 0;
  long long MISSES = 0;
  void reset() { *this = Ordmemo(); }
};
inline Ordmemo ORDMEMO;

// The box integrals with their subdivisions held fixed (run lifetime), for
// differences of the fit function that no change of an adaptive
// subdivision steps across (fit/newtchk.cpp, the polish of integrated
// fits).  MODE kFixedRecord: each pattern's integral is made as at any
// evaluation (not served from Ordmemo) and its subdivision kept
// (algebra::mvn_conditional_subdivision); kFixedReplay: each pattern's
// integral is the basic rule over the subdivision kept for it
// (algebra::mvn_conditional_fixed), a smooth function of the parameters;
// a pattern whose subdivision does not apply there is integrated as at any
// evaluation and counted in THAWED.  At every evaluation in either mode
// each pattern's record count and term (-2 ln of its probability; 0 where
// it has none) are put in TERMS, two words a pattern, the group's from
// pattern term0.  The words are laid out by ordinal_fixed_prepare, outside
// the evaluations; a subdivision that finds no room sets FULL.
struct Ordfix {
  static constexpr int kOff = 0;
  static constexpr int kFixedRecord = 1;
  static constexpr int kFixedReplay = 2;
  // The words the subdivisions may take at most (32 MB).
  static constexpr std::size_t kFixedWords = std::size_t{1} << 22;
  struct Group {
    int np = 0;
    int nmodel = 0;
    std::vector<int> members;      // by pattern, from 1
    std::vector<std::size_t> at;   // pattern k, model e: at[(k - 1) nmodel + e] (kNone: none)
    std::size_t term0 = 0;
  };
  std::vector<Group> GROUPS;  // by group number, from 1
  int MODE = kOff;
  std::vector<double> WORDS;
  std::size_t USED = 0;
  bool FULL = false;
  long long THAWED = 0;
  std::vector<double> TERMS;
  void reset() { *this = Ordfix(); }
};
inline Ordfix ORDFIX;

// Lays out Ordfix's words for the groups laid out so far; returns the
// patterns, 0 where there is none.
std::size_t ordinal_fixed_prepare();

// While alive, the box integrals are made in Ordfix's mode `mode` (the
// record empties the words kept before); off again when it ends.
class FixedIntegrals {
 public:
  explicit FixedIntegrals(int mode) {
    if (mode == Ordfix::kFixedRecord) {
      ORDFIX.USED = 0;
      ORDFIX.FULL = false;
      for (auto& g : ORDFIX.GROUPS) std::fill(g.at.begin(), g.at.end(), kNone);
    }
    ORDFIX.THAWED = 0;
    ORDFIX.MODE = mode;
  }
  FixedIntegrals(const FixedIntegrals&) = delete;
  FixedIntegrals& operator=(const FixedIntegrals&) = delete;
  ~FixedIntegrals() { ORDFIX.MODE = Ordfix::kOff; }
  static constexpr std::size_t kNone = ~std::size_t{0};
};

// The words of one kept integral of J members: J, the point budget and the
// two tolerances, the J kinds, the J lower and J upper limits, the J(J-1)/2
// correlations, then the value, error and status.
int ordinal_memo_words(int J);

// The relative error of a pattern of count records: min(RELERR, PATREL /
// count).
double ordinal_pattern_relerr(const Ordcel& settings, double count);

// The box of a record of J members: member j's observed category c (a whole
// number), K_j thresholds for its variable and its thresholds
// thr[j + (t - 1) J], t = 1..K_j.  c <= 0: below threshold 1 (kind 0);
// c >= K_j: above threshold K_j (kind 1); otherwise from threshold c to
// threshold c + 1 (kind 2).  The limits a kind leaves infinite are set to 0.
void ordinal_box(int J, std::span<const double> cats, std::span<const int> counts, std::span<const double> thr,
                 std::span<double> lower, std::span<double> upper, std::span<int> kinds);

// One box integral (mvn_conditional_box, MVNADP's arguments and codes): the
// probability, its error estimate and status, with points = PTSPER x J and
// the tolerances of ORDCEL.  rho: the strict
// lower triangle of the record's correlations by rows.
struct OrdinalIntegral {
  double value = 0.0;
  double error = 0.0;
  int status = 0;
  int points = 0;
};
OrdinalIntegral ordinal_integral(int J, std::span<const double> lower, std::span<const double> upper,
                                 std::span<const int> kinds, std::span<const double> rho,
                                 const Ordcel& settings = ORDCEL);

// The error estimate above which an integral the integrator left short of
// the tolerances in use counts as a shortfall: the absolute error the fit
// function was specified with.  A shortfall only against the tighter
// tolerances in use is accepted silently (see fit/README.md, "Ordinal
// records").
constexpr double kOrdShortfall = kOrdAbsSingle;

// The status the evaluation acts on: the integrator's, except that status 1
// (the budget ran out first) with an error estimate of at most
// kOrdShortfall is 0.
int ordinal_shortfall_status(const OrdinalIntegral& r);

// What a status means for the evaluation: 0 accepted; 1 accepted and
// counted in ACCMVN, with one line on unit 7 when note is set (the fit sets
// it at a pattern's first record of the evaluation); 4 accepted, counted in
// NPDMVN and FMODE -1 (the report's line is ordinal_npd_note's, once for
// the job); any other the report's lines and error 150.
void ordinal_status(int status, int points, bool note = true);

// The report's line for the records of one evaluation whose correlation
// matrix was not positive definite (nothing for none): " Correlation matrix
// not positive definite for" the count " records" (" record" for one).  The
// fit writes it once a job, at the first such evaluation.
void ordinal_npd_note(int records);

// Adds group g's value to FOBJ and stores it in the group's column 15.
void ordinal_fit(runtime::Vec1<double> X, runtime::Vec1<int> IX, int NG, int g, double& FOBJ);

}  // namespace qv::fit
