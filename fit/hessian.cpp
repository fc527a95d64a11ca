#include "fit/hessian.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "fit/fitscale.hpp"
#include "fit/fitsetup.hpp"
#include "fit/wsspan.hpp"
#include "jobbase/htmlrep.hpp"
#include "fit/objcel.hpp"
#include "jobbase/errmsg.hpp"
#include "jobbase/areas.hpp"
#include "jobbase/fitopt.hpp"
#include "jobbase/syminv.hpp"
#include "jobbase/tabnames.hpp"
#include "jobbase/vlsum.hpp"
#include "numlib/eigen_sym.hpp"
#include "numlib/hessian.hpp"
#include "numlib/inverse.hpp"
#include "numlib/random.hpp"
#include "runtime/units.hpp"

namespace qv::fit {

namespace gcol = jobbase::gcol;
using jobbase::GroupView;
using jobbase::icell;
using runtime::Mat1;
using runtime::Out;
using runtime::kMsgUnit;
using runtime::kStdout;
using runtime::write_list;

namespace {

// Checks that IWORKS words up to last exist.
void check_iroom(long long last) {
  const int lim = jobbase::MAINPR.WSLIM;
  jobbase::CHKIMEM(last > lim ? lim + 1 : static_cast<int>(last));
}

// Lists rows 1..n of the n x n column-major matrix a on unit 7, one record
// per row: a(i, 1..i) (lower) or a(i, 1..n).  A row is strided in a, so it
// is gathered into the scratch words at s first (n words, checked).
void list_rows(Vec1<double> X, Mat1<double> a, int n, bool lower, int s) {
  jobbase::check_room(static_cast<long long>(s) + n - 1);
  for (int i = 1; i <= n; ++i) {
    const int m = lower ? i : n;
    for (int j = 1; j <= m; ++j) X(s + j - 1) = a(i, j);
    write_list(kMsgUnit, {Out(std::span<const double>(words(X, s, m)))});
  }
}

// Values of the fit function already taken at points on the axes through a
// base point: the point itself moved along one coordinate.  E04XAF's second
// differences take f(x + h_i e_i) and f(x + h_k e_k) again for every pair
// (i, k), three evaluations a pair of which one is new; the fit function is
// a function of the point alone, so a value taken once serves again, and
// the Hessian is the one the repeated evaluations give, to the last bit.
// A value served again counts as an evaluation, with the integration
// counters' rises it brought (the report gives those counts).  Each axis
// keeps kAxisSlots values (the interval search's trial points and the
// Hessian's); further ones are evaluated every time.
class AxisValues {
 public:
  static constexpr std::size_t kAxisSlots = 16;

  explicit AxisValues(std::span<const double> base)
      : base_(base.begin(), base.end()), slots_(base.size() * kAxisSlots), used_(base.size(), 0) {}

  // f at x where it was kept (the counters raised as its evaluation raised
  // them); false otherwise.
  bool serve(std::span<const double> x, double& f) const {
    const std::size_t i = axis(x);
    if (i >= base_.size()) return false;
    for (std::size_t k = 0; k < used_[i]; ++k) {
      const Slot& s = slots_[i * kAxisSlots + k];
      if (s.at != x[i]) continue;
      f = s.f;
      ++OBJCEL.NEVAL;
      MVNCNT.NPDMVN += s.npdmvn;
      MVNCNT.ACCMVN += s.accmvn;
      return true;
    }
    return false;
  }

  // Evaluates f at x by eval and keeps the value where x lies on an axis
  // whose slots are not full and the fit function has a value there.
  template <class Eval>
  void evaluate(std::span<const double> x, double& f, int& mode, Eval&& eval) {
    const int npdmvn = MVNCNT.NPDMVN, accmvn = MVNCNT.ACCMVN;
    eval();
    const std::size_t i = axis(x);
    if (mode < 0 || i >= base_.size() || used_[i] == kAxisSlots) return;
    slots_[i * kAxisSlots + used_[i]] = Slot{x[i], f, MVNCNT.NPDMVN - npdmvn, MVNCNT.ACCMVN - accmvn};
    ++used_[i];
  }

