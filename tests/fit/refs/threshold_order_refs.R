# References of tests/fit/threshold_order_job_test.cpp: one ordinal item whose
# lowest, a middle or the two below its highest categories are empty, its thresholds free.  The
# likelihood's supremum is the saturated multinomial over the categories
# used, -2 sum n_k ln(n_k / N) (closed form); the model reaches it where the
# thresholds around an empty category meet, and, for an empty lowest (highest)
# category, only as the thresholds below (above) the records go to -infinity
# (+infinity).  Checked by R's optim (BFGS and Nelder-Mead) on the model's
# likelihood with ordered thresholds (t1, t1 + e^a2, ...) from three starts.
# "LowestTwoEmpty" is the project's case ord_low_empty.qv (251 records
# of ord1_K4_pair_0017.dat: 181 in category 2, 70 in 3).
# R 4.2 (base only).  Run: Rscript threshold_order_refs.R
options(digits = 12)
cases <- list(
  LowestTwoEmpty = c(0, 0, 181, 70),
  LowestEmpty = c(0, 45, 55),
  MiddleEmpty = c(30, 40, 0, 50, 20),
  UpperTwoEmpty = c(60, 90, 0, 0, 30))
for (nm in names(cases)) {
  n <- cases[[nm]]; K <- length(n) - 1; N <- sum(n)
  closed <- -2 * sum(n[n > 0] * log(n[n > 0] / N))
  f <- function(u) {
    t <- cumsum(c(u[1], exp(u[-1])))
    p <- diff(c(0, pnorm(t), 1))
    if (any(p[n > 0] <= 0)) return(1e10)
    -2 * sum(n[n > 0] * log(p[n > 0]))
  }
  best <- Inf
  for (s in list(c(-0.5, rep(log(0.3), K - 1)), c(0, rep(log(0.05), K - 1)), c(1, rep(log(1), K - 1)))) {
    for (m in c("BFGS", "Nelder-Mead")) {
      o <- optim(s, f, method = m, control = list(maxit = 20000, reltol = 1e-14))
      best <- min(best, o$value)
    }
  }
  cat(sprintf("%-16s counts %-16s closed form %.9f  optim best %.9f\n", nm, paste(n, collapse = ","), closed, best))
}
