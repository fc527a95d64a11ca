#include "fit/fitdrv.hpp"

#include <algorithm>
#include <cmath>
#include <span>
#include <string>
#include <vector>

#include "algebra/formmach.hpp"
#include "fit/fitcb.hpp"
#include "fit/fitfun.hpp"
#include "fit/fitscale.hpp"
#include "fit/fitsetup.hpp"
#include "fit/fitstat.hpp"
#include "fit/hessian.hpp"
#include "fit/likcis.hpp"
#include "fit/newtchk.hpp"
#include "fit/novalue.hpp"
#include "fit/objcel.hpp"
#include "fit/ordfit.hpp"
#include "fit/prparm.hpp"
#include "fit/symchk.hpp"
#include "fit/wsspan.hpp"
#include "jobbase/areas.hpp"
#include "jobbase/ferecs.hpp"
#include "jobbase/fitopt.hpp"
#include "jobbase/matutil.hpp"
#include "jobbase/tabnames.hpp"
#include "jobbase/vlsum.hpp"
#include "numlib/errexit.hpp"
#include "numlib/random.hpp"
#include "optim/nlsqp.hpp"
#include "optim/options.hpp"
#include "jobbase/htmlrep.hpp"
#include "runtime/fullwrite.hpp"
#include "runtime/units.hpp"

