// The variable-length record likelihood (fit code 10): minus twice the
// log-likelihood of each record under the group's models, with definition
// values, a mixture of models, a power transform of the observations and a
// cache of each missingness pattern's inverse.
#pragma once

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
struct Vlcel {
  int CALLNO = 0;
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
