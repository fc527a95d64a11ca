#include "fit/topcat.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "algebra/formmach.hpp"
#include "fit/ordfit.hpp"
#include "fit/recwalk.hpp"
#include "jobbase/areas.hpp"
#include "jobbase/htmlrep.hpp"
#include "jobbase/matutil.hpp"
#include "jobbase/tabnames.hpp"
#include "jobbase/workspace.hpp"
#include "runtime/sizes.hpp"
#include "runtime/units.hpp"

namespace qv::fit {

namespace gcol = jobbase::gcol;
using jobbase::GroupView;
using jobbase::icell;
using runtime::to_size;
using runtime::Vec1;

namespace {

// The formula machine's cells that an evaluation here changes, put back
// when the analysis of a group ends.
class MachineState {
 public:
  MachineState()
      : fm_(algebra::FMFLAG), soft_(fm_.SOFT), softerr_(fm_.SOFTERR), softgrp_(fm_.SOFTGRP), nmodel_(fm_.NMODEL),
        igrp_(jobbase::MAINPR.IGRP) {}
  MachineState(const MachineState&) = delete;
  MachineState& operator=(const MachineState&) = delete;
  ~MachineState() {
    fm_.SOFT = soft_;
    fm_.SOFTERR = softerr_;
    fm_.SOFTGRP = softgrp_;
    fm_.NMODEL = nmodel_;
    jobbase::MAINPR.IGRP = igrp_;
  }

 private:
  algebra::Fmflag& fm_;
  bool soft_;
  int softerr_, softgrp_, nmodel_, igrp_;
};

// Evaluates group g's computed matrices and thresholds formula at the values
// its matrices hold.  A value error of a function (the square root of a
// negative element) is noted, not raised: false then, and the result tells
// nothing.
bool evaluate(Vec1<double> X, int g, int nmodel) {
  auto& fm = algebra::FMFLAG;
  jobbase::MAINPR.IGRP = g;
  fm.SOFT = true;
  fm.SOFTERR = 0;
  int status = 0;
  fm.INFIT = true;
  algebra::EVCOMP(X, 0, status);
  fm.INFIT = false;
  fm.NMODEL = nmodel;
  algebra::EVFORM(X, jobbase::fkind::kMeans, g, g, status);
  return fm.SOFTERR == 0;
}

// Whether two values differ in any bit (a value that is not a number
// differs from every number, and from itself only as its bits do).
bool differs(double a, double b) { return std::bit_cast<std::uint64_t>(a) != std::bit_cast<std::uint64_t>(b); }

// A stored matrix element: its value word and whether it carries a free
// parameter.
struct Source {
  int word = 0;
  bool free = false;
};

// The analysis of one ordinal group.
class GroupAnalysis {
 public:
  GroupAnalysis(Vec1<double> X, Vec1<int> IX, int NG, int g) : X_(X), G_{X, NG, g}, grp_(record_group(X, IX, NG, g)) {
    const auto [counts, T] = threshold_pair(G_);
    T_ = T;
    p_ = grp_.p;
    if (counts < 1 || p_ < 1) return;
    K_.assign(to_size(p_), 0);
    for (int f = 1; f <= p_; ++f) K_[to_size(f - 1)] = std::max(IX(counts + icell(X(grp_.ids + f - 1)) - 1), 0);
    r_ = G_.icol(gcol::kMeansResult);
    if (r_ <= 3) return;
    const double n = X(r_ - 2) * X(r_ - 1);
    words_ = static_cast<int>(std::min(n, static_cast<double>(grp_.nmodel) * T_ * p_));
  }

  // Whether some variable's top category lies below the rows and the
  // result can be read: only then is anything evaluated.
  bool worth_it() const {
    if (words_ < 1) return false;
    return std::any_of(K_.begin(), K_.end(), [&](int K) { return K >= 1 && K < T_; });
  }

  // Word w (from 0) of the result: its variable (from 0) and whether the
  // fit reads it (row t of variable f is read when t <= max(K, 1)).
  int variable(int w) const { return w % p_; }
  bool used(int w) const {
    const int t = (w / p_) % T_ + 1;
    return t <= std::max(K_[to_size(variable(w))], 1);
  }
  // Whether word w is one of the unused rows of a variable read as open
  // above.
  bool open_row(int w) const {
    const int K = K_[to_size(variable(w))];
    return K >= 1 && K < T_ && !used(w);
  }

