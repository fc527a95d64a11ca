# Reference of the ordinal fit whose model matrix is positive definite for
# some records only (tests/fit/ordfit_job_test.cpp, "definition value beyond
# one"): three binary items, each record holding two of them, and a
# definition value x.  Model 1: items 1 and 2 correlate x, item 3 is
# independent of both; thresholds -0.3, 0.4 and 0.1.  Where |x| >= 1 model
# 1's matrix is not positive definite and its records have no probability
# under it, also those of items 1 and 3 or 2 and 3, whose own correlations
# are 0.
#   One model: F = -2 sum ln P1 over the records with |x| < 1 (the others
#   add nothing).
#   Two models, weights 0.6 and 0.4, model 2 independent items with
#   thresholds 0.1, -0.5 and 0.2: F = -2 sum ln(0.6 P1 + 0.4 P2), P1 = 0
#   where |x| >= 1.
# Box probabilities of items 1 and 2 by inclusion and exclusion of orthant
# probabilities from mvtnorm (TVPACK, absolute error 1e-14); independent
# items by pnorm.
# R 4.2, mvtnorm (r-cran-mvtnorm).  Run: Rscript ordfit_pd_refs.R > ordfit_pd_refs.txt
suppressMessages(library(mvtnorm))
options(digits = 15)
below <- function(h, k, r) {
  if (h == -Inf || k == -Inf) return(0)
  if (h == Inf) return(pnorm(k))
  if (k == Inf) return(pnorm(h))
  as.numeric(pmvnorm(upper = c(h, k), corr = matrix(c(1, r, r, 1), 2), algorithm = TVPACK(abseps = 1e-14)))
}
box <- function(y, t, r) {
  lo <- ifelse(y == 0, -Inf, t)
  hi <- ifelse(y == 0, t, Inf)
  below(hi[1], hi[2], r) - below(lo[1], hi[2], r) - below(hi[1], lo[2], r) + below(lo[1], lo[2], r)
}
# The record's probability: items (a, b) with categories y, correlation r
# between items 1 and 2, thresholds t.
prob <- function(items, y, t, r) box(y, t[items], if (all(items == c(1, 2))) r else 0)
# y1 y2 y3 x, NA where the record does not hold the item.
d <- rbind(c(0, NA, 1, 0.3), c(1, 1, NA, 0.3), c(NA, 0, 1, 1.5), c(1, NA, 0, 1.5), c(0, 0, NA, -0.2),
           c(NA, 1, 0, -1.2), c(0, 1, NA, 1.5), c(1, NA, 1, -0.2), c(0, NA, 0, 0.6), c(NA, 1, 1, 0.3))
f1 <- 0
f2 <- 0
for (i in seq_len(nrow(d))) {
  items <- which(!is.na(d[i, 1:3]))
  y <- d[i, items]
  x <- d[i, 4]
  p1 <- if (abs(x) < 1) prob(items, y, c(-0.3, 0.4, 0.1), x) else 0
  if (abs(x) < 1) f1 <- f1 - 2 * log(p1)
  f2 <- f2 - 2 * log(0.6 * p1 + 0.4 * prob(items, y, c(0.1, -0.5, 0.2), 0))
}
cat("# one model\nm2ll", sprintf("%.10f", f1), "\n")
cat("# two models\nm2ll", sprintf("%.10f", f2), "\n")
