// The check, before a job's first fit, that every data group's covariance
// formula gives a symmetric matrix: the fit reads only the lower triangle of
// the expected covariance matrix, so a formula whose result is not symmetric
// (factor covariances declared FU where SY is meant) is fitted on part of
// what it says, and the free parameters that only reach the upper triangle
// count as parameters while they change nothing the fit reads.
#pragma once

#include "runtime/view1.hpp"

namespace qv::fit {

// Evaluates the groups' formulas at the start values and at a point where
// every free parameter has moved (equal start values can hide an asymmetry)
// and warns of each data group whose result is not symmetric at either,
// naming the formula's line and the first pair of elements that differ.
// Where it warns, it then moves each free parameter alone and warns of those
// that change none of the results the fit reads.  The start values are
// back in the matrices afterwards; the first evaluation of the fit
// evaluates everything again.  Called by FITDRV after FITLAY.
void covariance_symmetry_check(runtime::Vec1<double> X, runtime::Vec1<int> IX);

}  // namespace qv::fit
