# References of tests/fit/likcis_job_test.cpp's limits table: profile-likelihood
# limits in closed form (raw-data ML, divisor N), each root by uniroot at a
# tolerance far below the printed decimals.  Data in tests/fit/likcis/.
# Run from tests/fit/likcis: Rscript ../refs/likcis_limits_refs.R
options(digits = 12)
root <- function(g, lo, hi) uniroot(g, c(lo, hi), tol = 1e-14 * max(1, abs(hi)), maxiter = 1000)$root
lim <- function(name, x) cat(sprintf("%-28s %.15g %.15g\n", name, x[1], x[2]))
# Variance v of raw data with the mean free: rise(s) = N (ln(s/v) + v/s - 1).
var_lims <- function(v, N, cr) {
  g <- function(s) N * (log(s / v) + v / s - 1) - cr
  c(root(g, v / 100, v), root(g, v, 100 * v))
}
# Mean of raw data with the variance free: rise(m) = N ln(1 + (m - ybar)^2 / v).
mean_lims <- function(ybar, v, N, cr) { h <- sqrt(v * (exp(cr / N) - 1)); c(ybar - h, ybar + h) }

# Regression price ~ size (houses_usd.dat), in dollars and in hundreds of dollars (the test reads
# houses_h.dat: the prices / 100 written with 2 decimals, the same numbers).
d <- read.table("houses_usd.dat"); n <- nrow(d)
for (u in c(1, 100)) {
  y <- d[, 1] / u; x <- d[, 2]
  m <- lm(y ~ x); rss <- sum(resid(m)^2); s2 <- rss / n; cr <- qchisq(.95, 1)
  V <- solve(crossprod(cbind(1, x))); h <- sqrt(rss * (exp(cr / n) - 1) * diag(V))
  cat("houses in units of", u, "dollars: estimates", coef(m), s2, "\n")
  lim(sprintf("houses/%g B", u), coef(m)[1] + c(-1, 1) * h[1])
  lim(sprintf("houses/%g C", u), coef(m)[2] + c(-1, 1) * h[2])
  lim(sprintf("houses/%g V", u), var_lims(s2, n, cr))
}

# rawbv: v.dat, ML variance 2, Bound 1.8 10 on the variance: the lower root lies below the bound.
x <- scan("v.dat", quiet = TRUE); N <- length(x); v <- mean((x - mean(x))^2); cr <- qchisq(.95, 1)
cat("rawbv: rise at the bound 1.8:", N * (log(1.8 / v) + v / 1.8 - 1), "\n")
lim("rawbv V (lower below 1.8)", var_lims(v, N, cr))

# int_two_sided: uni_0225.dat, Bound 0.090855352 0.13019395 on S, @90.
y <- scan("uni_0225.dat", quiet = TRUE); N <- length(y); v <- mean((y - mean(y))^2)
lim("int_two_sided S @90", var_lims(v, N, qchisq(.90, 1)))

# int_other_bound: uni_0040.dat, @99 on S and M; Bound -10000 -3.0304914 on M.
y <- scan("uni_0040.dat", quiet = TRUE); N <- length(y); v <- mean((y - mean(y))^2); cr <- qchisq(.99, 1)
cat("int_other_bound: mean", mean(y), "variance", v, "\n")
lim("int_other_bound S @99", var_lims(v, N, cr))
lim("int_other_bound M @99", mean_lims(mean(y), v, N, cr))
cat("int_other_bound: rise of M's profile at its bound -3.0304914:", N * log(1 + (-3.0304914 - mean(y))^2 / v), "\n")

# The saturated variance of a CMatrix 2.0, N = 101 (divisor N - 1): F(v) = (N - 1)(ln(v/2) + 2/v - 1),
# at 50 and 5 per cent.
for (p in c(.50, .05)) {
  cr <- qchisq(p, 1); g <- function(s) 100 * (log(s / 2) + 2 / s - 1) - cr
  lim(sprintf("saturated V @%g", 100 * p), c(root(g, .1, 2), root(g, 2, 20)))
}

# v.dat times 10^k (k = 0..4), mean and variance free, 95 per cent.
x <- scan("v.dat", quiet = TRUE); N <- length(x); cr <- qchisq(.95, 1)
for (k in 0:4) {
  y <- x * 10^k; v <- mean((y - mean(y))^2)
  lim(sprintf("v x 10^%d V", k), var_lims(v, N, cr))
  lim(sprintf("v x 10^%d M", k), mean_lims(mean(y), v, N, cr))
}
