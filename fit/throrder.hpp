// The order of the ordinal thresholds as linear constraints of the search.
//
// Ordinal records have a value only where each variable's thresholds are in
// order.  Where a category of a variable is empty, the least value lies on
// that edge (the two thresholds around the category meet; a threshold below
// an empty lowest category, or above an empty highest one, enters the
// likelihood only through its neighbour).  The fit set-up hands the order of
// such a variable's free thresholds to the optimizer as general linear
// constraints, one row of ALIN per pair of neighbouring thresholds, so that
// the search moves along the edge exactly instead of pressing against a fit
// function without value beyond it.  The rows are the optimizer's own: they
// change neither the parameters, nor the statistics, nor the degrees of
// freedom.
#pragma once

#include <span>
#include <vector>

#include "runtime/view1.hpp"

namespace qv::fit {

// One order row: x(upper) - x(lower) >= bound, where lower and upper are
// parameter indices 1..NPAR (0 when that threshold is fixed: its value is
// then moved into the bound).
struct OrderRow {
  int lower = 0;
  int upper = 0;
  double bound = 0.0;
  bool operator==(const OrderRow&) const = default;
};

// The order rows of the job's ordinal record groups (fit codes 12 to 14)
// whose thresholds formula is a single full matrix, as written or
// transposed, without definition values in it.  For each model and each
// variable with a category that no record of the group uses, one row per
// pair of neighbouring thresholds 1..K (K the variable's count) of which at
// least one is free and the two are not one parameter.  A row that the
// start point x0 (start values within their bounds) does not satisfy is
// left out, so that thresholds started out of order still leave the fit
// without a value at its start; a row equal to one already taken is taken
// once.  Parameters are found through the job's parameter places
// (fitsetup.hpp, FITPAR), which FITLAY sets before it calls this.
std::vector<OrderRow> threshold_order_rows(runtime::Vec1<double> X, runtime::Vec1<int> IX,
                                           std::span<const double> x0);

}  // namespace qv::fit
