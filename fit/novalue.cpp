#include "fit/novalue.hpp"

#include <cmath>
#include <limits>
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

// ln Q(a, x), the logarithm of the regularised upper incomplete gamma
// function, for x > a + 1 (where the point of far_record_point lies): its
// continued fraction, evaluated by the modified Lentz method, with the
// factor e^-x x^a / Gamma(a) kept in logarithms so that no tail underflows.
double log_upper_gamma(double a, double x) {
  constexpr double kTiny = 1e-300;
  constexpr double kEps = 1e-16;
  double b = x + 1.0 - a;
  double c = 1.0 / kTiny;
  double d = 1.0 / b;
  double h = d;
  for (int i = 1; i <= 1000; ++i) {
    const double an = -i * (i - a);
    b += 2.0;
    d = an * d + b;
    if (std::fabs(d) < kTiny) d = kTiny;
    c = b + an / c;
    if (std::fabs(c) < kTiny) c = kTiny;
    d = 1.0 / d;
    const double del = d * c;
    h *= del;
    if (std::fabs(del - 1.0) < kEps) break;
  }
  return -x + a * std::log(x) - std::lgamma(a) + std::log(h);
}

}  // namespace

double far_record_point(int J) {
  if (J < 1) return std::numeric_limits<double>::infinity();
  const double a = J / 2.0;
  const double target = std::log(1e-32);
  // ln Q falls as x grows: the point is bracketed above the mean (where
  // ln Q > ln 1e-32) and then halved down to the last bit.
  double lo = a + 1.0;
  double hi = 2.0 * lo;
  while (log_upper_gamma(a, hi) > target) {
    lo = hi;
    hi *= 2.0;
  }
  for (int k = 0; k < 200 && hi - lo > 4.0 * std::numeric_limits<double>::epsilon() * hi; ++k) {
    const double mid = 0.5 * (lo + hi);
    if (log_upper_gamma(a, mid) > target)
      lo = mid;
    else
      hi = mid;
  }
  return 2.0 * (0.5 * (lo + hi));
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
    case NoValue::Algebra: return in + "the algebra meets error " + std::to_string(var) + " here";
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
