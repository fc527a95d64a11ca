/*
 * Resets shared state for fitting: it calls the algebra module's area reset first, then calls
 * reset on each fit area named here, one after another.
 */
#include "fit/areas.hpp"

#include "algebra/areas.hpp"
#include "fit/fitcb.hpp"
#include "fit/fitci.hpp"
#include "fit/fitdrv.hpp"
#include "fit/fitscale.hpp"
#include "fit/fitsetup.hpp"
#include "fit/fitstat.hpp"
#include "fit/hessian.hpp"
#include "fit/likcis.hpp"
#include "fit/newtchk.hpp"
#include "fit/novalue.hpp"
#include "fit/objcel.hpp"
#include "fit/ordfit.hpp"
#include "fit/rawfit.hpp"
#include "fit/recwalk.hpp"
#include "fit/vlfit.hpp"
#include "fit/wrfiles.hpp"

namespace qv::fit {

// Holds no state of its own and returns nothing. Each area is cleared by its own reset, so a new
// area has to be added here to be cleared along with the rest.
void reset_areas() {
  algebra::reset_areas();
  OBJCEL.reset();
  FITRES.reset();
  FITCMP.reset();
  NCXCEL.reset();
  PWRCEL.reset();
  PWRTAB.reset();
  FITARR.reset();
  FITBND.reset();
  FITPAR.reset();
  FITCB.reset();
  SECOV.reset();
  WRFCEL.reset();
  FITDRVC.reset();
  FITSCL.reset();
  NEWTCHK.reset();
  MVNCNT.reset();
  NOVCEL.reset();
  CITAB.reset();
  RAWCEL.reset();
  ORDCEL.reset();
  ORDMEMO.reset();
  ORDFIX.reset();
  RECCEL.reset();
  VLCEL.reset();
}

}  // namespace qv::fit
