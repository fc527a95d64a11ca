# References of scale_job_test's nonlinear constraint in other units
# (ANonlinearConstraintInOtherUnitsReachesItsOptimum) and of the covariance
# at its default start (ACovarianceAtItsDefaultStartMovesInAnyUnits).
# Run from tests/fit/refs: Rscript scale_constraint_refs.R > scale_constraint_refs.txt
suppressMessages(library(lavaan))
options(digits = 12)
f <- function(...) cat(sprintf(...))

# The Wishart ML discrepancy times N - 1 (Qv's chi-squared of a covariance
# matrix) of the one-factor model F F' + diag(E^2), the loadings with
# F1 F2 = F3^2 written as F1 = u, F3 = w, F2 = w^2 / u.
chisq <- function(t, S, n) {
  if (abs(t[1]) < 1e-12) return(1e300)
  F <- c(t[1], t[2]^2 / t[1], t[2], t[3])
  Sig <- tcrossprod(F) + diag(t[4:7]^2)
  R <- tryCatch(chol(Sig), error = function(e) NULL)
  if (is.null(R)) return(1e300)
  (n - 1) * (2 * sum(log(diag(R))) - determinant(S)$modulus + sum(diag(chol2inv(R) %*% S)) - nrow(S))
}
# nlminb from several starts (each polished by a second nlminb) on the
# matrix times k, the starts times sqrt(k); the loadings and residual
# deviations are given in the base unit.
fit <- function(S, n, k, starts) {
  best <- list(objective = Inf)
  for (s in starts) {
    o <- nlminb(s * sqrt(k), chisq, S = S * k, n = n, control = list(eval.max = 20000, iter.max = 5000, rel.tol = 1e-15))
    o <- nlminb(o$par, chisq, S = S * k, n = n, control = list(eval.max = 20000, iter.max = 5000, rel.tol = 1e-15))
    if (o$objective < best$objective) best <- o
  }
  t <- best$par
  list(chisq = best$objective, F = abs(c(t[1], t[2]^2 / t[1], t[2], t[3])) / sqrt(k), E = abs(t[4:7]) / sqrt(k))
}

# 1. examples/constraint_1f.qv (N = 200), its matrix times k = 10^2p for the
# data in unit 10^p, p = -4, -2, 0, 2, 3, 6; lavaan's chi-squared beside it
# (lavaan does not converge at p = -4 and stops 6e-4 high at p = -2).
S1 <- matrix(c(2.25, 0.95, 0.80, 0.70,
               0.95, 1.96, 0.62, 0.66,
               0.80, 0.62, 1.44, 0.52,
               0.70, 0.66, 0.52, 1.69), 4, dimnames = list(paste0("v", 1:4), paste0("v", 1:4)))
starts1 <- list(rep(0.5, 7), c(1, 0.9, 0.7, 1, 1, 1, 1), c(0.8, 1, 0.6, 0.5, 0.5, 0.5, 0.5), c(-1, 0.9, 0.7, 1.2, 1, 1, 1))
model <- "f =~ NA*v1 + l1*v1 + l2*v2 + l3*v3 + l4*v4
          f ~~ 1*f
          l1 * l2 == l3^2"
for (k in 10^(2 * c(-4, -2, 0, 2, 3, 6))) {
  r <- fit(S1, 200, k, starts1)
  lv <- NA
  invisible(capture.output(lv <- tryCatch(suppressWarnings(fitMeasures(sem(model, sample.cov = S1 * k, sample.nobs = 200,
                      likelihood = "wishart", se = "none"), "chisq")), error = function(e) NA)))
  f("constraint_1f times %g: nlminb chisq %.8f lavaan %.8f; base-unit loadings %s residual sd %s\n", k, r$chisq,
    lv, paste(sprintf("%.6f", r$F), collapse = " "), paste(sprintf("%.6f", r$E), collapse = " "))
}

# 2. The units sweep's constraint family, seed 41 (N = 387): the matrix of
# its script constraint_s41_kp3_A.qv (data in thousands: the matrix 1e6 times
# the base's) divided by 1e6, then times 10^2p as above.
S2 <- matrix(0, 4, 4)
S2[lower.tri(S2, diag = TRUE)] <- c(1.53475953E+06, 4.42867538E+05, 4.56775007E+05, 4.68752269E+05,
                                    1.68233313E+06, 7.67166655E+05, 9.24561086E+05,
                                    1.93917814E+06, 6.83928535E+05,
                                    1.45948266E+06)
S2 <- S2 + t(S2) - diag(diag(S2))
S2 <- S2 * 1e-6
starts2 <- list(sqrt(diag(S2))[c(1, 3, 4, 1:4)] * c(.7, .7, .7, .6, .6, .6, .6), c(0.6, 0.7, 0.6, 0.6, 0.6, 0.7, 0.6),
                c(1, 1, 1, 0.5, 0.5, 0.5, 0.5), c(-1, 1, 1, 0.8, 0.8, 0.8, 0.8))
for (k in 10^(2 * c(-4, -2, 0, 2, 3, 6))) {
  r <- fit(S2, 387, k, starts2)
  f("constraint_s41 matrix times %g (of the base): nlminb chisq %.8f; base-unit loadings %s residual sd %s\n", k,
    r$chisq, paste(sprintf("%.6f", r$F), collapse = " "), paste(sprintf("%.6f", r$E), collapse = " "))
}

# 3. The saturated means and covariance matrix of two variables (60
# records, scale/two.dat in thousandths), the covariance at its default
# start: closed form, ML covariance matrix (divisor N); in unit 10^p the
# -2 ln L is the base's plus 2 N p ln 10 per variable (refs/scale_units_refs.R).
X <- as.matrix(read.table(file.path("..", "scale", "two.dat"))) / 1000
N <- nrow(X); S <- cov(X) * (N - 1) / N
m2ll <- N * (2 * log(2 * pi) + log(det(S)) + 2)
for (p in c(-4, 0, 3, 6, 8, 10, 11)) f("two in unit 1e%d: -2lnL %.6f S21 %.10g\n", p, m2ll + 2 * N * 2 * p * log(10), S[2, 1] * 10^(2 * p))
# scale/t8.qv: the records of t8.dat (values near 3e10), closed form.
X <- as.matrix(read.table(file.path("..", "scale", "t8.dat")))
N <- nrow(X); S <- cov(X) * (N - 1) / N
f("t8: -2lnL %.6f S11 %.7g S21 %.7g S22 %.7g\n", N * (2 * log(2 * pi) + log(det(S)) + 2), S[1, 1], S[2, 1], S[2, 2])
