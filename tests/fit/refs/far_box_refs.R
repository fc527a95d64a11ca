# References of the boxes far in one variable's tail and below the other's
# conditional mean (tests/fit/tablefit_job_test.cpp and ordfit_job_test.cpp,
# "far boxes").  R 4.x with mvtnorm.  Output: far_box_refs.txt beside this.
# The 2 x 3 table 10 10 10 / 0 1 0 (rows cut at t, columns at -0.3 and 0.6)
# and the same 31 cases as ordinal records: the far cell P(X1 > t,
# -0.3 < X2 < 0.6) by integrate() in two orders (abs.tol = 0), the other
# cells by pmvnorm.  chi-squared = -2 sum f ln p + 2 sum f ln(f / N); -2 ln L
# of the records = -2 sum f ln p.  One item: records 0 0 1 above a threshold
# at 37, and records 0 1 2 with thresholds 37 and 37.5 (the tails in logs).
suppressMessages(library(mvtnorm))
for (z in list(c(0.8, 6.5), c(0.9, 4.5), c(0.9, 4))) {
  rho <- z[1]; t <- z[2]; s <- sqrt(1 - rho^2); C <- matrix(c(1, rho, rho, 1), 2)
  a <- integrate(function(y) dnorm(y) * pnorm((t - rho * y) / s, lower.tail = FALSE), -0.3, 0.6, rel.tol = 1e-13, abs.tol = 0)$value
  b <- integrate(function(u) dnorm(t + u) * (pnorm((0.6 - rho * (t + u)) / s) - pnorm((-0.3 - rho * (t + u)) / s)), 0, 12, rel.tol = 1e-13, abs.tol = 0)$value
  k <- c(-Inf, -0.3, 0.6, Inf); p0 <- sapply(1:3, function(w) as.numeric(pmvnorm(lower = c(-Inf, k[w]), upper = c(t, k[w + 1]), corr = C)))
  F <- -2 * (10 * sum(log(p0)) + log(a)); N <- 31; Sat <- -2 * (30 * log(10 / N) + log(1 / N))
  cat(sprintf("rho %g t %g: far cell %.10g (other order %.10g); table chi-squared %.9f; ordinal -2 ln L %.9f\n", rho, t, a, b, F - Sat, F))
}
t <- 37; d <- 0.5
cat(sprintf("upper37: %.9f\n", -2 * (2 * pnorm(t, log.p = TRUE) + pnorm(t, lower.tail = FALSE, log.p = TRUE))))
lq <- pnorm(t, lower.tail = FALSE, log.p = TRUE); lq2 <- pnorm(t + d, lower.tail = FALSE, log.p = TRUE)
cat(sprintf("middle37: %.9f\n", -2 * (pnorm(t, log.p = TRUE) + lq + log1p(-exp(lq2 - lq)) + lq2)))
