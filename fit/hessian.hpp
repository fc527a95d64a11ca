// The Hessian of the fit function at the solution, the identification check
// on its eigenvalues (options word CH), the covariance matrix of the
// estimates, and the standard errors of one matrix's elements.
//
// Unit 7 (the message unit of the fit) gets the listings; unit 6 (the report)
// gets the verdicts.
#pragma once

#include <functional>
#include <span>
#include <vector>

#include "fit/fitcb.hpp"
#include "jobbase/workspace.hpp"
#include "runtime/view1.hpp"

namespace qv::fit {

using runtime::Vec1;

// Covariance matrix of the estimates and the Hessian's scratch (job-wide,
// reset when a job's fit starts).  Both are reserved by the job's first
// Hessian and used again by the later passes of its restarts (the order N
// and the groups do not change within a job), so that the workspace does not
// grow with the number of passes.
struct Secov {
  int ADDR = 0;    // WORKSP position of the N x N matrix, (i, j) at ADDR + (i-1)N + j - 1 (0: not reserved)
  int NORD = 0;    // its order N
  bool NOSE = false;  // no standard errors in this job
  int SCRADR = 0;  // WORKSP position of the Hessian's scratch (0: not reserved)
  double IDRATIO = 0.0;  // the eigenvalue ratio the last identification verdict judged
  void reset() { *this = Secov(); }
};
inline Secov SECOV;

// Limit of the eigenvalue ratio that flags ill-conditioning (the
// single-precision 0.001, widened).
constexpr double kIllRatio = static_cast<double>(0.001f);

// True when some group of the job asks for standard errors.
bool stderr_wanted(Vec1<double> X);

// Estimates the Hessian of F/2 at the estimates FITARR.X into FITARR.RFAC by
// E04XAF on fitfun (through HESFUN) with the ER tolerance; restores the
// estimates, the objective scale and each group's fit value afterwards and
// copies the estimates back into every group's matrices.  Its scratch
// (N^2 + 5N + NG words) is reserved at WSTOP by the job's first call and
// stays reserved for the job; later calls use it again.
void HESCMP(Vec1<double> X, Vec1<int> IX, const Fitobj& fitfun);

// The gradient g (N words) and Hessian h (N x N, column-major) of F/2 at the
// point x of the N free parameters, by the same E04XAF estimate as HESCMP,
// but without the report, the workspace or the scale: the first-call flag
// is left as it is (no start-value line), the scratch is the routine's own,
// and the groups' fit values and the matrices (CPYPAR from x) are left as at
// x.  The gradient is taken again by central differences, at steps set by
// the Hessian's diagonal (kCurvatureStep), where that diagonal is positive.
// Returns E04XAF's IFAIL: 0, 2 (an interval search gave a poor
// verdict; all outputs complete) or negative (the fit function had no value
// at a difference point: the estimate is incomplete).
// The gradient of hessian_at: central differences at this step in units of
// 1 / sqrt(H_ii) of each parameter.
constexpr double kCurvatureStep = 1.0e-3;

// The gradient g of F/2 at x (N words) by central differences, at a step of
// kCurvatureStep / sqrt(H_ii) for each parameter whose diagonal H_ii of h
// (the Hessian of F/2, N x N) is positive; other elements of g are left as
// they are.  The matrices and the groups' fit values hold the last point
// evaluated (hessian_at puts them back).
void central_gradient(Vec1<double> X, Vec1<int> IX, const Fitobj& fitfun, std::span<const double> x,
                      std::span<const double> h, std::span<double> g);

int hessian_at(Vec1<double> X, Vec1<int> IX, const Fitobj& fitfun, std::span<const double> x,
                std::span<double> g, std::span<double> h);

// The curvature u' H u of F/2 along a direction u of the N free parameters
// (in the parameters' own units), measured at the estimates; NaN where it
// cannot be measured.
using Curvature = std::function<double(std::span<const double> u)>;

// The identification verdict on the Hessian h (N x N, column-major) of F/2.
// The ratio of eigenvalues is taken on h scaled to a unit diagonal, so that
// it does not depend on the units of the parameters; the smallest
// eigenvalues are then measured again along their own directions by along
// (the difference Hessian is good to a percent or so, too coarse for a
// ratio of 0.001).  A Hessian with a diagonal element that is not positive
// is not positive definite and is flagged as it stands.
struct IdVerdict {
  bool flagged = false;
  double ratio = 0.0;            // smallest / largest eigenvalue judged
  std::vector<double> culprit;   // |components| of the flattest direction (N)
};
IdVerdict identification_verdict(std::span<const double> h, int n, const Curvature& along);

// Measures the curvature of F/2 along a direction at the estimates
// FITARR.X, by central second differences at two steps combined so that the
// quartic term of a curved ridge cancels; the step is set by the
// objective's precision (the ER tolerance) for directions of unit curvature.
// Holds the objective's scale, the groups' fit values and the matrices for
// its lifetime and puts them back (at the estimates) when it ends.
class CurvatureProbe {
 public:
  CurvatureProbe(Vec1<double> X, Vec1<int> IX, const Fitobj& fitfun);
  ~CurvatureProbe();
  CurvatureProbe(const CurvatureProbe&) = delete;
  CurvatureProbe& operator=(const CurvatureProbe&) = delete;
  double operator()(std::span<const double> u);

 private:
  // F/2 at x0 + t u; NaN where the fit function has no value.
  double at(std::span<const double> u, double t);
  Vec1<double> X_;
  Vec1<int> IX_;
  const Fitobj& fitfun_;
  std::vector<double> x0_, xt_, g_, fit_;  // g_: the gradient argument, unused (mode 0)
  double scale_ = 0.0, sign_ = 0.0, f0_ = 0.0, step_ = 0.0;
  bool hesflg_ = false;
};

// The identification diagnostics on the Hessian in RFAC: its listing and
// eigenvectors on unit 7, the verdict of identification_verdict on unit 6
// (with the likeliest culprits when it flags ill-conditioning), the
// determinant.  The verdict judges judged (N x N) where it is given, else
// RFAC.  No covariance matrix is formed: SECOV.NOSE is set.
void IDCHEK(Vec1<double> X, Vec1<int> IX, const Curvature& along, std::span<const double> judged = {});

// Inverts the Hessian in RFAC into the covariance matrix of the estimates,
// named by SECOV: kept at WSTOP (raised by N^2) by the job's first call, in
// the same place by later ones.
void SECALC(Vec1<double> X);

// The whole section: HESCMP, then IDCHEK when the options word CH is set,
// else SECALC.
void HESSEC(Vec1<double> X, Vec1<int> IX, const Fitobj& fitfun);

// Standard errors of the stored elements of matrix L (1..26) of group g into
// X(o...): the square root of the estimate's variance for a free element
// (-100, with a warning, when it is not positive), 0 for a fixed one.
// NOSE := 1 (nothing written) when the job has no standard errors.
void STDERR(Vec1<double> X, int g, int NG, int L, int o, int& NOSE);

// Prints the prepared standard errors of a matrix: called with the WORKSP
// position of its n stored values (in the estimates listing this is the
// matrix printer in its standard-error mode).
using Seprint = std::function<void(int address)>;

// The standard-error block of matrix L of group g in the estimates listing:
// when the group asks for standard errors, the matrix is declared with a
// positive type and is not the raw-data matrix, the heading, then, when
// standard errors exist, STDERR into scratch at WSTOP (held while print
// runs).
void PRSTER(Vec1<double> X, int g, int NG, int L, const Seprint& print);

}  // namespace qv::fit
