# Profile-likelihood limits of C (the shared-environment variance C = Y Y')
# of the univariate ACE twin model fitted to MZ and DZ covariance matrices
# (ML: the fit (N - 1)(ln|Sigma| + tr(S Sigma^-1) - ln|S| - p) of each
# group, as the program's covariance fit).  The profile of C at c >= 0 is
# the fit minimised over the paths a and e with C held at c (optim BFGS and
# nlminb from several starts, the least kept).  C cannot fall below 0
# (C = y^2): where the profile at 0 stays below the criterion there is no
# lower limit.  The fit is unchanged when S and Sigma are both multiplied by
# f, so the data times f have C's limits times f; the last block checks
# that on the data times 10^4.  Output: likcis_ace_refs.txt.
wf <- function(S, Sig, N) (N - 1) * (log(det(Sig)) + sum(diag(S %*% solve(Sig))) - log(det(S)) - 2)
sigmas <- function(a2, c2, e2) list(mz = matrix(c(a2 + c2 + e2, a2 + c2, a2 + c2, a2 + c2 + e2), 2),
                                    dz = matrix(c(a2 + c2 + e2, .5 * a2 + c2, .5 * a2 + c2, a2 + c2 + e2), 2))
least <- function(f, starts, scale) {
  best <- Inf; par <- NULL
  for (s in starts) {
    o1 <- optim(s * scale, f, method = "BFGS", control = list(reltol = 1e-15, maxit = 5000, parscale = rep(scale, length(s))))
    o2 <- nlminb(s * scale, f, scale = 1 / scale, control = list(rel.tol = 1e-15, eval.max = 5000, iter.max = 5000))
    if (o1$value < best) { best <- o1$value; par <- o1$par }
    if (o2$objective < best) { best <- o2$objective; par <- o2$par }
  }
  list(value = best, par = par)
}
ace <- function(name, Smz, Sdz, nmz, ndz, f = 1) {
  Smz <- f * Smz; Sdz <- f * Sdz; sc <- sqrt(f)
  F <- function(a2, c2, e2) { s <- sigmas(a2, c2, e2); wf(Smz, s$mz, nmz) + wf(Sdz, s$dz, ndz) }
  full <- least(function(t) F(t[1]^2, t[2]^2, t[3]^2), list(c(.6, .6, .6), c(.8, .1, .5), c(.3, .5, .7), c(.7, 0, .6)), sc)
  prof <- function(c0) least(function(t) F(t[1]^2, c0, t[2]^2), list(c(.6, .6), c(.8, .5), c(.3, .7)), sc)$value - full$value
  C <- full$par[2]^2; cr <- qchisq(.95, 1)
  cat(sprintf("%s: F* %.10f  A %.10f  C %.12f  E %.10f\n", name, full$value, full$par[1]^2, C, full$par[3]^2))
  cat(sprintf("%s: rise of the profile at C = 0: %.6f (criterion %.6f)\n", name, prof(0), cr))
  up <- uniroot(function(c0) prof(c0) - cr, c(max(C, 1e-6 * f), 2 * f), tol = 1e-13 * f)$root
  cat(sprintf("%s: upper limit of C %.12f (rise there less the criterion %.3e)\n", name, up, prof(up) - cr))
}
mz <- matrix(c(1.10, .68, .68, 1.05), 2)
# The data of examples/ace_twins.qv: C = 0.1255 > 0, the profile at 0 only 0.484.
ace("ace example", mz, matrix(c(1.02, .40, .40, 1.12), 2), 120, 110)
# DZ covariance 0.25: C's estimate at its edge 0.
ace("ace edge", mz, matrix(c(1.02, .25, .25, 1.12), 2), 120, 110)
# The example's data times 10^4.
ace("ace example x 10^4", mz, matrix(c(1.02, .40, .40, 1.12), 2), 120, 110, 1e4)
