#include "fit/novalue.hpp"

#include <string>

#include "jobbase/htmlrep.hpp"
#include "runtime/units.hpp"

namespace qv::fit {

using runtime::kStdout;
using runtime::write_list;

void Novcel::reset_job(int NG) {
  const auto n = static_cast<std::size_t>(NG > 0 ? NG : 0);
  WHY.assign(n, NoValue::None);
  VAR.assign(n, 0);
  COUNT = 0;
}

void Novcel::clear() {
  if (COUNT == 0) return;
  for (auto& w : WHY) w = NoValue::None;
  for (auto& v : VAR) v = 0;
  COUNT = 0;
}

void note_no_value(int g, NoValue why, int var) {
  auto& nv = NOVCEL;
  const auto k = static_cast<std::size_t>(g - 1);
  if (g < 1 || k >= nv.WHY.size()) {
    ++nv.COUNT;
    return;
  }
  if (nv.WHY[k] != NoValue::None) return;
  nv.WHY[k] = why;
  nv.VAR[k] = var;
  ++nv.COUNT;
}

NoValue no_value_of(int g) {
  const auto& nv = NOVCEL;
  const auto k = static_cast<std::size_t>(g - 1);
  return g >= 1 && k < nv.WHY.size() ? nv.WHY[k] : NoValue::None;
}

namespace {

// What group g lacked, as the warning says it.
std::string reason(int g, NoValue why, int var) {
  const std::string in = " Group " + std::to_string(g) + ": ";
  switch (why) {
    case NoValue::Unordered:
      if (var == 0) return in + "thresholds out of order";
      return in + "the thresholds of variable " + std::to_string(var) + " are out of order";
    case NoValue::NotPosDef: return in + "the expected covariance matrix is not positive definite";
    case NoValue::Variance:
      return in + "the expected variance of variable " + std::to_string(var) + " is not positive";
    case NoValue::Empty:
      return in + "the thresholds of variable " + std::to_string(var) +
             " are equal around a category that has records";
    case NoValue::Other: return in + "a penalty stands in for the fit function's value";
    case NoValue::None: break;
  }
  return {};
}

// The row or column thresholds of a contingency table are named by side.
std::string table_reason(int g, int side) {
  return " Group " + std::to_string(g) + ": the " + (side == 1 ? "row" : "column") +
         " thresholds are out of order";
}

}  // namespace

void no_value_warning(int NG) {
  const auto& nv = NOVCEL;
  jobbase::WARNHD();
  write_list(kStdout, {});
  write_list(kStdout, {" The fit function has no value at these estimates:"});
  int named = 0;
  for (int g = 1; g <= NG; ++g) {
    const NoValue why = no_value_of(g);
    if (why == NoValue::None) continue;
    const int var = nv.VAR[static_cast<std::size_t>(g - 1)];
    write_list(kStdout, {why == NoValue::Unordered && var < 0 ? table_reason(g, -var) : reason(g, why, var)});
    ++named;
  }
  if (named == 0) write_list(kStdout, {" its total is not a finite number"});
  write_list(kStdout, {" The figures of the fit below are therefore not computable."});
}

}  // namespace qv::fit
