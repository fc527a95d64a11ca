// The variable-length record likelihood (fit code 10): minus twice the
// log-likelihood of each record under the group's models, with definition
// values, a mixture of models, a power transform of the observations and a
// cache of each missingness pattern's inverse.
#pragma once

#include <cstddef>
#include <vector>

#include "runtime/view1.hpp"

namespace qv::fit {

// What the inversion of a record's covariance gave (determinant, zero
// pivots, fault, K = sqrt(det) (2 pi)^(J/2), ln 1/K).
struct VlInversion {
  double det = 0.0;
  int nullity = 0;
  int fault = 0;
  double K = 0.0;
  double lnc = 0.0;
};

// Cells of the record likelihood.  CALLNO numbers its group evaluations
// (program lifetime; the pattern cache's entries carry the number of the
// evaluation that filled them).  Sized at the first evaluation of a run (and
// grown if a record needs more): the members' positions of the last record
// built, each model's inversion of it, per number of members J the constant
// (2 pi)^(J/2), its logarithm and the distance beyond which a record lies
// too far at the starting values (far_record_point), and per model the
// logarithm of its weight's size and the weight's sign, taken once each time
// the walk evaluates the weights.
// Each pattern's records summarised, for the short loop's sums after the
// starting values (see vl_fit): per group, taken when the group's pattern
// cache is laid out (at A, for its npat patterns), per pattern its records'
// mean vector m (J words), the sum of their deviations from m (J words: m's
// rounding) and their scatter about m (packed, J(J+1)/2 words), pattern k's
// from WORDS[AT[k]] (k from 0); and whether the evaluation took each
// pattern by its sums.
struct VlSums {
  int A = 0;
  int npat = 0;
  std::vector<std::size_t> AT;
  std::vector<double> WORDS;
  std::vector<unsigned char> SUMMED;
};

struct Vlcel {
  int CALLNO = 0;
  // Whether the short loop takes a pattern's records by their sums after
  // the starting values (on; the tests switch it off to compare the record
  // by record sum, which the cache leaves the same to the bit), and the
  // sums by group number (from 1).
  bool SUMS = true;
  std::vector<VlSums> GROUPSUMS;
  std::vector<int> POS;
  std::vector<VlInversion> INV;
  std::vector<double> C2PI;
  std::vector<double> LNC2PI;
  std::vector<double> FAR;
  std::vector<double> LNW;
  std::vector<double> WSIGN;
  void size(int J, int nmodel, double pi);
  void reset() { *this = Vlcel(); }
};
inline Vlcel VLCEL;

// Adds group g's value to FOBJ and stores it in the group's column 15.
void vl_fit(runtime::Vec1<double> X, runtime::Vec1<int> IX, int NG, int g, double& FOBJ);

// Words of one model's block of a record with J members.
int vl_block_words(int J, int T);

}  // namespace qv::fit