 private:
  struct Slot {
    double at = 0.0, f = 0.0;
    int npdmvn = 0, accmvn = 0;
  };

  // The one coordinate in which x differs from the base; the size of the
  // base when it differs in none or in more than one.
  std::size_t axis(std::span<const double> x) const {
    const std::size_t n = base_.size();
    std::size_t found = n;
    for (std::size_t i = 0; i < n; ++i) {
      if (x[i] == base_[i]) continue;
      if (found != n) return n;
      found = i;
    }
    return found;
  }

  std::vector<double> base_;
  std::vector<Slot> slots_;
  std::vector<std::size_t> used_;
};

// The objective f for E04XAF through the kept values of memo: its first
// call (the base point) and every point off the axes are evaluated; a
// point on an axis is evaluated once.  Under the fit's debug option (DB)
// every evaluation is made, so that each writes its lines.
numlib::E04xafFun through_axis_values(const numlib::E04xafFun& f, AxisValues& memo) {
  return [&f, &memo](int& md, int nv, std::span<double> xv, double& fv, std::span<double> gv, int nstate,
                     std::span<int> iu, std::span<double> ru) {
    const bool kept = nstate == 0 && jobbase::FITOPT.DB == 0;
    if (kept && memo.serve(xv, fv)) return;
    if (!kept) {
      f(md, nv, xv, fv, gv, nstate, iu, ru);
      return;
    }
    memo.evaluate(xv, fv, md, [&] { f(md, nv, xv, fv, gv, nstate, iu, ru); });
  };
}

}  // namespace

bool stderr_wanted(Vec1<double> X) {
  const int NG = icell(X(1));
  for (int g = 1; g <= NG; ++g)
    if (GroupView{X, NG, g}.col(gcol::kStdErrors) == 1.0) return true;
  return false;
}

void HESCMP(Vec1<double> X, Vec1<int> IX, const Fitobj& fitfun) {
  auto& m = jobbase::MAINPR;
  auto& f = FITARR;
  auto& oc = OBJCEL;
  const int N = f.N;
  const int NG = icell(X(1));

  // Scratch kept for the job: the saved estimates, the saved fit values of
  // the groups, the forward and central intervals and E04XAF's work array.
  // The job's first call reserves it at WSTOP; the passes of its restarts
  // use the same words.
  const long long nn = static_cast<long long>(N) * N;
  const bool reserve = SECOV.SCRADR == 0;
  const long long sx = reserve ? m.WSTOP : SECOV.SCRADR;
  const long long sg = sx + N;
  const long long hf = sg + NG;
  const long long hc = hf + N;
  const long long wk = hc + N;
  const long long end = wk + nn + 2LL * N;
  jobbase::check_room(end - 1);
  const double scale = oc.FSCALE;
  const double sign = oc.FSIGN;
  for (int i = 1; i <= N; ++i) X(sx + i - 1) = X(f.X + i - 1);
  for (int g = 1; g <= NG; ++g) X(sg + g - 1) = GroupView{X, NG, g}.col(gcol::kFitValue);
  oc.FFIRST = false;
  if (reserve) {
    SECOV.SCRADR = static_cast<int>(sx);
    m.WSTOP = static_cast<int>(end);
  }
  for (int i = 1; i <= N; ++i) X(hf + i - 1) = 0.0;
  // E04XAF's verdict per variable: N integers of scratch.
  check_iroom(static_cast<long long>(m.IWSTOP) + N - 1);
  const std::span<int> info(IX.ptr(m.IWSTOP), static_cast<std::size_t>(N));

  int ifail = -1;
  const int mode = 2;
  oc.HESFLG = true;
  oc.RAWALC = false;
  double fobj = 0.0;
  int iwarn = 0;
  const numlib::E04xafFun objfun = [&fitfun](int& md, int n, std::span<double> x, double& fv,
                                             std::span<double> g, int nstate, std::span<int> iu,
                                             std::span<double> ru) {
    HESFUN(fitfun, md, n, x, fv, g, nstate, iu, ru);
  };
  AxisValues memo(words(X, f.X, N));
  const numlib::E04xafFun memofun = through_axis_values(objfun, memo);
  numlib::E04XAF(0, N, m.EPSRF, words(X, f.X, N), mode, memofun, N, words(X, hf, N), fobj,
                 words(X, f.GOBJ, N), words(X, hc, N), words(X, f.RFAC, nn), iwarn,
                 words(X, wk, nn + 2LL * N), IX.span(), X.span(), info, ifail);

  oc.HESFLG = false;
  oc.FSCALE = scale;
  oc.FSIGN = sign;
  for (int i = 1; i <= N; ++i) X(f.X + i - 1) = X(sx + i - 1);
  for (int g = 1; g <= NG; ++g) GroupView{X, NG, g}.col(gcol::kFitValue) = X(sg + g - 1);
  CPYPAR(X, IX, words(X, f.X, N));
}

void central_gradient(Vec1<double> X, Vec1<int> IX, const Fitobj& fitfun, std::span<const double> x,
                      std::span<const double> h, std::span<double> g) {
  auto& oc = OBJCEL;
  const int N = FITARR.N;
  const auto n = static_cast<std::size_t>(N);
  std::vector<double> xs(x.begin(), x.begin() + static_cast<std::ptrdiff_t>(n)), unused(n, 0.0);
  const bool hesflg = oc.HESFLG;
  oc.HESFLG = true;
  // E04XAF's intervals suit its Hessian, but along a flat direction (a
  // variance of thousands) its gradient errs by more than a printed digit of
  // the estimate is worth: the step here is kCurvatureStep in the units that
  // the curvature gives each parameter (1 / sqrt(H_ii)).
  for (std::size_t i = 0; i < n; ++i) {
    const double hii = h[i + i * n];
    if (!(hii > 0.0) || !std::isfinite(hii)) continue;
    const double step = kCurvatureStep / std::sqrt(hii);
    const double x0 = xs[i];
    double fp = 0.0, fm = 0.0;
    int mp = 0, mm = 0;
    xs[i] = x0 + step;
    const double up = xs[i] - x0;
    fitfun(mp, N, xs, fp, unused, 0, IX.span(), X.span());
    xs[i] = x0 - step;
    const double down = x0 - xs[i];
    fitfun(mm, N, xs, fm, unused, 0, IX.span(), X.span());
    xs[i] = x0;
    if (mp >= 0 && mm >= 0 && std::isfinite(fp) && std::isfinite(fm) && up > 0.0 && down > 0.0)
      g[i] = (fp - fm) / (up + down);
  }
  oc.HESFLG = hesflg;
}

int hessian_at(Vec1<double> X, Vec1<int> IX, const Fitobj& fitfun, std::span<const double> x,
                std::span<double> g, std::span<double> h) {
  auto& oc = OBJCEL;
  const auto& f = FITARR;
  const int N = f.N;
  const int NG = icell(X(1));
  const auto n = static_cast<std::size_t>(N);
  // The point, the intervals and E04XAF's work array are the routine's own
  // (the workspace and its high-water mark are left as they were); the
  // groups' fit values are put back afterwards.
  std::vector<double> xs(x.begin(), x.begin() + static_cast<std::ptrdiff_t>(n));
  std::vector<double> hf(n, 0.0), hc(n, 0.0), wk(n * n + 2 * n, 0.0), fit(static_cast<std::size_t>(NG));
  std::vector<int> info(n, 0);
  for (int k = 1; k <= NG; ++k) fit[static_cast<std::size_t>(k - 1)] = GroupView{X, NG, k}.col(gcol::kFitValue);
  const double scale = oc.FSCALE;
  const double sign = oc.FSIGN;
  const bool hesflg = oc.HESFLG;
  oc.HESFLG = true;
  const numlib::E04xafFun objfun = [&fitfun](int& md, int nv, std::span<double> xv, double& fv,
                                             std::span<double> gv, int nstate, std::span<int> iu,
                                             std::span<double> ru) {
    HESFUN(fitfun, md, nv, xv, fv, gv, nstate, iu, ru);
  };
  // The differences are taken on y = x / D, D the sizes of the last
  // optimizer run where it searched on scaled parameters: E04XAF's intervals
  // are set against max(1, |y|), which suits parameters of a few units and
  // not a variance of 1e-8 or 1e9.  g and h are then put back in the
  // parameters' own units.
  const auto& scl = FITSCL;
  std::vector<double> D(n, 1.0);
  if (scl.SCALED && scl.D.size() == n)
    for (std::size_t i = 0; i < n; ++i)
      if (scl.D[i] > 0.0 && std::isfinite(scl.D[i])) D[i] = scl.D[i];
  std::vector<double> xu(n, 0.0);
  const numlib::E04xafFun scaledfun = [&objfun, &D, &xu](int& md, int nv, std::span<double> yv, double& fv,
                                                         std::span<double> gv, int nstate, std::span<int> iu,
                                                         std::span<double> ru) {
    for (std::size_t i = 0; i < D.size(); ++i) xu[i] = D[i] * yv[i];
    objfun(md, nv, xu, fv, gv, nstate, iu, ru);
  };
  const Fitobj scaledobj = [&fitfun, &D, &xu](int& md, int nv, std::span<const double> yv, double& fv,
                                              std::span<double> gv, int kf, std::span<int> iu,
                                              std::span<double> ru) {
    for (std::size_t i = 0; i < D.size(); ++i) xu[i] = D[i] * yv[i];
    fitfun(md, nv, xu, fv, gv, kf, iu, ru);
  };
  for (std::size_t i = 0; i < n; ++i) xs[i] /= D[i];
  AxisValues memo(xs);
  const numlib::E04xafFun memofun = through_axis_values(scaledfun, memo);
  double fobj = 0.0;
  int iwarn = 0;
  int ifail = 1;
  numlib::E04XAF(0, N, jobbase::MAINPR.EPSRF, xs, 2, memofun, N, hf, fobj, g.first(n), hc, h.first(n * n), iwarn,
                 wk, IX.span(), X.span(), info, ifail);
  if (ifail >= 0) central_gradient(X, IX, scaledobj, xs, h.first(n * n), g.first(n));
  for (std::size_t i = 0; i < n; ++i) {
    xs[i] *= D[i];
    g[i] /= D[i];
    for (std::size_t j = 0; j < n; ++j) h[i + j * n] /= D[i] * D[j];
  }
  oc.HESFLG = hesflg;
  oc.FSCALE = scale;
  oc.FSIGN = sign;
  for (int k = 1; k <= NG; ++k) GroupView{X, NG, k}.col(gcol::kFitValue) = fit[static_cast<std::size_t>(k - 1)];
  CPYPAR(X, IX, x.first(n));
  return ifail;
}

namespace {

// Directions of the smallest eigenvalues measured again by the verdict.
constexpr std::size_t kRitzDirections = 3;
// The error allowed on a measured curvature of a direction of unit
// curvature: a tenth of the ratio limit (the largest eigenvalue of a matrix
// of unit diagonal is 1 at least).
constexpr double kCurvatureTolerance = 0.1 * kIllRatio;
// The measured curvature combines second differences at steps t and 2t as
// (4 c(t) - c(2t)) / 3; an error e in each value of F/2 gives at most
// 17/3 e / t^2 in it.
constexpr double kRichardsonNoise = 17.0 / 3.0;
// Steps in units of a direction of unit curvature (about a standard error).
constexpr double kMinProbeStep = 1.0e-4;
constexpr double kMaxProbeStep = 0.5;

}  // namespace

IdVerdict identification_verdict(std::span<const double> h, int n, const Curvature& along) {
  const auto N = static_cast<std::size_t>(n);
  IdVerdict v;
  v.culprit.assign(N, 0.0);
  if (n < 1) return v;
  std::vector<double> d(N), r(N), V(N * N), e(N);
  bool positive = true;
  for (std::size_t i = 0; i < N; ++i) {
    d[i] = h[i + i * N];
    positive = positive && d[i] > 0.0 && std::isfinite(d[i]);
  }
  int ifail = 0;
  if (!positive) {
    // Not positive definite: the flattest direction of h as it stands.
    numlib::F02ABF(h.first(N * N), n, n, r, V, n, e, ifail);
    v.flagged = true;
    v.ratio = r[0] / r[N - 1];
    for (std::size_t i = 0; i < N; ++i) v.culprit[i] = std::abs(V[i]);
    return v;
  }
  std::vector<double> s(N * N);
  for (std::size_t j = 0; j < N; ++j)
    for (std::size_t i = 0; i < N; ++i) s[i + j * N] = h[i + j * N] / std::sqrt(d[i] * d[j]);
  numlib::F02ABF(s, n, n, r, V, n, e, ifail);

  // The Ritz values of the measured Hessian on the span of the k flattest
  // directions of s: P(a, b) = v_a' S v_b, the off-diagonal ones from the
  // curvature along (v_a + v_b) / sqrt(2).  A direction that cannot be
  // measured keeps the value of s.
  const std::size_t k = std::min(N, kRitzDirections);
  std::vector<double> w(N), u(N), P(k * k, 0.0);
  std::vector<bool> have(k, false);
  const auto measure = [&] {
    for (std::size_t i = 0; i < N; ++i) u[i] = w[i] / std::sqrt(d[i]);
    return along(u);
  };
  for (std::size_t a = 0; a < k; ++a) {
    for (std::size_t i = 0; i < N; ++i) w[i] = V[i + a * N];
    const double c = measure();
    have[a] = std::isfinite(c);
    P[a + a * k] = have[a] ? c : r[a];
  }
  for (std::size_t a = 0; a < k; ++a)
    for (std::size_t b = a + 1; b < k; ++b) {
      for (std::size_t i = 0; i < N; ++i) w[i] = (V[i + a * N] + V[i + b * N]) / std::sqrt(2.0);
      const double c = measure();
      const double pab = have[a] && have[b] && std::isfinite(c) ? c - (P[a + a * k] + P[b + b * k]) / 2.0 : 0.0;
      P[a + b * k] = pab;
      P[b + a * k] = pab;
    }
  std::vector<double> mu(k), Z(k * k), ek(k);
  const int kk = static_cast<int>(k);
  numlib::F02ABF(P, kk, kk, mu, Z, kk, ek, ifail);
  // With every direction measured the largest eigenvalue is measured too.
  const double largest = k == N ? mu[k - 1] : r[N - 1];
  v.ratio = mu[0] / largest;
  // A ratio that is not a number compares false and does not flag.
  v.flagged = mu[0] <= 0.0 || v.ratio <= kIllRatio;
  for (std::size_t i = 0; i < N; ++i) {
    double y = 0.0;
    for (std::size_t b = 0; b < k; ++b) y += Z[b] * V[i + b * N];
    v.culprit[i] = std::abs(y);
  }
  return v;
}

CurvatureProbe::CurvatureProbe(Vec1<double> X, Vec1<int> IX, const Fitobj& fitfun)
    : X_(X), IX_(IX), fitfun_(fitfun) {
  auto& oc = OBJCEL;
  const auto& f = FITARR;
  const int NG = icell(X(1));
  const auto n = static_cast<std::size_t>(f.N);
  x0_.assign(X.ptr(f.X), X.ptr(f.X) + n);
  xt_ = x0_;
  g_.assign(n, 0.0);
  for (int g = 1; g <= NG; ++g) fit_.push_back(GroupView{X, NG, g}.col(gcol::kFitValue));
  scale_ = oc.FSCALE;
  sign_ = oc.FSIGN;
  hesflg_ = oc.HESFLG;
  oc.HESFLG = true;
  f0_ = at(x0_, 0.0);
  // The error of a value of F/2 as the Hessian's estimate takes it: the ER
  // tolerance relative to the value.
  const double epsrf = jobbase::MAINPR.EPSRF > 0.0 ? jobbase::MAINPR.EPSRF : 1.0e-10;
  const double epsa = epsrf * (1.0 + std::abs(f0_));
  step_ = std::clamp(std::sqrt(kRichardsonNoise * epsa / kCurvatureTolerance), kMinProbeStep, kMaxProbeStep);
}

CurvatureProbe::~CurvatureProbe() {
  auto& oc = OBJCEL;
  const int NG = icell(X_(1));
  oc.HESFLG = hesflg_;
  oc.FSCALE = scale_;
  oc.FSIGN = sign_;
  for (int g = 1; g <= NG; ++g) GroupView{X_, NG, g}.col(gcol::kFitValue) = fit_[static_cast<std::size_t>(g - 1)];
  CPYPAR(X_, IX_, x0_);
}

double CurvatureProbe::at(std::span<const double> u, double t) {
  for (std::size_t i = 0; i < x0_.size(); ++i) xt_[i] = x0_[i] + t * u[i];
  int mode = 0;
  double fv = 0.0;
  fitfun_(mode, FITARR.N, xt_, fv, g_, 0, IX_.span(), X_.span());
  return mode >= 0 && std::isfinite(fv) ? fv : std::numeric_limits<double>::quiet_NaN();
}

double CurvatureProbe::operator()(std::span<const double> u) {
  const double t = step_;
  const double second[2] = {(at(u, t) + at(u, -t) - 2.0 * f0_) / (t * t),
                            (at(u, 2.0 * t) + at(u, -2.0 * t) - 2.0 * f0_) / (4.0 * t * t)};
  return (4.0 * second[0] - second[1]) / 3.0;
}

void IDCHEK(Vec1<double> X, Vec1<int> IX, const Curvature& along, std::span<const double> judged) {
  auto& m = jobbase::MAINPR;
  const auto& f = FITARR;
  const int N = f.N;
  const long long nn = static_cast<long long>(N) * N;
  const Mat1<double> H(X.ptr(f.RFAC), N, nn);
  const int s = m.WSTOP;
  const int PARLST = jobbase::FITSTA.PARLST;

  write_list(kMsgUnit, {" Estimated covariance matrix of the ", N, "parameters:"});
  list_rows(X, H, N, false, s);

  // Eigenvalues (ascending) at s, eigenvectors as the columns after them,
  // the work vector after those.
  const long long r = s;
  const long long v = r + N;
  const long long e = v + nn;
  jobbase::check_room(e + N - 1);
  int ifail = 0;
  numlib::F02ABF(words(X, f.RFAC, nn), N, N, words(X, r, N), words(X, v, nn), N, words(X, e, N), ifail);
  const Mat1<double> V(X.ptr(v), N, nn);

  write_list(kMsgUnit, {" Order of parameters by specification numbers"});
  write_list(kMsgUnit, {Out(std::span<const double>(words(X, PARLST, N)))});
  write_list(kMsgUnit, {" Eigenvectors of est. cov matrix of parameters"});
  write_list(kMsgUnit, {" NB these are printed by ROWS unlike Qv output"});
  write_list(kMsgUnit, {" Columns correspond to parameter order printed above"});
  for (int j = 1; j <= N; ++j)
    write_list(kMsgUnit, {Out(std::span<const double>(V.ptr(1, j), static_cast<std::size_t>(N)))});

  const IdVerdict verdict =
      identification_verdict(judged.empty() ? std::span<const double>(words(X, f.RFAC, nn)) : judged, N, along);
  SECOV.IDRATIO = verdict.ratio;
  if (verdict.flagged) {
    jobbase::WARNHD();
    write_list(kStdout, {" Eigenvalue check indicates ill-conditioning"});
    write_list(kStdout, {" Check your model for underidentification"});
    check_iroom(static_cast<long long>(m.IWSTOP) + N - 1);
    const std::span<int> rank(IX.ptr(m.IWSTOP), static_cast<std::size_t>(N));
    int rfail = -1;
    numlib::M01DAF(verdict.culprit, 1, N, "D", rank, rfail);
    // The parameters whose components rank first and second.
    int first = 1, second = 0;
    for (int i = 1; i <= N; ++i) {
      if (rank[static_cast<std::size_t>(i - 1)] == 1) first = i;
      if (rank[static_cast<std::size_t>(i - 1)] == 2) second = i;
    }
    write_list(kStdout, {});
    write_list(kStdout, {" Most likely culprits are parameters specified as"});
    const int spec1 = icell(X(PARLST + first - 1));
    if (second == 0) {
      // One parameter: it is the only culprit there is.
      write_list(kStdout, {spec1});
    } else {
      write_list(kStdout, {spec1, " and", icell(X(PARLST + second - 1))});
    }
    write_list(kStdout, {" Please check your model for underidentification"});
    write_list(kStdout, {" and note that this message may be caused by "});
    write_list(kStdout, {" parameters hitting actual or effective bounds."});
    write_list(kStdout, {" More complete diagnostic data may be found in the"});
    write_list(kStdout, {" OPTDUMP.OUT file if you use OPTION NA=5 or more."});
  } else {
    write_list(kStdout, {});
    write_list(kStdout, {" Eigenvalue test suggests model is identified"});
  }

  double d = 0.0;
  int dfail = -1;
  jobbase::check_room(static_cast<long long>(s) + N - 1);
  numlib::F03AAF(words(X, f.RFAC, nn), N, N, d, words(X, s, N), dfail);
  write_list(kMsgUnit, {" Determinant of estimated cov matrix of parameters", d});
  if (d <= 0.0) write_list(kStdout, {" Determinant is non-positive: model underidentified"});

  // No covariance matrix in a job that checks identification.
  SECOV.NOSE = true;
}

void SECALC(Vec1<double> X) {
  auto& m = jobbase::MAINPR;
  const auto& f = FITARR;
  const int N = f.N;
  const long long nn = static_cast<long long>(N) * N;
  const Mat1<double> H(X.ptr(f.RFAC), N, nn);
  const int s = m.WSTOP;
  // The covariance matrix's place: reserved by the job's first call.
  const bool reserve = SECOV.ADDR == 0;
  const long long c = reserve ? s : SECOV.ADDR;

  write_list(kMsgUnit, {" Hessian"});
  list_rows(X, H, N, true, s);
  int ifail = 0;
  jobbase::CHOLINV(X.from(f.RFAC), N, ifail);
  write_list(kMsgUnit, {" Covariance matrix of parameters"});
  list_rows(X, H, N, true, s);

  // The covariance matrix by rows, both triangles from the lower one.
  jobbase::check_room(c + nn - 1);
  for (int i = 1; i <= N; ++i)
    for (int j = 1; j <= N; ++j) X(c + static_cast<long long>(i - 1) * N + j - 1) = i >= j ? H(i, j) : H(j, i);
  SECOV.ADDR = static_cast<int>(c);
  SECOV.NORD = N;
  if (reserve) m.WSTOP = static_cast<int>(c + nn);

  if (ifail == 0) {
    SECOV.NOSE = false;
  } else {
    write_list(kStdout, {});
    write_list(kMsgUnit, {" Ifail from Inver: ", ifail});
    write_list(kStdout, {" HESSIAN cannot be inverted, Standard errors will not be computed"});
    SECOV.NOSE = true;
  }
}

void HESSEC(Vec1<double> X, Vec1<int> IX, const Fitobj& fitfun) {
  HESCMP(X, IX, fitfun);
  if (jobbase::FITOPT.CH) {
    // A search on scaled parameters (data in large or small units) leaves
    // the Hessian above with intervals set against max(1, |x|), which do
    // not fit parameters of 1e-5 or 1e6: the verdict then judges the
    // Hessian taken on the scaled parameters.
    std::vector<double> judged;
    const auto& scl = FITSCL;
    const auto n = static_cast<std::size_t>(FITARR.N);
    if (scl.SCALED && scl.D.size() == n &&
        std::any_of(scl.D.begin(), scl.D.end(), [](double d) { return d != 1.0; })) {
      judged.assign(n * n, 0.0);
      std::vector<double> g(n, 0.0);
      const std::vector<double> x(X.ptr(FITARR.X), X.ptr(FITARR.X) + n);
      // Without a value at some difference point it is incomplete: RFAC then.
      if (hessian_at(X, IX, fitfun, x, g, judged) < 0) judged.clear();
    }
    CurvatureProbe probe(X, IX, fitfun);
    IDCHEK(X, IX, [&probe](std::span<const double> u) { return probe(u); }, judged);
  } else {
    SECALC(X);
  }
}

void STDERR(Vec1<double> X, int g, int NG, int L, int o, int& NOSE) {
  if (SECOV.NOSE) {
    NOSE = 1;
    return;
  }
  NOSE = 0;
  const GroupView G{X, NG, g};
  int type = icell(G.type(L));
  const int n = jobbase::NELEM(type, icell(G.rows(L)), icell(G.cols(L)));
  const int a = icell(G.addr(L));
  const int nord = SECOV.NORD;
  for (int e = 1; e <= n; ++e) {
    const double s = X(a + e - 1);
    if (s <= 0.0) {
      X(o + e - 1) = 0.0;
      continue;
    }
    int i = parameter_index(s);
    if (i > nord) i = 0;
    if (i == 0) {
      write_list(kStdout, {" Subroutine STDERR confused"});
      jobbase::ERRMSG(136);
    }
    const double var = X(SECOV.ADDR + static_cast<long long>(i - 1) * nord + i - 1);
    if (var > 0.0) {
      X(o + e - 1) = std::sqrt(var);
    } else {
      X(o + e - 1) = -100.0;
      jobbase::WARNHD();
      write_list(kStdout, {" Problem with standard errors; set to -100"});
    }
  }
}

void PRSTER(Vec1<double> X, int g, int NG, int L, const Seprint& print) {
  auto& m = jobbase::MAINPR;
  const GroupView G{X, NG, g};
  if (G.col(gcol::kStdErrors) == 0.0) return;
  int type = icell(G.type(L));
  if (type < jobbase::kTypeZero || type > jobbase::kTypeUnit) return;
  if (G.icol(gcol::kRawLetter) == L) return;
  const int n = jobbase::NELEM(type, icell(G.rows(L)), icell(G.cols(L)));
  write_list(kStdout, {});
  write_list(kStdout, {" MATRIX ", std::string(1, static_cast<char>('A' + L - 1)), " (Rough) STANDARD ERRORS"});
  const int o = m.WSTOP;
  jobbase::check_room(static_cast<long long>(o) + n - 1);
  int nose = 0;
  STDERR(X, g, NG, L, o, nose);
  if (nose != 0) return;
  m.WSTOP = o + n;
  print(o);
  m.WSTOP = o;
}

}  // namespace qv::fit