namespace qv::fit {

namespace gcol = jobbase::gcol;
using jobbase::GroupView;
using runtime::kMsgUnit;
using runtime::kStdout;
using runtime::write_fmt;
using runtime::write_fmt_full;
using runtime::write_list;

namespace {

// The perturbation factor of the JI option (the single-precision 0.1).
constexpr double kJiggle = static_cast<double>(0.1f);

// Sends the numerical library's error and advisory messages to unit u.
void library_units(int u) {
  int e = u, a = u;
  numlib::ERRUNIT(1, e);
  numlib::ADVUNIT(1, a);
}

// Opens the message unit: a scratch file, or OPTDUMP.OUT under the NA
// option (started anew by the run's first fit that writes it, added to by
// the later ones).
void open_message_unit() {
  auto& d = FITDRVC;
  runtime::OpenSpec spec;
  if (jobbase::FITOPT.NA == 0) {
    spec.status = "SCRATCH";
  } else {
    spec.file = "OPTDUMP.OUT";
    spec.status = d.DUMPED ? "UNKNOWN" : "REPLACE";
    spec.position = d.DUMPED ? "APPEND" : "ASIS";
    d.DUMPED = true;
  }
  runtime::open_unit(kMsgUnit, spec);
}

// The perturbation of the JI option.
void jiggle(Vec1<double> X) {
  const auto& f = FITARR;
  write_list(kStdout, {" Jiggling parameter estimates..."});
  for (int i = 1; i <= f.N; ++i) {
    double& x = X(f.X + i - 1);
    x = x + kJiggle * (x + 0.5);
  }
}

// Every group's fit-function code := code.
void set_codes(Vec1<double> X, int code) {
  const int NG = jobbase::icell(X(1));
  for (int g = 1; g <= NG; ++g) GroupView{X, NG, g}.col(gcol::kFitCode) = code;
}

// The objective as the constraint callback and the Hessian take it.
const Fitobj& objective() {
  static const Fitobj f = &FITFUN;
  return f;
}

// One evaluation of the objective at the parameter vector.
double evaluate(Vec1<double> X, Vec1<int> IX) {
  const auto& f = FITARR;
  double fobj = 0.0;
  FITFUN(FITDRVC.MODE, f.N, words(X, f.X, f.N), fobj, words(X, f.GOBJ, f.N), 0, IX.span(), X.span());
  return fobj;
}

// The function precision sent when the script gives none (FU), taken after
// the job's first evaluation: kOrdFunctionPrecision where ordinal records
// have boxes that are integrated, at the start values or, where none is
// there, at a point where every free parameter has moved (a correlation
// that starts at 0 moves off it; a matrix fixed at the identity does not):
// their -2 ln L steps where an integral's subdivision changes.  Else 0, the
// optimizer's default: every probability is exact to rounding.  The
// formulas are evaluated at the start values again after the moved point.
double integrated_precision(Vec1<double> X, Vec1<int> IX) {
  if (!ordinal_boxes_may_be_integrated(X, IX)) return 0.0;
  if (ordinal_boxes_integrated(X, IX)) return kOrdFunctionPrecision;
  const auto& f = FITARR;
  const std::span<const double> start = words(X, f.X, f.N);
  std::vector<double> moved(start.begin(), start.end());
  for (int i = 0; i < f.N; ++i) {
    const auto u = static_cast<std::size_t>(i);
    const double lo = X(f.BLOW + i), hi = X(f.BUPP + i);
    // Steps of unequal sizes, so that no two parameters' moves cancel.
    const double step = (0.1 + 0.0137 * (i % 29)) * std::max(std::fabs(start[u]), 0.1);
    double x = start[u] + step;
    if (x > hi) x = start[u] - step;
    if (x < lo) x = lo + (std::min(hi, start[u] + step) - lo) * 0.5;
    moved[u] = x;
  }
  evaluate_formulas(X, IX, moved, false, true);
  const bool integrated = ordinal_boxes_integrated(X, IX);
  evaluate_formulas(X, IX, start, false, true);
  algebra::FMFLAG.SOFT = false;
  algebra::FMFLAG.SOFTERR = 0;
  return integrated ? kOrdFunctionPrecision : 0.0;
}

// The optimizer run of step 6: the option lines, then the run.
void run_optimizer(Vec1<double> X, Vec1<int> IX) {
  FITOPL(FITDRVC.WARM, [](std::string_view line) { optim::NPOPLN(line); });
  nlsqp_run(X, IX);
}

// What the check of a claimed minimum found, under the run's warning.
void check_warnings(const Newtchk& nc) {
  const std::string where = nc.OWNCODE ? " The search claimed a minimum where" : " The search ended where";
  if (nc.UNCHECKED) {
    write_list(kStdout, {" The search ended where the check of a minimum could not be made: the fit"});
    write_list(kStdout, {" function has no value on either side of a parameter near the estimates."});
  } else if (nc.UNSEEN) {
    write_list(kStdout, {" The search met points where the fit function has no value, and ended where"});
    write_list(kStdout, {" it is nearly flat along one direction: the check cannot tell that point"});
    write_list(kStdout, {" from a minimum."});
  } else if (nc.NOTPD && !(nc.DECREASE > nc.THRESHOLD)) {
    write_list(kStdout, {where + " the fit function curves downward along some"});
    write_list(kStdout, {" direction (negative curvature): that point is a saddle point, not a minimum."});
  } else if (nc.LOWER) {
    write_fmt_full(kStdout, "(a,1pe10.3,a)", {where + " the fit function is lower by", nc.DROP, " at a point"});
    write_list(kStdout, {" near it: that point is not a minimum."});
  } else {
    write_fmt_full(kStdout, "(a,1pe10.3)", {where + " a Newton step predicts a decrease of the fit by", nc.DECREASE});
    if (nc.THRESHOLD > kNewtonDecrease)
      write_fmt_full(kStdout, "(a,1pe10.3,a)",
                     {" (more than three times its uncertainty,", nc.THRESHOLD, "): that point is not a minimum."});
    else
      write_list(kStdout, {" (more than 0.001): that point is not a minimum."});
    if (nc.NOTPD) write_list(kStdout, {" The fit function curves downward along some direction there (negative curvature)."});
  }
  if (nc.OWNCODE) write_list(kStdout, {" The search went on from there, and stopped with the result code below."});
  write_list(kStdout, {" Try other starting values, or refit from here with TH=-n on the OU line."});
}

// The warnings about the run and its code line (step 9).
// edge: the run ended against the edge of the region where the fit
// function has a value; its result code 1 then earns no CODE GREEN, and
// neither does it beside held, the parameters warned of as held on a default
// bound (the warning says the fit is wrong).
// novalue: the fit function has no value at the estimates; the report says
// why, after the penalty's warning.
void run_warnings(int NG, int nonpd, bool edge, bool novalue, int held) {
  const auto& d = FITDRVC;
  const auto& mv = MVNCNT;
  if (nonpd > 0) {
    jobbase::WARNHD();
    write_list(kStdout, {});
    if (jobbase::FITOPT.OPTFIT < 3)
      write_fmt_full(kStdout, "(a,i4,a,i4,a)",
                     {" Penalty function is in operation for ", nonpd, " groups; Chi-squared wrong"});
    else
      write_fmt_full(kStdout, "(a,i4,a,i4,a)",
                     {" Penalty function is in operation for ", nonpd, " groups or cases; Fit function wrong"});
  }
  if (novalue) no_value_warning(NG);
  if (mv.NPDMVN > 0) {
    jobbase::WARNHD();
    write_list(kStdout, {" During optimization, the multivariate normal integration"});
    write_list(kStdout, {" routine was asked to use a non-positive definite covariance"});
    write_list(kStdout, {" matrix", mv.NPDMVN, " times."});
    write_list(kStdout, {" If your fit is very bad, this may be a cause of it."});
  }
  if (mv.ACCMVN > 0) {
    jobbase::WARNHD();
    write_list(kStdout, {" During optimization, the multivariate normal integration"});
    write_list(kStdout, {" routine gave less than requested accuracy ", mv.ACCMVN, " times."});
  }
  // Without free parameters there was no search: a point without a value
  // is the estimates, which the no-value warning reports.
  const int nbad = FITARR.FREEP ? OBJCEL.NBADFN : 0;
  const bool stopped = edge && d.INFORM == 1;
  if (d.INFORM != 0 || nbad > 0) {
    jobbase::WARNHD();
    write_list(kStdout, {});
    // With result code 0 no advice above explains the warning, and with a
    // search stopped at the edge the advice of code 1 does not: say what
    // happened, and how often.
    if (d.INFORM == 0 || stopped)
      write_list(kStdout, {" The fit function could not be computed at " + std::to_string(nbad) +
                           (nbad == 1 ? " trial point" : " trial points") + " during the search"});
    // A search that claimed a minimum where the Hessian of the fit function,
    // estimated by differences, says otherwise (after the search went on).
    const auto& nc = NEWTCHK;
    if (nc.FAILED || nc.UNSEEN) check_warnings(nc);
    if (nc.ATEDGE) {
      write_list(kStdout, {" The search stopped at the edge of the region where the fit function has a"});
      write_list(kStdout, {" value, where it still falls: its least value lies on that edge."});
    }
    write_list(kStdout, {" Minimization may not be successful.  See above"});
  }
  switch (d.INFORM) {
    case 6: write_list(kStdout, {" CODE RED - Hessian/precision problem"}); break;
    case 3: write_list(kStdout, {" CODE RED - constraint error"}); break;
    case 4: write_list(kStdout, {" CODE BLUE - not enough iterations"}); break;
    case 1:
      if (!stopped && held == 0 && !NEWTCHK.UNSEEN && !NEWTCHK.ATEDGE)
        write_list(kStdout, {" CODE GREEN - it probably was OK"});
      break;
    default: break;
  }
  write_list(kStdout, {});
}

// Where a pass of the driver goes next.
enum class Next { PointA, PointB, Done };

// Whether the pass that has just been reported is the job's last: no
// two-stage or Try Hard restart follows it.  Without free parameters there
// is nothing to improve on and no other place to start from: every Try Hard
// run would repeat the report.
bool last_pass() {
  const auto& o = jobbase::FITOPT;
  if (o.LSML == 1) return false;
  return !FITARR.FREEP || !(o.TH < 0.0 || o.TH > 0.0);
}

// TH counts the restarts (or improvement runs) still to make: at most
// kMaxTries of them, said where the option asks for more.
void bound_tries() {
  auto& o = jobbase::FITOPT;
  const double cap = jobbase::kMaxTries;
  if (!FITARR.FREEP || !(std::fabs(o.TH) > cap)) return;
  jobbase::WARNHD();
  write_list(kStdout, {" TH=" + std::to_string(static_cast<long long>(o.TH)) + " asks for more runs than one job makes;"});
  write_list(kStdout, {" " + std::to_string(jobbase::kMaxTries) + " are made."});
  o.TH = std::copysign(cap, o.TH);
}

// The two-stage and Try Hard restarts after a pass (step 11).
Next restart(Vec1<double> X) {
  auto& o = jobbase::FITOPT;
  const auto& f = FITARR;
  if (last_pass()) return Next::Done;
  if (o.LSML == 1) {
    o.OPTFIT = 1;
    set_codes(X, jobbase::kFitML);
    o.LSML = -1;
    return Next::PointB;
  }
  if (o.TH < 0.0) {
    write_list(kStdout, {});
    write_list(kStdout, {" Now I'm trying to improve on the current solution for you..."});
    o.TH = o.TH + 1.0;
    FITDRVC.WARM = true;
    if (o.JI) jiggle(X);
    return Next::PointA;
  }
  o.TH = o.TH - 1.0;
  write_list(kStdout, {});
  write_list(kStdout, {" Try Hard option in effect - restarting from different place"});
  for (int i = 1; i <= f.N; ++i) {
    const double lo = X(f.BLOW + i - 1), hi = X(f.BUPP + i - 1);
    X(f.X + i - 1) = lo == hi ? lo : numlib::RNDUAB(lo, hi);
  }
  if (o.LSML == -1) {
    o.LSML = 1;
    o.OPTFIT = 0;
    set_codes(X, jobbase::kFitLS);
  }
  return Next::PointB;
}

// A keyword line: the keyword left-justified in columns 1-40 (a text of
// 40 characters, so that the A40 field does not right-justify it), then the
// value field.
std::string keyword_line(std::string_view key, std::string_view fmt, runtime::Out value) {
  std::string k(key);
  k.resize(40, ' ');
  return runtime::write_internal(fmt, {k, value});
}

}  // namespace

void FITOPL(int warm, const Optsink& sink) {
  const auto& o = jobbase::FITOPT;
  auto real_line = [&sink](const char* key, double v) {
    if (v != 0.0) sink(keyword_line(key, "(a40,d10.4)", v));
  };
  sink("Infinite Bound Size       = 1.0e+15");
  sink("Minor print level=0");
  sink("Hessian=No");
  if (o.DE == 1) sink("Default");
  sink("Derivative level=0");
  sink(warm == 1 ? "Warm start" : "Cold start");
  sink("Verify level=3");
  real_line("Function precision=", o.FU != 0.0 ? o.FU : FITDRVC.FPREC);
  real_line("Feasibility tolerance=", o.FE);
  if (o.IT == -1) {
    if (o.DE != 1) sink("Major iterations=1000 ");
  } else {
    sink(keyword_line("Major Iterations=", "(a40,i10)", o.IT));
  }
  if (o.NA == 0)
    sink("Major print level=0");
  else
    sink(keyword_line("Major print level=", "(a40,i4)", o.NA));
  real_line("Optimality tolerance=       ", o.OP);
  real_line("Linesearch tolerance=         ", o.LI);
  real_line("Infinite step size =         ", o.STE);
  real_line("Difference interval =        ", o.FI);
}

void OPTMSG(int inform, int itmax, bool moved) {
  auto line = [](const char* text) { write_list(kStdout, {text}); };
  jobbase::WARNHD();
  write_list(kStdout, {});
  line(" I am not sure I have found a solution that satisfies");
  line("          Kuhn-Tucker conditions for a minimum.");
  write_list(kStdout, {"          The IFAIL parameter is ", inform});
  write_list(kStdout, {});
  switch (inform) {
    case 1:
      line("We probably have a minimum here, but you might consider trying different");
      line("starting values.  You can randomize these with TH=n on  the OU line, where");
      line("n is the number of times you wish to do this.");
      line("I STRONGLY recommend BOundaries to be set if you use TH");
      break;
    case 4:
      // The limit the optimizer ran under: the IT value, 1000, or under DE
      // the optimizer's own default for the problem.
      line("The number of iterations has exceeded maximum.  Try increasing it with");
      write_list(kStdout, {"IT=n on the OU line.  Current value is", itmax});
      break;
    case 6:
      line("Looks like I got stuck here.  Check the following:");
      line("1. The model is correctly specified");
      line("2. Starting values are good");
      line("3. You are not already at the solution ");
      write_list(kStdout, {});
      line("The error can arise if the Hessian is ill-conditioned");
      write_list(kStdout, {});
      line("You can try resetting it to an identity matrix and fit");
      line("from the solution by putting TH=-n on the OU line");
      line("where n is the number of refits that you want to do ");
      write_list(kStdout, {});
      line("If all else fails try putting NA=30 on the OU line ");
      line("and examine the file OPTDUMP.OUT and the optimizer manual ");
      write_list(kStdout, {});
      break;
    case 9:
      line("Something went wrong - perhaps you made a mistake with the BOundary line or STarting values?");
      line("I recommend that you put NA=30 on the OU line and then examine the OPTDUMP.OUT file");
      break;
    case -1:
      if (moved) {
        // The search moved and then met a point where no difference step
        // could be taken on either side: the estimates are that point.
        line(" The search stopped part way: next to the point it had reached, your fit");
        line(" function cannot be computed on either side of some parameter.  The");
        line(" estimates below are that point, not the starting values, and not a minimum.");
        line(" This may be because a matrix is not positive definite, thresholds are out");
        line(" of order, or a correlation is at 1, or something like that.");
        line(" Try different starting values, or fix or bound the parameters at fault.");
        break;
      }
      line(" Somehow your fit function cannot be computed for these parameter estimates");
      line(" This may be because a matrix is not positive definite, or you have tried");
      line(" to divide by zero or a very small number or something like that");
      line(" Try different starting values is the best I can offer for now.");
      break;
    default:
      line("This is an unusual error.  Please look in the optimizer manual for assistance.");
      line("It may be that you specified a constraint incorrectly,");
      line("or misspecified the model.  Check everything carefully .");
      line("I recommend that you put NA=30 on the OU line and then examine the ");
      line("OPTDUMP.OUT file");
      line("I'm incredibly sorry I can't be of more help.");
      break;
  }
  write_list(kStdout, {});
}

void LIKCIS(Vec1<double> X, Vec1<int> IX, jobbase::Labtab& LABTAB) { likcis_run(X, IX, LABTAB, &nlsqp_run); }

void FITDRV(Vec1<double> X, Vec1<int> IX, jobbase::Labtab& LABTAB) {
  auto& d = FITDRVC;
  auto& oc = OBJCEL;
  const auto& f = FITARR;
  const auto& o = jobbase::FITOPT;
  const int NG = jobbase::icell(X(1));
  d.reset_job();
  NOVCEL.reset_job(NG);
  // The covariance matrix and the Hessian's scratch of an earlier job are
  // gone with its workspace; its fit results are not this job's (the
  // statistics block sends its records before it has computed them all).
  SECOV.reset();
  FITRES.reset();
  CITAB.reset_job();

  bound_tries();
  open_message_unit();
  library_units(kMsgUnit);
  if (o.JI) {
    write_list(kStdout, {});
    jiggle(X);
  }
  d.WARM = false;
  covariance_symmetry_check(X, IX);

  Next next = Next::PointA;
  bool started = false;
  bool first = true;
  while (next != Next::Done) {
    if (next == Next::PointA) {
      // The Hessian factor starts as the identity.
      const long long n = f.N;
      for (long long k = 0; k < n * n; ++k) X(static_cast<int>(f.RFAC + k)) = 0.0;
      for (int i = 0; i < f.N; ++i) X(f.RFAC + i * (f.N + 1)) = 1.0;
    }

    // Restart point B: the start value, which fixes the run's scale.
    library_units(kMsgUnit);
    oc.FFIRST = false;
    oc.NPDWRN = false;
    oc.RAWALC = false;
    oc.NBADFN = 0;
    oc.NEVAL = oc.LASTBAD = 0;
    NEWTCHK.reset_pass();
    d.INFORM = 0;
    d.MODE = 0;
    // The job's start values (the first pass's start): a model variance
    // that is not positive there is an error of the script; at any later
    // start, as at any trial point, the fit function has no value there.
    NOVCEL.START = !started;
    // At the job's start no group has a value yet, whether the job is new or
    // continues a stored model (whose groups keep the last job's values):
    // the tests at the starting values (error 97 on a case far from the
    // model) and the penalties that build on a group's last value then
    // read the same cells in both.
    if (!started)
      for (int g = 1; g <= NG; ++g) GroupView{X, NG, g}.col(gcol::kFitValue) = 0.0;
    started = true;
    d.FOBJ = evaluate(X, IX);
    NOVCEL.START = false;
    if (first) d.FPREC = integrated_precision(X, IX);
    first = false;

    bool edge = false;
    if (f.FREEP) {
      // The point the search starts from: the start values, each moved
      // onto its bound when it lies beyond it.
      std::vector<double> start(static_cast<std::size_t>(f.N));
      for (int i = 1; i <= f.N; ++i)
        start[static_cast<std::size_t>(i - 1)] =
            std::clamp(X(f.X + i - 1), X(f.BLOW + i - 1), std::max(X(f.BLOW + i - 1), X(f.BUPP + i - 1)));
      run_optimizer(X, IX);
      newton_check(X, IX, ended_at_edge(oc, f.N), objective(), &nlsqp_run);
      edge = ended_at_edge(oc, f.N);
      const bool moved = !std::equal(start.begin(), start.end(), X.ptr(f.X));
      if (d.INFORM != 0) OPTMSG(d.INFORM, optim::NPRUN.itmax, moved);
      if (stderr_wanted(X) || o.CH) HESSEC(X, IX, objective());
    }

    // The unscaled fit function; trailing calculation groups get code 6.
    // The run's scale stays fixed: the evaluation at the solution below is
    // not a first call (it writes no start-value lines about the solution).
    d.FOBJ = d.FOBJ * oc.FSCALE;
    for (int g = NG; g >= 1; --g) {
      double& code = GroupView{X, NG, g}.col(gcol::kFitCode);
      if (jobbase::icell(code) != jobbase::kFitTrailCalc) break;
      code = jobbase::kFitNone;
    }

    // Every matrix and group value at the solution, then a blank record and
    // the listing.  The solution goes into the parameters' elements first:
    // outside constraint mode the objective copies nothing in a job whose
    // groups are all constraint groups, and the listing would show the last
    // point the constraints were evaluated at.
    // The mode cell is cleared first, so that MODE -1 comes from this point
    // alone: the fit function has no value at the estimates.
    CPYPAR(X, IX, words(X, f.X, f.N));
    d.MODE = 0;
    evaluate(X, IX);
    const bool novalue = d.MODE == -1;
    write_list(kStdout, {});
    const int nonpd = oc.NNONPD;
    library_units(runtime::kStdout);
    int mode = prmode::kEstimates;
    PRPARM(X, IX, LABTAB, mode, jobbase::FESTAT.FEACTV, jobbase::FESTAT.MACHOUT);

    const int held = BNDWRN(X);
    run_warnings(NG, nonpd, edge, novalue, held);

    Statin in;
    in.F = d.FOBJ;
    in.NOVAL = novalue;
    in.NPAR = f.NPAR;
    in.NSTAT = jobbase::FITSTA.NSTTOT;
    in.NNLCON = f.NNLCON;
    in.INFORM = d.INFORM;
    in.FINAL = last_pass();
    FITSTS(X, in);

    next = restart(X);
  }

  LIKCIS(X, IX, LABTAB);
}

}  // namespace qv::fit
