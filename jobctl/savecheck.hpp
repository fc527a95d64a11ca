// The checks of a restored model: before a model read from a binary save
// file is used, every word that a later reader takes as an address, a count,
// a length, a code or a label slot must send it inside the restored model.
// A damaged file would otherwise send the readers, the data summary, the
// formula machine, the fit and the report outside the workspaces.
#pragma once

#include "runtime/view1.hpp"

namespace qv::jobctl {

// Whether the model of ng groups restored into X(1..nx) and IX(1..niw), with
// the label slots 1..ns-1 in use, is sound: the group table, the matrix
// tables, the storage of the matrices, the formulas' code lists and texts,
// the observed data, the case records, the bound, interval, output-request
// and equality-link lists, the label slots they name and the intervals'
// labels; the layout of the matrices' storage (each matrix's words end
// where the next stored item starts, but for the words Qv leaves itself: a
// spare word, the first storage of a matrix declared again, a continued
// job's first formulas and parameter lists, a selection's dropped
// variables); and the words derived from others (the sample size, the
// statistics count, the observed determinant, a table's total, an
// interval's critical value, a group's kind and counts, the raw-data letter
// and per-case evaluation, a formula's text slot, a computed or equated
// matrix's order).  Words that every
// fit rebuilds before it reads them (the parameter maps at the start of
// IWORKS, the fit's record areas) are not checked.
bool restored_model_sound(runtime::Vec1<double> X, int nx, runtime::Vec1<int> IX, int niw, int ns, int ng);

// Whether the options fit code optfit (which selects the fit statistics
// the report prints) is one that the fit codes of the restored model's ng
// groups give.
bool options_fit_sound(runtime::Vec1<double> X, int ng, int optfit);

// The first group of a sound restored model whose observed matrix the data
// reader would have refused (error 155): a matrix fitted by least squares,
// maximum likelihood or generalised least squares that is not positive
// definite; 0 when there is none.
int observed_not_positive_definite(runtime::Vec1<double> X, int ng);

}  // namespace qv::jobctl
