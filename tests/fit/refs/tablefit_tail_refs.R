# References for the contingency-table fit's cell probabilities far in a tail
# (tests/fit/tablefit_job_test.cpp, "tails").  R 4.x with mvtnorm.  Output:
# tablefit_tail_refs.txt beside this file.
#
# Each cell probability is computed twice, independently:
#  (a) mvtnorm::pmvnorm on the cell's rectangle (lower/upper given directly,
#      never as a difference of cumulative values), and
#  (b) a one-dimensional integral in R's integrate(): the density of the row
#      variable times the conditional probability of the column interval, the
#      latter from the tail it lies in (pnorm(..., lower.tail = FALSE) above 0).
# chi-squared = -2 sum f ln p - (-2 sum f ln(f / N)) over the observed cells.
suppressMessages(library(mvtnorm))

# cond_p, pieces and rect_integral (the cell by integrate()), shared with the
# other references' tail integrals.
here <- dirname(sub("^--file=", "", grep("^--file=", commandArgs(FALSE), value = TRUE)))
source(file.path(here, "..", "..", "support", "normal_tails.R"))
cell_mvt <- function(lo1, hi1, lo2, hi2, r) {
  C <- matrix(c(1, r, r, 1), 2)
  as.numeric(pmvnorm(lower = c(lo1, lo2), upper = c(hi1, hi2), corr = C))
}
chisq <- function(counts, h, k, r, cellf) {
  R <- length(h); Q <- length(k); hh <- c(-Inf, h, Inf); kk <- c(-Inf, k, Inf)
  N <- sum(counts); F <- 0; S <- 0; pmin <- 1
  for (u in 1:(R + 1)) for (v in 1:(Q + 1)) {
    f <- counts[u, v]
    if (f > 0) {
      p <- cellf(hh[u], hh[u + 1], kk[v], kk[v + 1], r)
      F <- F - 2 * f * log(p); S <- S - 2 * f * log(f / N); pmin <- min(pmin, p)
    }
  }
  c(F - S, F, pmin)
}

cat("2 x 2 table, counts 10 10 / 1 0, correlation 0.3, column threshold 0\n")
cnt <- matrix(c(10, 1, 10, 0), 2)
for (t in c(4, 5, 5.5)) {
  a <- chisq(cnt, t, 0, 0.3, rect_integral); b <- chisq(cnt, t, 0, 0.3, cell_mvt)
  cat(sprintf("t = %.1f: chi-squared %.9f (pmvnorm %.9f), -2 ln L %.9f, small cell %.6g\n", t, a[1], b[1], a[2], a[3]))
}

cat("\nTables drawn from their own model (seed 20261212): the first 8 whose smallest observed cell\n")
cat("has a probability between 1e-5 and 1e-4; rows: R Q, row thresholds, column thresholds, rho,\n")
cat("counts row by row, chi-squared (integrate), chi-squared (pmvnorm), smallest observed p\n")
set.seed(20261212)
found <- 0
while (found < 8) {
  R <- sample(1:3, 1); Q <- sample(1:3, 1)
  h <- sort(rnorm(R, 0, 1.5)); k <- sort(rnorm(Q, 0, 1.5)); h[R] <- h[R] + runif(1, 1.5, 3.5)
  r <- round(runif(1, -0.8, 0.8), 3); h <- round(h, 4); k <- round(k, 4)
  hh <- c(-Inf, h, Inf); kk <- c(-Inf, k, Inf)
  P <- matrix(0, R + 1, Q + 1)
  for (u in 1:(R + 1)) for (v in 1:(Q + 1)) P[u, v] <- cell_mvt(hh[u], hh[u + 1], kk[v], kk[v + 1], r)
  N <- sample(c(500, 1000, 2000, 5000), 1)
  cnt <- matrix(rmultinom(1, N, pmax(as.vector(P), 0)), R + 1)
  # a case in the cell of smallest probability if it drew none
  if (cnt[which.min(P)] == 0) { cnt[which.min(P)] <- 1; cnt[which.max(P)] <- cnt[which.max(P)] - 1 }
  a <- chisq(cnt, h, k, r, rect_integral)
  if (a[3] < 1e-5 || a[3] > 1e-4) next
  b <- chisq(cnt, h, k, r, cell_mvt)
  found <- found + 1
  cat(sprintf("{%d, %d, {%s}, {%s}, %.3f, {%s}, %.9f, %.9f, %.4g},\n", R + 1, Q + 1,
      paste(sprintf("%.4f", h), collapse = ", "), paste(sprintf("%.4f", k), collapse = ", "), r,
      paste(as.vector(t(cnt)), collapse = ", "), a[1], b[1], a[3]))
}
