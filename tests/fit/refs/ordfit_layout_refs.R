# Reference of the thresholds layouts that an ordinal mixture reads as
# written (tests/fit/ordfit_job_test.cpp, "binary mixture"): two binary
# items, pattern counts (0 0) 120, (0 1) 60, (1 0) 70, (1 1) 150; two models
# without free parameters, weights 0.7 and 0.3; model 1 correlation 0.5,
# thresholds -0.4 and 0.1; model 2 correlation -0.2, thresholds 0.2 and 0.6.
# F = -2 sum n ln(0.7 P1 + 0.3 P2), each box probability by inclusion and
# exclusion of orthant probabilities from mvtnorm (TVPACK, absolute error
# 1e-14; an infinite upper limit is 40).
# R 4.2, mvtnorm (r-cran-mvtnorm).  Run: Rscript ordfit_layout_refs.R > ordfit_layout_refs.txt
suppressMessages(library(mvtnorm))
options(digits = 15)
orthant <- function(c, R) {
  if (any(c == -Inf)) return(0)
  c[c == Inf] <- 40
  as.numeric(pmvnorm(upper = c, corr = R, algorithm = TVPACK(abseps = 1e-14)))
}
boxprob <- function(cat, t, r) {
  R <- matrix(c(1, r, r, 1), 2)
  lo <- ifelse(cat == 0, -Inf, t)
  hi <- ifelse(cat == 0, t, Inf)
  orthant(hi, R) - orthant(c(lo[1], hi[2]), R) - orthant(c(hi[1], lo[2]), R) + orthant(lo, R)
}
pat <- rbind(c(0, 0), c(0, 1), c(1, 0), c(1, 1))
n <- c(120, 60, 70, 150)
f <- 0
for (k in 1:4)
  f <- f - 2 * n[k] * log(0.7 * boxprob(pat[k, ], c(-0.4, 0.1), 0.5) + 0.3 * boxprob(pat[k, ], c(0.2, 0.6), -0.2))
cat("# binary mixture\nm2ll", sprintf("%.10f", f), "\n")
