// Box probabilities of the multivariate normal with the last pair of the
// sorted variables integrated exactly: after MVNSETUP's sort and scaled
// Cholesky factor, the probability that the last two variables fall in
// their limits, given the deviates of the ones before, is a bivariate normal
// rectangle (BVNRECT), so the integral over the unit cube loses a dimension
// and its integrand is smoother.  The ordinal record fit uses it: it reaches
// a given accuracy with far fewer points than MVNADP's full integrand.
#pragma once

#include <span>

#include "algebra/mvnsetup.hpp"

namespace qv::algebra {

// The pair's constants for the integrand (set by mvn_conditional_box before
// it integrates): the correlation of the pair's rectangle and the scale of
// the second variable's limits.
struct Mvncnd {
  double R = 0.0;
  double SCALE = 1.0;
  BvnRule RULE{};  // the rectangle's quadrature, prepared for R
  // How the last box was integrated (kMvnSettled, kMvnPair or kMvnFull) and
  // its kept variables.
  int PATH = 0;
  int KEPT = 0;
  void reset() { *this = Mvncnd(); }
};
inline Mvncnd MVNCND;

// The probability of the box for N = 1..20 variables, with the arguments and
// results of MVNADP.  With three or more kept variables whose last two have
// positive conditional variances, the adaptive engine integrates
// mvn_conditional_integrand over M - 2 dimensions (M kept variables);
// otherwise it is MVNADP's integration.  Uncorrelated kept variables take
// the exact product of their slabs (mvn_independent_box).
void mvn_conditional_box(int N, std::span<const double> LOWER, std::span<const double> UPPER,
                         std::span<const int> KIND, std::span<const double> RHO, int NPTS, double ABSTOL,
                         double RELTOL, double& ERROR, double& VALUE, int& INFORM);

// After mvn_prepare: true, with VALUE the box's probability, when the M kept
// variables are uncorrelated (the scaled factor diagonal); the probability is
// then the product of the variables' own slabs, exact.
bool mvn_independent_box(int M, double& VALUE);

// The ways mvn_conditional_box integrates a box: settled without a rule
// (closed forms, the exact pair, the product of uncorrelated slabs, or a
// failure code), the adaptive rule over the integrand with the last pair
// exact, or over MVNADP's full integrand.
constexpr int kMvnSettled = 0;
constexpr int kMvnPair = 1;
constexpr int kMvnFull = 2;

// The words mvn_conditional_subdivision needs at most for N variables.
int mvn_subdivision_words(int N);

// The subdivision of the box that mvn_conditional_box integrated last: its
// way (kMvnSettled, kMvnPair, kMvnFull), the kept variables M, the sorted
// order (M words), the subregion count and the subregions (adp_regions),
// into OUT.  Returns the words written, or 0 where OUT is too short.
int mvn_conditional_subdivision(std::span<double> OUT);

// The box's probability with a subdivision that mvn_conditional_subdivision
// gave (SUB) held fixed: the variables sorted in the same order (where the
// set-up would choose another), the same way and the same subregions, each
// with the basic rule, so that the value is a smooth function of the limits
// and correlations (no subregion is split or joined, and no two variables
// exchanged, between two of its values).  Over the box it was taken from,
// the value mvn_conditional_box gave, to the bit.  False (VALUE 0) where the
// box at these arguments keeps other variables or takes another way: the
// subdivision does not apply.
bool mvn_conditional_fixed(int N, std::span<const double> LOWER, std::span<const double> UPPER,
                           std::span<const int> KIND, std::span<const double> RHO, std::span<const double> SUB,
                           double& VALUE);

// The integrand at W(1..M), M = the kept variables less 2: MVNINTG's
// product over the first M variables times the bivariate probability of the
// last two given the deviates.
double mvn_conditional_integrand(int M, std::span<const double> W);

}  // namespace qv::algebra