  void run(std::vector<OpenTop>& found) {
    if (!evaluate(X_, grp_.g, grp_.nmodel)) return;
    base_.assign(X_.ptr(r_), X_.ptr(r_) + words_);
    flagged_.assign(to_size(p_), 0);
    const int raw = G_.icol(gcol::kRawLetter);
    for (int L = 1; L <= 26; ++L) {
      int type = icell(G_.type(L));  // NELEM may rewrite it
      const int a = icell(G_.addr(L));
      if (!jobbase::parameter_type(type) || L == raw || a < 1) continue;
      const int n = jobbase::NELEM(type, icell(G_.rows(L)), icell(G_.cols(L)));
      if (n < 1) continue;
      std::vector<Source> sources;
      sources.reserve(to_size(n));
      for (int k = 0; k < n; ++k) sources.push_back(Source{a + n + k, X_(a + k) > 0.0});
      // The whole matrix first: one that does not reach the thresholds is
      // passed over.
      if (!moves(sources)) continue;
      for (const Source& s : sources) {
        if (std::all_of(flagged_.begin(), flagged_.end(), [](char c) { return c != 0; })) break;
        const std::vector<Source> one{s};
        if (moves(one)) mark(s.free);
      }
    }
    // The matrices' own values again, and the formulas evaluated at them.
    evaluate(X_, grp_.g, grp_.nmodel);
    for (int f = 1; f <= p_; ++f)
      if (flagged_[to_size(f - 1)] != 0)
        found.push_back(OpenTop{grp_.g, icell(X_(grp_.ids + f - 1)), K_[to_size(f - 1)]});
  }

 private:
  // Moves the values of the sources, evaluates, and records which words of
  // the result changed (in changed_); puts the values back.  False when
  // nothing changed (or the evaluation met a value error both ways).
  bool moves(const std::vector<Source>& sources) {
    for (double dir : {1.0, -1.0}) {
      std::vector<double> saved;
      saved.reserve(sources.size());
      for (std::size_t i = 0; i < sources.size(); ++i) {
        double& v = X_(sources[i].word);
        saved.push_back(v);
        // A different step for each element, so that moves of several
        // elements do not cancel.
        v += dir * (1.0e-3 + 1.0e-4 * static_cast<double>(i % 97)) * (1.0 + std::fabs(v));
      }
      const bool ok = evaluate(X_, grp_.g, grp_.nmodel);
      for (std::size_t i = 0; i < sources.size(); ++i) X_(sources[i].word) = saved[i];
      if (!ok) continue;
      changed_.assign(to_size(words_), 0);
      bool any = false;
      for (int w = 0; w < words_; ++w)
        if (differs(X_(r_ + w), base_[to_size(w)])) {
          changed_[to_size(w)] = 1;
          any = true;
        }
      return any;
    }
    return false;
  }

  // After a move of one element: flags each variable read as open above
  // one of whose unused words changed, when the element is a free
  // parameter or moved a used word of another variable too.
  void mark(bool free) {
    for (int w = 0; w < words_; ++w) {
      if (changed_[to_size(w)] == 0 || !open_row(w)) continue;
      const int f = variable(w);
      bool shared = free;
      for (int u = 0; u < words_ && !shared; ++u)
        shared = changed_[to_size(u)] != 0 && used(u) && variable(u) != f;
      if (shared) flagged_[to_size(f)] = 1;
    }
  }

  Vec1<double> X_;
  GroupView G_;
  RecordGroup grp_;
  int T_ = 1, p_ = 0, r_ = 0, words_ = 0;
  std::vector<int> K_;
  std::vector<double> base_;
  std::vector<char> changed_, flagged_;
};

}  // namespace

std::vector<OpenTop> open_top_categories(Vec1<double> X, Vec1<int> IX) {
  std::vector<OpenTop> found;
  const int NG = icell(X(1));
  for (int g = 1; g <= NG; ++g) {
    const GroupView G{X, NG, g};
    if (G.B() < 1) continue;
    if (!ordinal_code(G.icol(gcol::kFitCode))) continue;
    GroupAnalysis a(X, IX, NG, g);
    if (!a.worth_it()) continue;
    const MachineState keep;
    a.run(found);
  }
  return found;
}

void top_category_warnings(const std::vector<OpenTop>& found) {
  auto line = [](const std::string& text) { runtime::write_list(runtime::kStdout, {text}); };
  for (std::size_t i = 0; i < found.size(); ++i) {
    const OpenTop& o = found[i];
    if (i == 0 || found[i - 1].g != o.g) {
      jobbase::WARNHD();
      runtime::write_list(runtime::kStdout, {});
    }
    const std::string c = std::to_string(o.c);
    line(" Group " + std::to_string(o.g) + ": category " + c + " of variable " + std::to_string(o.k) +
         " is read as open above; its thresholds beyond row " + c + " are not used");
    if (i + 1 == found.size() || found[i + 1].g != o.g) {
      line(" Where the thresholds are meant as written, give each variable's number of");
      line(" thresholds after the group's records (HIstogram, one number a variable).");
    }
  }
}

}  // namespace qv::fit
